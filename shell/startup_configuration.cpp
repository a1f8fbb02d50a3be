#include "shell/startup_configuration.h"

#include <cstring>
#include <new>
#include <string>

#include "files/command_line.h"
#include "files/file_operations.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "ini/default_options.h"
#include "ini/ini_file.h"
#include "interfaces/dbg_debug.h"
#include "interfaces/fmg_file_manager.h"
#include "interfaces/int_interface_manager.h"
#include "interfaces/opt_options.h"
#include "platform/filesystem.h"
#include "platform/system_error.h"
#include "shell/application_shell.h"
#include "shell/shell_settings.h"
#include "shell/startup_notice.h"
#include "util/file_system.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kChars = StartupConfiguration::kChars;

// One module's title, its key in section System of the settings file, and the name used when that
// key is missing. The row number is the StartupModule value, so a new enum value needs its row at
// the same place; rows left out at the end would hold null texts.
struct ModuleRow {
  const char16_t* title;
  const char16_t* key;
  const char16_t* defaultName;
};

// In the order of StartupModule.
constexpr ModuleRow kModules[kStartupModuleCount] = {
    {u"InputManager", u"InputManagerDLL", u"InputManager"},
    {u"SoundManager", u"SoundManagerDLL", u"SoundManager"},
    {u"DisplayManager", u"DisplayManagerDLL", u"DisplayManager"},
    {u"TextManager", u"TextManagerDLL", u"TextManager"},
    {u"MenuSystem", u"MenuSystemDLL", u"MenuSystem"},
    {u"FlightEngine", u"FlightEngineDLL", u"FlightEngine"},
    {u"GraphicsEngine", u"GraphicsEngineDLL", u"GraphicsEngine"},
    {u"TerrainEngine", u"TerrainEngineDLL", u"TerrainEngine"},
    {u"ObjectManager", u"ObjectManagerDLL", u"ObjectManager"},
    {u"ViewManager", u"ViewManagerDLL", u"ViewManager"},
    {u"ControlMap", u"ControlMapDLL", u"ControlMap"},
    {u"ParticleSystem", u"ParticleSystemDLL", u"ParticleSystem"},
    {u"EnvironmentSystem", u"EnvironmentSystemDLL", u"EnvironmentSystem"},
    {u"WorldManager", u"WorldManagerDLL", u"WorldManager"},
    {u"MessageSystem", u"MessageSystemDLL", u"MessageSystem"},
    {u"SpeechSystem", u"SpeechSystemDLL", u"SpeechSystem"},
    {u"MissionManager", u"MissionManagerDLL", u"MissionManager"},
    {u"Fader", u"FaderDLL", u"Fader"},
    {u"NetworkLayer", u"NetworkLayerDLL", u""},
};

// Turns the enum value into a table row. A value outside the table, such as -1 or
// kStartupModuleCount, yields row 0, the InputManager row, so callers do not read past the table.
const ModuleRow& Row(StartupModule module) {
  const int32_t i = static_cast<int32_t>(module);
  return kModules[(i >= 0 && i < kStartupModuleCount) ? i : 0];
}

// Creates a folder that does not exist yet (one level), private to the
// user: false, with the system's reason in *reason, when it is not there
// afterwards. Most failures are left to the file operations that later use
// the folder.
bool EnsureFolder(const char16_t* path, int32_t* reason = nullptr) {
  if (IsEmpty(path) || DirExists(path)) return true;
  if (CreatePrivateDir(path)) return true;
  if (reason != nullptr) *reason = SystemLastError();
  return false;
}

// Whether files can be saved in folder: made (with base, its parent, when
// given) and writable. Otherwise tells it once for the run, with the folder
// that failed and the system's reason, and gives false.
bool EnsurePlayerFolder(const char16_t* base, const char16_t* folder, int32_t* told) {
  int32_t reason = 0;
  const char16_t* failed = nullptr;
  if (base != nullptr && !EnsureFolder(base, &reason)) {
    failed = base;
  } else if (!EnsureFolder(folder, &reason)) {
    failed = folder;
  } else if (!IsEmpty(folder) && !FsCanCreateIn(folder)) {
    reason = SystemLastError();
    failed = folder;
  }
  if (failed == nullptr) return true;
  if (*told == 0) {
    *told = 1;
    TellEveryoneFormatted(dbgKindError, u"No player file can be saved in %s: %s.", failed,
                          SystemErrorText(reason).c_str());
  }
  return false;
}

