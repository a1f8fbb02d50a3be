#pragma once
// The configuration of a start: where everything is, what each module's
// file is called, and which catalogs and initialisation files belong to
// which module. Filled by the configuration stage of the start-up from the
// shell settings file (read only), the command line and the options file
// (completed with defaults and saved), and read by the module loading and
// the phases for the rest of the run.
//
// The start-up uses it in this order:
//   RunStartupConfiguration        folders, mods, options file, names
//   ReadGraphicsAndExporterOptions ForceDX9 and the exporter's name
//   (the exporter is loaded here when it is named)
//   SaveAndReleaseStartupOptions   the options file written, "OPT" given back
//   RestoreDefaultControls         Default.ini copied from Default.bak
//   EndStartupConfiguration        command line and settings file released
// Every text is a path or name of up to 260 characters with the terminator.
// Paths use backslashes; a folder that could not be determined is "" (for
// instance the user-side folders under an empty mod folder are ".\" paths).
#include <cstdint>

class CommandLineClass;
class iniFileClass;
class optIOptionsClass;
struct ShellSettings;

// The modules named by section "System" of the settings file, in the order
// of its keys.
enum class StartupModule : int32_t {
  InputManager,
  SoundManager,
  DisplayManager,
  TextManager,
  MenuSystem,
  FlightEngine,
  GraphicsEngine,
  TerrainEngine,
  ObjectManager,
  ViewManager,
  ControlMap,
  ParticleSystem,
  EnvironmentSystem,
  WorldManager,
  MessageSystem,
  SpeechSystem,
  MissionManager,
  Fader,
  NetworkLayer,
};
inline constexpr int32_t kStartupModuleCount = 19;

// The module's title ("GraphicsEngine"), its key in section "System"
// ("GraphicsEngineDLL") and its built-in file name: the title, without an
// extension (the library manager adds the platform's), except NetworkLayer,
// whose built-in name is "".
const char16_t* StartupModuleTitle(StartupModule module);
const char16_t* StartupModuleKey(StartupModule module);
const char16_t* StartupModuleDefaultName(StartupModule module);

// The folders. Start-side folders lie under the start directory (the
// installation), user-side folders under the user folder or the user data
// folder.
struct StartupFolders {
  static constexpr int32_t kChars = 260;

  // The roots as "APP" gave them when the stage began.
  char16_t szProgramName[kChars];
  char16_t szStartDirectory[kChars];
  char16_t szUserRoot[kChars];
  char16_t szLocalRoot[kChars];
  char16_t szCommonRoot[kChars];
  char16_t szCacheRoot[kChars];         // the cache root ("APP"'s own, else the local root)

  char16_t szUserBase[kChars];          // user root + BaseDirectory
  char16_t szUserGameFolder[kChars];    // user base + GameDirectory; holds the options file
  char16_t szLocalBase[kChars];         // local root + BaseDirectory
  char16_t szLocalGameFolder[kChars];   // local base + program name
  char16_t szCommonBase[kChars];        // common root + BaseDirectory
  char16_t szCommonGameFolder[kChars];  // common base + program name; holds BuildVersion.ini
  char16_t szCacheGameFolder[kChars];   // cache root + BaseDirectory + program name
  char16_t szModFolder[kChars];         // "" while mods are disabled
  char16_t szUserFolder[kChars];        // mod folder, or the user game folder
  char16_t szUserDataFolder[kChars];    // mod folder, or the local game folder

  // The folder table, in its row order.
  char16_t szLibrary[kChars];                // SystemDirectory (start side): the modules
  char16_t szStartMenu[kChars];              // MenuDirectory
  char16_t szUserMenu[kChars];
  char16_t szStartMissionControl[kChars];    // MissionControlDirectory
  char16_t szUserMissionControl[kChars];
  char16_t szStartFlight[kChars];            // FlightDirectory
  char16_t szUserFlight[kChars];
  char16_t szStartObjects[kChars];           // ObjectDirectory
  char16_t szUserObjects[kChars];
  char16_t szStartTerrain[kChars];           // TerrainDirectory
  char16_t szUserTerrain[kChars];
  char16_t szSound[kChars];                  // SoundDirectory (user data folder)
  char16_t szStartSpeech[kChars];            // SpeechDirectory
  char16_t szUserSpeech[kChars];
  char16_t szControls[kChars];               // ControlDirectory (user folder)
  char16_t szScreenShots[kChars];            // [ScreenShots] Directory of the options file
  char16_t szMissions[kChars];               // MissionsDirectory (user folder)
  char16_t szCampaigns[kChars];              // CampaignsDirectory (user data folder)
  char16_t szPilotData[kChars];              // PilotDataDirectory (user folder)
  char16_t szNetCache[kChars];               // NetCacheDirectory (cache game folder)
};

// The file table: each value of the settings file joined to its folder.
struct StartupFiles {
  static constexpr int32_t kChars = 260;

  char16_t szMenuInit[kChars];           // [MenuSystem] InitFile, user-side menu folder
  char16_t szMenuData[kChars];           // [MenuSystem] DataFile, start-side menu folder
  char16_t szMenuText[kChars];           // [MenuSystem] TextFile, start-side menu folder
  char16_t szFlightInit[kChars];         // [FlightEngine] InitFile, user-side flight folder
  char16_t szFlightData[kChars];         // [FlightEngine] DataFile, start-side flight folder
  char16_t szFlightText[kChars];         // [FlightEngine] TextFile, start-side flight folder
  char16_t szObjectData[kChars];         // [Objects] DataFile, start-side object folder
  char16_t szObjectInit[kChars];         // [Objects] InitFile, user-side object folder
  char16_t szMissionInit[kChars];        // [MissionManager] InitFile, user-side mission control
  char16_t szMissionData[kChars];        // [MissionManager] DataFile, start-side flight folder
  char16_t szMissionText[kChars];        // [MissionManager] TextFile, start-side flight folder
  char16_t szPilotList[kChars];          // [MissionManager] PilotListFile, pilot-data folder
  char16_t szSpeechData[kChars];         // [Speech] DataFile, start-side speech folder
  char16_t szSpeechText[kChars];         // [Speech] TextFile, start-side speech folder
  char16_t szModuleData[kChars];         // [Module] ModuleDataFile, start-side menu folder; "" when unset
};

