#pragma once
// The start of the game's modules and their phases: StartUp loads and sets
// up the start-up modules, ShutdownModules ends them, and the enter and leave
// functions of the menu and the flight phases load and unload each phase's
// modules with their catalogs.
//
// Everything works on the process's start-up configuration
// (ProcessStartupConfiguration) and goes through the glue's pointers:
// modules through the library manager (shell/module_table.h), catalogs
// through the file manager, module interfaces through the registry (always
// a GetInterface paired with a ReleaseInterface).
//
// Catalogs. The object catalogs are opened under their configured name
// ([Objects] DataFile) while the catalog count is 0; with a count N they are
// the numbered files N down to 1 and then "00C" (ObjectData004.CAT ...
// ObjectData001.CAT, ObjectData00C.CAT). The mission catalogs likewise:
// [MissionManager] DataFile then TextFile, or for a count N the numbered
// pair of each i from N down to 1, with no "00C". A catalog that cannot be
// opened does not stop the shell: the start or the phase goes on without
// it, and the run is noted as failed with the first error that told why
// (shell/run_failure.h).
// Every catalog that a function here opened is closed by its counterpart
// under the same name, in the order given below; one it never opened (a
// start that ended early) is not closed, so that a catalog another module
// opened under the same name keeps its use.
//
// The menu-catalog flag is true while the two menu catalogs that StartUp
// opened for the first menu phase are open; EnterMenuPhase opens them only
// when it is false, and LeaveMenuPhase closes them and clears it.
//
// Main thread only, from the run loop (shell/run_loop.h).
#include <cstdint>

#include "shell/startup_configuration.h"

class mnuIMenuSystemClass;
class fltIFlightEngineClass;

// Runs the start, in this order: the configuration stage (false when "OPT"
// is not registered); the library folder; InputManager, SoundManager,
// TextManager, ControlMap, ObjectManager, GraphicsEngine, TerrainEngine
// loaded; the [Module] ModuleDataFile catalog when named; "SND"
// SetDirectory, "OBJ" and "TER" SetDirectories, "CTL" SetDirectory; ForceDX9
// and the exporter (loaded when named, its result ignored), the options file
// saved; the build record (the two catalog counts); the object catalogs;
// "OBJ" Initialize and "TER" Initialize; the cache folder with cache writes
// off; the MissionManager loaded; the mission catalogs; on "MMG"
// SetDirectories, SetMissionsDirectory, SetCampaignsDirectory,
// SetPilotDataDirectory, SetSharedDirectory, SetNetworkLayer, Initialize,
// SetPilotListFile; the menu catalogs (flag set); the default controls file
// restored; "APP" SetActive(1). At the end, whatever happened, the command
// line and the settings document are released.
//
// false, at once, when the configuration stage fails or a module cannot be
// loaded (its text reported); modules loaded before stay loaded until
// ShutdownModules. true when every start-up module is loaded and set up.
bool StartUp(const char16_t* commandLine);

// Ends what StartUp began, also after a failed StartUp: the mission
// catalogs closed; "MMG" Shutdown; "TER" Shutdown, then "OBJ" Shutdown (each
// when registered); the object catalogs and the module-data catalog closed;
// the exporter unloaded; MissionManager, TerrainEngine, GraphicsEngine,
// ObjectManager, ControlMap, TextManager, SoundManager and InputManager
// unloaded, in this order. The menu catalogs are left to the file manager's
// shutdown.
void ShutdownModules();

// The menu phase. *menu must be null on entry. Opens the menu catalogs
// unless StartUp left them open; loads DisplayManager, Fader and
// MenuSystem; hands "SND" the [SoundOptions] SoundVolume and MusicVolume of
// the options file (default 0; the file is not written); fetches "MNU" into
// *menu. false when a module cannot be loaded (*menu stays null).
// LeaveMenuPhase must follow in every case: it releases *menu (null again),
// unloads MenuSystem, Fader and DisplayManager, closes the menu DataFile and
// TextFile catalogs and clears the menu-catalog flag.
bool EnterMenuPhase(mnuIMenuSystemClass** menu);
void LeaveMenuPhase(mnuIMenuSystemClass** menu);

// The flight phase. *flight must be null on entry. Opens the [FlightEngine]
// DataFile and TextFile catalogs; loads ParticleSystem, EnvironmentSystem,
// WorldManager, ViewManager, MessageSystem, SpeechSystem, Fader and
// FlightEngine; "MSN" SetSpeechFiles when it is registered; the volumes as
// in the menu with SpeechVolume as the second; fetches "FLT" into *flight
// and hands it the screenshots folder. false when a module cannot be loaded.
// LeaveFlightPhase must follow in every case: it releases *flight, unloads
// FlightEngine, Fader, SpeechSystem, MessageSystem, ViewManager,
// WorldManager, EnvironmentSystem and ParticleSystem, and closes the
// TextFile and then the DataFile catalog.
bool EnterFlightPhase(fltIFlightEngineClass** flight);
void LeaveFlightPhase(fltIFlightEngineClass** flight);

// The menu-catalog flag.
bool MenuCatalogsOpen();

// The name of the numbered catalog of path: StripExtension of path, then
// "%s%03d" with number (number 0 or above) or "%s00C" (number -1), then the
// extension "CAT" in place of any other. Into out, size characters.
void NumberedCatalogName(const char16_t* path, int32_t number, char16_t* out, int32_t size);