// The value of a command-line option, trimmed: 1 when the option was given.
int32_t ReadSwitch(const CommandLineClass& line, const char16_t* name, char16_t* out) {
  // The output is emptied first, so it is a valid text even when the option is absent. An option
  // given with blanks only returns 1 with an empty text, which is why the callers test both.
  SetEmpty(out);
  if (!line.GetOption(name, out, kChars)) return 0;
  Trim(out);
  return 1;
}

// A start-side folder: the start directory + the value of key.
void StartSide(const StartupConfiguration& config, const char16_t* value, char16_t* out) {
  MakePath(config.folders.szStartDirectory, value, out, kChars);
}

// Reads key of section "Directory" into value.
void ReadDirectoryKey(iniFileClass& settings, const char16_t* key, const char16_t* def,
                      char16_t* value) {
  settings.GetString(u"Directory", key, def, value, kChars);
}

// A root that the system could not give ("") or that is relative would make
// the game folders built on it relative: read from the start directory at
// first, and from the user folder once it is the current directory, so that
// a file would be loaded from one place and saved to another. Such a root
// is anchored at the start directory: a relative one (a relative
// KESTROVA_HOME) is taken from there, and told where the player looks. A
// root where nothing can be written would keep no file: the start
// directory takes its place, with a warning naming the system's reason.
void AnchorRoot(char16_t* root, const char16_t* start, const char16_t* role) {
  char16_t anchored[kChars];
  if (IsEmpty(root)) {
    CopyString(anchored, start, kChars);
    dbgPrintWarning(u"The %s folder could not be determined; the game folders under it are in %s.", role,
                    anchored);
  } else if (!IsAbsolutePath(root)) {
    MakePath(start, root, anchored, kChars);
    TellEveryoneFormatted(dbgKindWarning, u"The %s folder is the relative path %s; it is taken from the start directory: %s.",
                          role, root, anchored);
  } else if (!FsCanCreateIn(root)) {
    const std::u16string reason = SystemErrorText(SystemLastError());
    CopyString(anchored, start, kChars);
    dbgPrintWarning(u"The %s folder %s cannot be written (%s); the game folders under it are in %s.", role, root,
                    reason.c_str(), anchored);
  } else {
    return;
  }
  CopyString(root, anchored, kChars);
}

// Step 1, with every root anchored. 0 when the start directory itself is
// not known: nothing could be anchored at it.
int32_t ReadRoots(StartupFolders& f) {
  CopyString(f.szProgramName, GetProgramName(), kChars);
  CopyString(f.szStartDirectory, GetStartDirectory(), kChars);
  CopyString(f.szUserRoot, GetUserDirectory(), kChars);
  CopyString(f.szLocalRoot, GetLocalDataDirectory(), kChars);
  CopyString(f.szCommonRoot, GetCommonDataDirectory(), kChars);
  const char16_t* cache = GetApplicationShellObject().GetCacheDirectory();
  if (!IsAbsolutePath(f.szStartDirectory)) {
    dbgPrintError(u"The start directory cannot be read; the game folders cannot be found.");
    return 0;
  }
  AnchorRoot(f.szUserRoot, f.szStartDirectory, u"user");
  AnchorRoot(f.szLocalRoot, f.szStartDirectory, u"local data");
  AnchorRoot(f.szCommonRoot, f.szStartDirectory, u"common data");
  // Without a cache root of its own the net cache follows the local root.
  if (IsEmpty(cache)) {
    CopyString(f.szCacheRoot, f.szLocalRoot, kChars);
  } else {
    CopyString(f.szCacheRoot, cache, kChars);
    AnchorRoot(f.szCacheRoot, f.szStartDirectory, u"cache");
  }
  return 1;
}