// How many numbered catalogs the start opens (set by the build record).
struct CatalogCounts {
  int32_t nCatalogCount = 0;         // object catalogs: 0, or 4 numbered ones and "00C"
  int32_t nMissionCatalogCount = 0;  // mission catalogs: 0, or 1 numbered pair
};

struct StartupConfiguration {
  static constexpr int32_t kChars = 260;

  StartupFolders folders;
  StartupFiles files;
  // The module name table, indexed by StartupModule.
  char16_t szModuleNames[kStartupModuleCount][kChars];
  char16_t szExporterName[kChars];      // [MotionExporter] ExporterDLL of the options file
  char16_t szStartupScreen[kChars];     // [Startup] StartupScreen; rewritten after each flight
  char16_t szOptionsFile[kChars];       // user game folder + [Options] OptionsFile
  char16_t szDefaultAircraft[kChars];   // [Module] DefaultAircraft
  char16_t szDefaultTerrainData[kChars];  // [Module] DefaultTerrainData
  char16_t szDefaultPassword[kChars];   // [Multiplayer] DefaultPassword
  int32_t bModsEnabled;                 // [Mods] ModsEnabled of the options file
  int32_t nForceDX9;                    // [GraphicsOptions] ForceDX9; the menu may change it
  int32_t bToldUnsaveable;              // "No player file can be saved" was told in this start
  CatalogCounts counts;

  // Held between the stages (null outside them). The settings document and
  // the command line are owned; the options document is borrowed from the
  // "OPT" interface held in pOptionsHolder.
  iniFileClass* pSettings;
  CommandLineClass* pCommandLine;
  optIOptionsClass* pOptionsHolder;
  iniFileClass* pOptions;

  const char16_t* ModuleName(StartupModule module) const {
    return szModuleNames[static_cast<int32_t>(module)];
  }
};

// The process's configuration, read by the module loading and the phases.
// Zero-filled at start.
StartupConfiguration& ProcessStartupConfiguration();

// The configuration stage. Empties config, then, in order: the settings
// file opened again (kept in config.pSettings); the stored output level
// handed to "DBG"; the roots from "APP" (the cache root from the shell
// object; where it has none, the local root's), each one anchored at the start directory when it is empty
// (warning "The %s folder could not be determined; the game folders under
// it are in %s."), relative (told at every level and on standard error,
// startup_notice.h: "The %s folder is the relative path %s; it is taken
// from the start directory: %s.") or cannot be written (warning "The %s
// folder %s cannot be written (%s); the game folders under it are in
// %s."), so that every game folder is absolute before the current directory
// changes and lies where files can be saved; the command line (commandLine, split
// at "-") asked for "folder" and "mods"; the user base and user game folder
// (created when missing, one level each); the defaults for the options
// file; the options file located, loaded through "OPT", borrowed and
// completed with EnsureOptionDefaults; the local base and local game folder
// (created); the mods decision (the mod folder created); "APP"
// SetUserDirectory with the user folder, which also becomes the current
// directory; the folder table (the screenshots folder written into the
// options document the first time); the module names; the file table and
// "StartupScreen"; the cache base and cache game folder, then the net-cache,
// screenshots, missions, pilot-data, controls and user-side object folders
// created when missing; the common base and common game folder (created).
// Every folder made is private to the user (CreatePrivateDir).
//
// When the user game folder, or the user folder where it is another, cannot
// be made or written, no player file can be saved: that is told once, at
// every level and on standard error ("No player file can be saved in %s:
// %s." with the folder and the system's reason), and the run goes on.
//
// 1 on success; 0 when the start directory is not known (error "The start
// directory cannot be read; the game folders cannot be found.") or "OPT"
// is not registered (config then holds the
// settings document and the command line: EndStartupConfiguration releases
// them). Other folders that cannot be created and a current directory that
// cannot be changed are not reported. Needs the core services.
int32_t RunStartupConfiguration(StartupConfiguration& config, const char16_t* commandLine,
                                const ShellSettings& settings);

// Reads [GraphicsOptions] ForceDX9 (default FALSE) and [MotionExporter]
// ExporterDLL (default "") of the borrowed options document. Nothing when
// the options are not borrowed.
void ReadGraphicsAndExporterOptions(StartupConfiguration& config);

// Writes the options file with SaveAndReleaseOptions (every default added
// since it was loaded, the screenshots folder included) and releases "OPT".
// The result of the save (1 written); 0 when the options were not borrowed.
int32_t SaveAndReleaseStartupOptions(StartupConfiguration& config);

// The default controls file, controls folder + "Default.INI": when it is not
// on disk (search mode 1), it is copied from controls folder + "Default.bak",
// which may lie on disk or in an open catalog. A file present on disk is
// never touched, also one that cannot be read ("File %s could not be read:
// it is kept as it is, not saved!", dbgPrintWarning, after the file
// manager's report of why). The copy's result is not examined.
void RestoreDefaultControls(const StartupConfiguration& config);

// The end of the start-up, whether it succeeded or not: destroys the command
// line and releases the settings document. Options still borrowed (a start
// that ended before SaveAndReleaseStartupOptions) are given back without
// being written, and "OPT" is released. Safe to call twice.
void EndStartupConfiguration(StartupConfiguration& config);
