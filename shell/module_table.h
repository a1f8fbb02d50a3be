#pragma once
// The module table: which module the shell loads in which phase and in which
// order, the text reported when one cannot be loaded, and the interface tag
// the shell needs from it.
//
// Loading goes through the library manager (g_pLibraryManager) with the
// file name of the module name table (StartupConfiguration::szModuleNames).
// A module counts as loaded only when the library manager loaded it and the
// tag the shell uses from it is registered afterwards: a module that loads
// but registers nothing under that tag is reported, by name, and treated as
// a module that could not be loaded, so the shell never calls through a
// null interface. It stays loaded until the matching unload, like every
// module loaded before a failure.
//
// The shell remembers each load it made (per module), and an unload names
// only a module the shell itself loaded: unloading a name that is not
// loaded would only warn, but a name that another module loaded under the
// same file name would lose that module's load.
//
// Main thread only.
#include <cstdint>

#include "shell/startup_configuration.h"

// Start-up, in load order (the MissionManager comes later, on its own).
inline constexpr StartupModule kStartupModules[] = {
    StartupModule::InputManager,  StartupModule::SoundManager,   StartupModule::TextManager,
    StartupModule::ControlMap,    StartupModule::ObjectManager,  StartupModule::GraphicsEngine,
    StartupModule::TerrainEngine,
};
// The end of the run, in unload order (the exporter goes first, on its own).
inline constexpr StartupModule kShutdownModules[] = {
    StartupModule::MissionManager, StartupModule::TerrainEngine, StartupModule::GraphicsEngine,
    StartupModule::ObjectManager,  StartupModule::ControlMap,    StartupModule::TextManager,
    StartupModule::SoundManager,   StartupModule::InputManager,
};
// Every menu phase: load order, then unload order.
inline constexpr StartupModule kMenuModules[] = {
    StartupModule::DisplayManager, StartupModule::Fader, StartupModule::MenuSystem,
};
inline constexpr StartupModule kMenuUnloadModules[] = {
    StartupModule::MenuSystem, StartupModule::Fader, StartupModule::DisplayManager,
};
// Every flight phase: load order, then unload order.
inline constexpr StartupModule kFlightModules[] = {
    StartupModule::ParticleSystem, StartupModule::EnvironmentSystem, StartupModule::WorldManager,
    StartupModule::ViewManager,    StartupModule::MessageSystem,     StartupModule::SpeechSystem,
    StartupModule::Fader,          StartupModule::FlightEngine,
};
inline constexpr StartupModule kFlightUnloadModules[] = {
    StartupModule::FlightEngine, StartupModule::Fader,        StartupModule::SpeechSystem,
    StartupModule::MessageSystem, StartupModule::ViewManager, StartupModule::WorldManager,
    StartupModule::EnvironmentSystem, StartupModule::ParticleSystem,
};

// The text reported with dbgPrintError, with the file name for "%s", when
// the module cannot be loaded ("Unable to load GraphicsEngine DLL %s!"); null
// for the NetworkLayer, which the shell never loads.
const char16_t* ModuleLoadFailureText(StartupModule module);

// The tag the shell calls on the module and therefore needs it to register
// ("SND" for the SoundManager); null when the shell needs none (it may still
// use an optional one: "INP", "GFX", "DSP" for the activation).
const char16_t* ModuleRequiredTag(StartupModule module);

// Loads the module under its name in config. true when it loaded and its
// required tag is registered. Otherwise reports (a module that registered
// nothing under its tag first gets "%s DLL %s does not register the
// interface %s!" with title, file name and tag) the module's load failure
// text with the file name, and returns false. Without a library manager
// the failure text is reported as well.
bool LoadShellModule(StartupModule module, const StartupConfiguration& config);

// Unloads the module once for each load LoadShellModule made of it and not
// yet matched (a module whose tag was missing is loaded, so it counts);
// nothing when the shell holds no load of it. The library manager's result
// is not examined.
void UnloadShellModule(StartupModule module, const StartupConfiguration& config);

// The loads the shell holds of the module now (0 or more).
int32_t ShellModuleLoads(StartupModule module);

// Reports a required interface found missing where the shell went to use
// it, as a failed load of the module that should have registered it.
void ReportMissingInterface(StartupModule module, const StartupConfiguration& config);