void HandOutputLevel(int32_t level) {
  void* debug = nullptr;
  if (g_pInterfaceManager == nullptr || !g_pInterfaceManager->GetInterface(u"DBG", &debug)) return;
  static_cast<dbgIDebugClass*>(debug)->SetOutputLevel(level);
  g_pInterfaceManager->ReleaseInterface(u"DBG", &debug);
}

// Step 10: the mod folder, the user folder and the user data folder.
void DecideMods(StartupConfiguration& config, const char16_t* modsSwitch, int32_t modsGiven) {
  StartupFolders& f = config.folders;
  iniFileClass& options = *config.pOptions;
  config.bModsEnabled = options.GetBool(u"Mods", u"ModsEnabled", 1);
  if (!config.bModsEnabled) {
    SetEmpty(f.szModFolder);
    CopyString(f.szUserFolder, f.szUserGameFolder, kChars);
    CopyString(f.szUserDataFolder, f.szLocalGameFolder, kChars);
    return;
  }
  char16_t value[kChars];
  if (modsGiven && !IsEmpty(modsSwitch)) {
    CopyString(value, modsSwitch, kChars);
  } else {
    options.GetString(u"Mods", u"Directory", u"", value, kChars);
  }
  // A relative mod folder is taken from the start directory: the folder
  // becomes the current directory below, and the user-side folders built on
  // it must name the same place before and after the change.
  MakePath(f.szStartDirectory, value, f.szModFolder, kChars);
  CopyString(f.szUserFolder, f.szModFolder, kChars);
  CopyString(f.szUserDataFolder, f.szModFolder, kChars);
  // The player's files below the user folder (controls, pilots, missions)
  // are saved there.
  if (!EqualStrings(f.szModFolder, f.szUserGameFolder, 0)) {
    EnsurePlayerFolder(nullptr, f.szModFolder, &config.bToldUnsaveable);
  }
}

// Step 12: the folder table in its row order.
void BuildFolderTable(StartupConfiguration& config) {
  StartupFolders& f = config.folders;
  iniFileClass& settings = *config.pSettings;
  char16_t value[kChars];

  ReadDirectoryKey(settings, u"SystemDirectory", u"Core", value);
  StartSide(config, value, f.szLibrary);

  struct TwoSided {
    const char16_t* key;
    const char16_t* def;
    char16_t* start;
    char16_t* user;
  };
  const TwoSided rows[] = {
      {u"MenuDirectory", u"Menu", f.szStartMenu, f.szUserMenu},
      {u"MissionControlDirectory", u"Flight", f.szStartMissionControl, f.szUserMissionControl},
      {u"FlightDirectory", u"Flight", f.szStartFlight, f.szUserFlight},
      {u"ObjectDirectory", u"Objects", f.szStartObjects, f.szUserObjects},
      {u"TerrainDirectory", u"Terrains", f.szStartTerrain, f.szUserTerrain},
  };
  for (const TwoSided& row : rows) {
    ReadDirectoryKey(settings, row.key, row.def, value);
    StartSide(config, value, row.start);
    MakePath(f.szUserDataFolder, value, row.user, kChars);
  }

  ReadDirectoryKey(settings, u"SoundDirectory", u"Sounds", value);
  MakePath(f.szUserDataFolder, value, f.szSound, kChars);

  ReadDirectoryKey(settings, u"SpeechDirectory", u"Speech", value);
  StartSide(config, value, f.szStartSpeech);
  MakePath(f.szUserDataFolder, value, f.szUserSpeech, kChars);

  ReadDirectoryKey(settings, u"ControlDirectory", u"Controls", value);
  MakePath(f.szUserFolder, value, f.szControls, kChars);

  // The screenshots folder is chosen once and kept in the options file, so
  // later starts use the stored one even when the user folder has changed.
  ReadDirectoryKey(settings, u"ScreenShotsDirectory", u"ScreenShots", value);
  config.pOptions->GetString(u"ScreenShots", u"Directory", u"", f.szScreenShots, kChars);
  if (IsEmpty(f.szScreenShots)) {
    MakePath(f.szUserFolder, value, f.szScreenShots, kChars);
    config.pOptions->SetString(u"ScreenShots", u"Directory", f.szScreenShots);
  }

  ReadDirectoryKey(settings, u"MissionsDirectory", u"Missions", value);
  MakePath(f.szUserFolder, value, f.szMissions, kChars);
  ReadDirectoryKey(settings, u"CampaignsDirectory", u"Campaigns", value);
  MakePath(f.szUserDataFolder, value, f.szCampaigns, kChars);
  ReadDirectoryKey(settings, u"PilotDataDirectory", u"PilotData", value);
  MakePath(f.szUserFolder, value, f.szPilotData, kChars);
  ReadDirectoryKey(settings, u"NetCacheDirectory", u"NetCache", value);
  MakePath(f.szCacheGameFolder, value, f.szNetCache, kChars);
}

// Step 13.
void ReadModuleNames(StartupConfiguration& config) {
  for (int32_t i = 0; i < kStartupModuleCount; ++i)
    config.pSettings->GetString(u"System", kModules[i].key, kModules[i].defaultName,
                                config.szModuleNames[i], kChars);
}

// Step 14.
void BuildFileTable(StartupConfiguration& config) {
  // Joins each configured name with its folder, so BuildFolderTable must have run. The init files
  // come from the user side and the catalogs from the start side; the mission catalogs lie in the
  // flight folder, not in the mission control folder, and the pilot list is with the pilot data.
  const StartupFolders& f = config.folders;
  StartupFiles& files = config.files;
  struct FileRow {
    const char16_t* section;
    const char16_t* key;
    const char16_t* def;
    const char16_t* folder;
    char16_t* out;
  };
  const FileRow rows[] = {
      {u"MenuSystem", u"InitFile", u"MenuSystem.ini", f.szUserMenu, files.szMenuInit},
      {u"MenuSystem", u"DataFile", u"MenuData.cat", f.szStartMenu, files.szMenuData},
      {u"MenuSystem", u"TextFile", u"MenuText.cat", f.szStartMenu, files.szMenuText},
      {u"FlightEngine", u"InitFile", u"FlightEngine.ini", f.szUserFlight, files.szFlightInit},
      {u"FlightEngine", u"DataFile", u"FlightData.cat", f.szStartFlight, files.szFlightData},
      {u"FlightEngine", u"TextFile", u"FlightText.cat", f.szStartFlight, files.szFlightText},
      {u"Objects", u"DataFile", u"ObjectData.cat", f.szStartObjects, files.szObjectData},
      {u"Objects", u"InitFile", u"ObjectList.ini", f.szUserObjects, files.szObjectInit},
      {u"MissionManager", u"InitFile", u"MissionControlList.ini", f.szUserMissionControl,
       files.szMissionInit},
      {u"MissionManager", u"DataFile", u"MissionData.cat", f.szStartFlight, files.szMissionData},
      {u"MissionManager", u"TextFile", u"MissionText.cat", f.szStartFlight, files.szMissionText},
      {u"MissionManager", u"PilotListFile", u"PilotList.ini", f.szPilotData, files.szPilotList},
      {u"Speech", u"DataFile", u"Speech.cat", f.szStartSpeech, files.szSpeechData},
      {u"Speech", u"TextFile", u"SpeechText.cat", f.szStartSpeech, files.szSpeechText},
      {u"Module", u"ModuleDataFile", u"", f.szStartMenu, files.szModuleData},
  };
  char16_t value[kChars];
  for (const FileRow& row : rows) {
    config.pSettings->GetString(row.section, row.key, row.def, value, kChars);
    MakePath(row.folder, value, row.out, kChars);
  }
  // A screen name and not a path, so no folder is put in front. It serves the first menu phase;
  // FetchNextScreen may replace it later.
  config.pSettings->GetString(u"Startup", u"StartupScreen", u"MainScreen", config.szStartupScreen,
                              kChars);
}

// Steps 5 to 8: the user game folder and the options file.
int32_t LoadOptionsFile(StartupConfiguration& config, const char16_t* base,
                        const char16_t* folderSwitch, int32_t folderGiven) {
  StartupFolders& f = config.folders;
  iniFileClass& settings = *config.pSettings;
  char16_t game[kChars];
  // An empty "folder" value counts as not given, like an empty "mods" value:
  // an empty game folder would put the player's files in the current folder.
  const char16_t* gameDefault = (folderGiven && !IsEmpty(folderSwitch)) ? folderSwitch : f.szProgramName;
  settings.GetString(u"Directory", u"GameDirectory", gameDefault, game, kChars);
  MakePath(f.szUserRoot, base, f.szUserBase, kChars);
  MakePath(f.szUserBase, game, f.szUserGameFolder, kChars);
  EnsurePlayerFolder(f.szUserBase, f.szUserGameFolder, &config.bToldUnsaveable);

  settings.GetString(u"Module", u"DefaultAircraft", u"", config.szDefaultAircraft, kChars);
  settings.GetString(u"Module", u"DefaultTerrainData", u"", config.szDefaultTerrainData, kChars);
  settings.GetString(optPasswordSettingSection, optPasswordSettingKey, optPasswordSettingDefault,
                     config.szDefaultPassword, kChars);

  char16_t name[kChars];
  settings.GetString(u"Options", u"OptionsFile", u"Options.ini", name, kChars);
  MakePath(f.szUserGameFolder, name, config.szOptionsFile, kChars);

  void* holder = nullptr;
  if (g_pInterfaceManager == nullptr || !g_pInterfaceManager->GetInterface(u"OPT", &holder))
    return 0;
  config.pOptionsHolder = static_cast<optIOptionsClass*>(holder);
  config.pOptionsHolder->LoadOptions(config.szOptionsFile);
  iniFileClass* options = nullptr;
  if (!config.pOptionsHolder->AcquireOptions(&options)) {
    // No memory for the document: nothing can be configured from it.
    g_pInterfaceManager->ReleaseInterface(u"OPT", &holder);
    config.pOptionsHolder = nullptr;
    return 0;
  }
  config.pOptions = options;

  optDefaultSettings defaults;
  defaults.pszDefaultAircraft = config.szDefaultAircraft;
  defaults.pszDefaultMap = config.szDefaultTerrainData;
  defaults.pszDefaultPassword = config.szDefaultPassword;
  GetScreenSize(&defaults.nScreenWidth, &defaults.nScreenHeight);
  EnsureOptionDefaults(options, f.szUserGameFolder, defaults);
  return 1;
}

}  // namespace

const char16_t* StartupModuleTitle(StartupModule module) { return Row(module).title; }
const char16_t* StartupModuleKey(StartupModule module) { return Row(module).key; }
const char16_t* StartupModuleDefaultName(StartupModule module) { return Row(module).defaultName; }

StartupConfiguration& ProcessStartupConfiguration() {
  static StartupConfiguration config{};
  return config;
}

int32_t RunStartupConfiguration(StartupConfiguration& config, const char16_t* commandLine,
                                const ShellSettings& settings) {
  EndStartupConfiguration(config);
  std::memset(static_cast<void*>(&config), 0, sizeof(config));
  StartupFolders& f = config.folders;

  char16_t settingsPath[kChars];
  BuildShellSettingsPath(settingsPath, kChars);
  config.pSettings = new (std::nothrow) iniFileClass(settingsPath, 0, 0);
  if (config.pSettings == nullptr) {
    dbgPrintError(u"Unable to allocate memory for the shell settings %s!", settingsPath);
    return 0;
  }

  HandOutputLevel(settings.nOutputLevel);
  if (!ReadRoots(f)) return 0;

  config.pCommandLine = new (std::nothrow) CommandLineClass(commandLine, u"-");
  if (config.pCommandLine == nullptr) {
    dbgPrintError(u"Unable to allocate memory for the command line!");
    return 0;
  }
  char16_t folderSwitch[kChars];
  char16_t modsSwitch[kChars];
  const int32_t folderGiven = ReadSwitch(*config.pCommandLine, u"folder", folderSwitch);
  const int32_t modsGiven = ReadSwitch(*config.pCommandLine, u"mods", modsSwitch);

  char16_t base[kChars];
  ReadDirectoryKey(*config.pSettings, u"BaseDirectory", u"Halvane", base);
  if (!LoadOptionsFile(config, base, folderSwitch, folderGiven)) return 0;

  MakePath(f.szLocalRoot, base, f.szLocalBase, kChars);
  MakePath(f.szLocalBase, f.szProgramName, f.szLocalGameFolder, kChars);
  EnsureFolder(f.szLocalBase);
  EnsureFolder(f.szLocalGameFolder);

  DecideMods(config, modsSwitch, modsGiven);

  SetUserDirectory(f.szUserFolder);
  SetCurrentDir(f.szUserFolder);

  char16_t cacheBase[kChars];
  MakePath(f.szCacheRoot, base, cacheBase, kChars);
  MakePath(cacheBase, f.szProgramName, f.szCacheGameFolder, kChars);
  BuildFolderTable(config);
  ReadModuleNames(config);
  BuildFileTable(config);

  EnsureFolder(cacheBase);
  EnsureFolder(f.szCacheGameFolder);
  EnsureFolder(f.szNetCache);
  EnsureFolder(f.szScreenShots);
  EnsureFolder(f.szMissions);
  EnsureFolder(f.szPilotData);
  EnsureFolder(f.szControls);
  EnsureFolder(f.szUserObjects);

  MakePath(f.szCommonRoot, base, f.szCommonBase, kChars);
  MakePath(f.szCommonBase, f.szProgramName, f.szCommonGameFolder, kChars);
  EnsureFolder(f.szCommonBase);
  EnsureFolder(f.szCommonGameFolder);
  return 1;
}

// Has to run while the options document is held, that is before SaveAndReleaseStartupOptions;
// afterwards it returns at once and leaves both fields as they were.
void ReadGraphicsAndExporterOptions(StartupConfiguration& config) {
  if (config.pOptions == nullptr) return;
  config.nForceDX9 = config.pOptions->GetBool(u"GraphicsOptions", u"ForceDX9", 0);
  config.pOptions->GetString(u"MotionExporter", u"ExporterDLL", u"", config.szExporterName, kChars);
}

// Returns what SaveAndReleaseOptions reported, or 0 when no options were held. Both pointers are
// cleared, so a second call, or the EndStartupConfiguration that follows in StartUp, finds no
// options left to release.
int32_t SaveAndReleaseStartupOptions(StartupConfiguration& config) {
  if (config.pOptionsHolder == nullptr) return 0;
  int32_t written = 0;
  if (config.pOptions != nullptr) written = config.pOptionsHolder->SaveAndReleaseOptions(&config.pOptions);
  void* holder = config.pOptionsHolder;
  if (g_pInterfaceManager != nullptr) g_pInterfaceManager->ReleaseInterface(u"OPT", &holder);
  config.pOptionsHolder = nullptr;
  config.pOptions = nullptr;
  return written;
}

void RestoreDefaultControls(const StartupConfiguration& config) {
  char16_t controls[kChars];
  MakePathExt(config.folders.szControls, u"Default", u"INI", controls, kChars);
  if (QueryFileExists(controls, fmgSearchDisk)) return;
  // Only a missing file is restored: one that is there but cannot be read
  // is kept (the file manager has said why).
  if (!QueryFileMissing(controls)) {
    dbgPrintWarning(iniKeptUnreadableText, controls);
    return;
  }
  char16_t backup[kChars];
  MakePath(config.folders.szControls, u"Default.bak", backup, kChars);
  CopyFileAny(controls, backup);
}

// May be called more than once on a zeroed or filled configuration: deleting null does nothing and
// every pointer is cleared after its release. Folders, file names and module names stay readable.
// Options still held are given back without a save, unlike in SaveAndReleaseStartupOptions.
void EndStartupConfiguration(StartupConfiguration& config) {
  delete config.pCommandLine;
  config.pCommandLine = nullptr;
  delete config.pSettings;
  config.pSettings = nullptr;
  if (config.pOptionsHolder != nullptr) {
    if (config.pOptions != nullptr) config.pOptionsHolder->ReleaseOptions(&config.pOptions);
    void* holder = config.pOptionsHolder;
    if (g_pInterfaceManager != nullptr) g_pInterfaceManager->ReleaseInterface(u"OPT", &holder);
    config.pOptionsHolder = nullptr;
  }
  config.pOptions = nullptr;
}
