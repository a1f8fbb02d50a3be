/*
 * Brings the game's modules up and down around the run: it loads them, opens their catalogs, hands
 * their interfaces the configured folders, and undoes this later. StartUp runs the configuration
 * stage and, if that succeeds, StartModules. Both fill the one process-wide configuration, whose
 * paths, names and counts the phase functions and ShutdownModules read afterwards. The statics
 * s_opened and s_exporterLoaded carry forward what the start reached, so that ShutdownModules can
 * tell which catalogs and exporter to give back. An enter function may stop partway and leaves the
 * clean-up to its leave function, so the two must be paired whatever the result.
 */
#include "shell/startup.h"

#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "ini/ini_file.h"
#include "interfaces/dll_library_manager.h"
#include "interfaces/fmg_file_manager.h"
#include "interfaces/game_modules.h"
#include "interfaces/opt_options.h"
#include "shell/build_record.h"
#include "shell/held_interface.h"
#include "shell/module_table.h"
#include "shell/run_failure.h"
#include "shell/shell_settings.h"
#include "util/format.h"
#include "util/path.h"

namespace {

constexpr int32_t kChars = StartupConfiguration::kChars;

// Which catalogs the functions here opened and must close again.
struct OpenedCatalogs {
  bool moduleData = false;
  bool objects = false;
  bool missions = false;
  bool menu = false;  // the menu-catalog flag
};
// The flags record that an opening step was reached, not that the file manager found the catalog,
// because OpenShellCatalog returns no result.
OpenedCatalogs s_opened;
bool s_exporterLoaded = false;

StartupConfiguration& Config() { return ProcessStartupConfiguration(); }

// A catalog that cannot be opened does not stop the game, which goes on
// without it; the run has failed, with the first error that told why.
void OpenShellCatalog(const char16_t* path) {
  if (!g_pFileManager) return;
  // Must be read before OpenCatalog runs; read afterwards, the count would already include the
  // errors of this very failure.
  const uint32_t errorsBefore = ErrorsSoFar();
  if (g_pFileManager->OpenCatalog(path)) return;
  char16_t otherwise[kRunFailureChars];
  FormatString(otherwise, kRunFailureChars, u"Unable to open catalog file %s!", path);
  NoteRunFailure(errorsBefore, true, otherwise);
}

void CloseShellCatalog(const char16_t* path) {
  if (g_pFileManager) g_pFileManager->CloseCatalog(path);
}

// Calls visit with each object catalog in the order they are opened (and
// closed).
template <class Visit>
void ForEachObjectCatalog(const StartupConfiguration& config, Visit visit) {
  const char16_t* path = config.files.szObjectData;
  // Read again on each walk, so the count must not change between opening and closing; otherwise
  // the closing walk would form different names from the opening one.
  const int32_t count = config.counts.nCatalogCount;
  if (count <= 0) {
    visit(path);
    return;
  }
  // The next round overwrites this buffer, so visit must not keep the pointer it is given.
  char16_t name[kChars];
  for (int32_t i = count; i >= 1; --i) {
    NumberedCatalogName(path, i, name, kChars);
    visit(name);
  }
  NumberedCatalogName(path, -1, name, kChars);
  visit(name);
}

// The same for the mission catalogs: data then text, per number.
template <class Visit>
void ForEachMissionCatalog(const StartupConfiguration& config, Visit visit) {
  const char16_t* data = config.files.szMissionData;
  const char16_t* text = config.files.szMissionText;
  const int32_t count = config.counts.nMissionCatalogCount;
  if (count <= 0) {
    visit(data);
    visit(text);
    return;
  }
  char16_t name[kChars];
  // With a count of 2 and the default names, the order is MissionData002.CAT, MissionText002.CAT,
  // MissionData001.CAT, MissionText001.CAT.
  for (int32_t i = count; i >= 1; --i) {
    NumberedCatalogName(data, i, name, kChars);
    visit(name);
    NumberedCatalogName(text, i, name, kChars);
    visit(name);
  }
}

// Hands "SND" the sound volume and the second volume (secondaryKey) of
// [SoundOptions] of the options file; the options are given back unwritten.
// Without the options the defaults (0) are handed.
void HandVolumes(const char16_t* secondaryKey) {
  int32_t sound = 0;
  int32_t secondary = 0;
  HeldInterface<optIOptionsClass> opt(u"OPT");
  // Stays null when "OPT" is not registered, and then the release below is skipped without
  // touching opt.
  iniFileClass* options = nullptr;
  if (opt.Fetch() && opt->AcquireOptions(&options) && options) {
    sound = options->GetInt(u"SoundOptions", u"SoundVolume", 0);
    secondary = options->GetInt(u"SoundOptions", secondaryKey, 0);
  }
  HeldInterface<sndISoundManagerClass> snd(kSoundManagerTag);
  if (snd.Fetch()) {
    snd->SetSoundVolume(sound);
    snd->SetSecondaryVolume(secondary);
  }
  snd.Release();
  // The document goes back through opt, so this has to come before opt itself is released.
  if (options) opt->ReleaseOptions(&options);
  opt.Release();
}

// Fetches a tag that a module loaded by the shell must have registered:
// false, reported as a failed load of that module, when it is gone.
template <class T>
bool FetchRequired(HeldInterface<T>& held, StartupModule module, const StartupConfiguration& config) {
  if (held.Fetch()) return true;
  ReportMissingInterface(module, config);
  return false;
}

// The same into a phase's pointer, which stays null on failure.
template <class T>
bool FetchInto(T** out, const char16_t* tag, StartupModule module,
               const StartupConfiguration& config) {
  // The registry writes to this local, so the caller's pointer changes only once an interface has
  // really been obtained.
  void* iface = nullptr;
  if (g_pInterfaceManager && g_pInterfaceManager->GetInterface(tag, &iface) && iface) {
    *out = static_cast<T*>(iface);
    return true;
  }
  ReportMissingInterface(module, config);
  return false;
}

// Gives a phase's interface back and clears the caller's pointer. After an entry that failed
// before its fetch the pointer is still null, and nothing is released.
template <class T>
void ReleaseFrom(T** in, const char16_t* tag) {
  if (!in || !*in) return;
  void* iface = *in;
  *in = nullptr;
  if (g_pInterfaceManager) g_pInterfaceManager->ReleaseInterface(tag, &iface);
}

// StartUp steps 2 to 16.
bool StartModules(StartupConfiguration& config) {
  // The library folder, and the first start-up modules.
  if (g_pLibraryManager) g_pLibraryManager->SetLibraryDirectory(config.folders.szLibrary);
  for (StartupModule module : kStartupModules) {
    if (!LoadShellModule(module, config)) return false;
  }

  if (config.files.szModuleData[0]) {
    OpenShellCatalog(config.files.szModuleData);
    s_opened.moduleData = true;
  }

  HeldInterface<sndISoundManagerClass> snd(kSoundManagerTag);
  HeldInterface<objIObjectManagerClass> obj(kObjectManagerTag);
  HeldInterface<terITerrainEngineClass> ter(kTerrainEngineTag);
  HeldInterface<ctlIControlMapClass> ctl(kControlMapTag);
  // Evaluation stops at the first interface that is gone, so only that one module is reported.
  if (!FetchRequired(snd, StartupModule::SoundManager, config) ||
      !FetchRequired(obj, StartupModule::ObjectManager, config) ||
      !FetchRequired(ter, StartupModule::TerrainEngine, config) ||
      !FetchRequired(ctl, StartupModule::ControlMap, config)) {
    return false;
  }
  const StartupFolders& folders = config.folders;
  snd->SetDirectory(folders.szSound);
  obj->SetDirectories(folders.szStartObjects, folders.szUserObjects);
  ter->SetDirectories(folders.szStartTerrain, folders.szUserTerrain);
  ctl->SetDirectory(folders.szControls);

  // The graphics and exporter options; the options file is written.
  ReadGraphicsAndExporterOptions(config);
  // szExporterName is a copy inside the configuration, so it outlives the options document and
  // still names the module when ShutdownModules unloads it.
  if (config.szExporterName[0] && g_pLibraryManager) {
    s_exporterLoaded = g_pLibraryManager->LoadModule(config.szExporterName) != 0;
  }
  // Changes made to the options during configuration, such as a newly chosen screenshots folder,
  // are written here. A start that fails earlier drops them, because EndStartupConfiguration
  // releases the document without saving.
  SaveAndReleaseStartupOptions(config);

  // Has to precede both catalog walks: the configuration stage zeroes the counts, and a count of 0
  // selects the plain configured names instead of the numbered ones.
  RecordBuildVersion(config);

  ForEachObjectCatalog(config, OpenShellCatalog);
  s_opened.objects = true;

  obj->Initialize(config.files.szObjectInit);
  ter->Initialize();

  snd.Release();
  obj.Release();
  ter.Release();
  ctl.Release();

  if (g_pFileManager) {
    g_pFileManager->SetCacheDirectory(folders.szNetCache);
    g_pFileManager->EnableCacheWrites(0);
  }

  if (!LoadShellModule(StartupModule::MissionManager, config)) return false;
  HeldInterface<mmgIMissionManagerClass> mmg(kMissionManagerTag);
  if (!FetchRequired(mmg, StartupModule::MissionManager, config)) return false;
  ForEachMissionCatalog(config, OpenShellCatalog);
  // Set only after the module was loaded and its interface fetched, so neither failure return
  // above makes ShutdownModules close mission catalogs.
  s_opened.missions = true;
  mmg->SetDirectories(folders.szStartMissionControl, folders.szUserMissionControl);
  mmg->SetMissionsDirectory(folders.szMissions);
  mmg->SetCampaignsDirectory(folders.szCampaigns);
  mmg->SetPilotDataDirectory(folders.szPilotData);
  mmg->SetSharedDirectory(folders.szCommonGameFolder);
  mmg->SetNetworkLayer(config.ModuleName(StartupModule::NetworkLayer));
  mmg->Initialize(config.files.szMissionInit);
  mmg->SetPilotListFile(config.files.szPilotList);
  mmg.Release();

  s_opened.menu = true;
  OpenShellCatalog(config.files.szMenuData);
  OpenShellCatalog(config.files.szMenuText);

  RestoreDefaultControls(config);

  // Reached only when every required step has succeeded; a failed start returns before the shell
  // is set active.
  SetActive(1);
  return true;
}

}  // namespace

// The extension is stripped first so that the number lands in front of it: "ObjectData.cat" with 4
// becomes "ObjectData", then "ObjectData004", then "ObjectData004.CAT". The number is padded to
// three digits but not cut, so 1000 gives four. Any negative number selects the "00C" form.
void NumberedCatalogName(const char16_t* path, int32_t number, char16_t* out, int32_t size) {
  char16_t base[kChars];
  char16_t numbered[kChars];
  StripExtension(path, base, kChars);
  if (number >= 0) {
    FormatString(numbered, kChars, u"%s%03d", base, number);
  } else {
    FormatString(numbered, kChars, u"%s00C", base);
  }
  ReplaceExtension(numbered, u"CAT", out, size);
}

bool MenuCatalogsOpen() { return s_opened.menu; }

bool StartUp(const char16_t* commandLine) {
  StartupConfiguration& config = Config();
  s_opened = OpenedCatalogs{};
  s_exporterLoaded = false;
  bool ok = RunStartupConfiguration(config, commandLine, ProcessShellSettings()) != 0;
  if (ok) ok = StartModules(config);
  // Frees only the command line, the settings document and any options still held. The paths,
  // names and counts stay in config for the phases and the shutdown.
  EndStartupConfiguration(config);
  return ok;
}

void ShutdownModules() {
  StartupConfiguration& config = Config();

  // Clearing each flag after its walk keeps a second call from closing the same catalogs again.
  if (s_opened.missions) {
    ForEachMissionCatalog(config, CloseShellCatalog);
    s_opened.missions = false;
  }

  HeldInterface<mmgIMissionManagerClass> mmg(kMissionManagerTag);
  if (mmg.Fetch()) mmg->Shutdown();
  mmg.Release();

  HeldInterface<objIObjectManagerClass> obj(kObjectManagerTag);
  HeldInterface<terITerrainEngineClass> ter(kTerrainEngineTag);
  obj.Fetch();
  ter.Fetch();
  // Both managers shut down while their catalogs are still open, and their interfaces are held
  // until the catalogs are closed.
  if (ter) ter->Shutdown();
  if (obj) obj->Shutdown();

  if (s_opened.objects) {
    ForEachObjectCatalog(config, CloseShellCatalog);
    s_opened.objects = false;
  }
  if (s_opened.moduleData) {
    CloseShellCatalog(config.files.szModuleData);
    s_opened.moduleData = false;
  }
  obj.Release();
  ter.Release();

  if (s_exporterLoaded && g_pLibraryManager) {
    g_pLibraryManager->UnloadModule(config.szExporterName);
  }
  s_exporterLoaded = false;

  // Comes last because every interface fetched above has to be given back before its module is
  // unloaded.
  for (StartupModule module : kShutdownModules) UnloadShellModule(module, config);
}

bool EnterMenuPhase(mnuIMenuSystemClass** menu) {
  StartupConfiguration& config = Config();
  // The flag is left false when the catalogs are opened here; LeaveMenuPhase closes both without
  // consulting it.
  if (!s_opened.menu) {
    OpenShellCatalog(config.files.szMenuData);
    OpenShellCatalog(config.files.szMenuText);
  }
  for (StartupModule module : kMenuModules) {
    if (!LoadShellModule(module, config)) return false;
  }
  // Read anew at each phase entry, so volumes changed in the options since the previous phase take
  // effect.
  HandVolumes(u"MusicVolume");
  return FetchInto(menu, kMenuSystemTag, StartupModule::MenuSystem, config);
}

void LeaveMenuPhase(mnuIMenuSystemClass** menu) {
  StartupConfiguration& config = Config();
  // The interface belongs to a module unloaded by the loop below, so it must be released first.
  ReleaseFrom(menu, kMenuSystemTag);
  for (StartupModule module : kMenuUnloadModules) UnloadShellModule(module, config);
  CloseShellCatalog(config.files.szMenuData);
  CloseShellCatalog(config.files.szMenuText);
  s_opened.menu = false;
}

bool EnterFlightPhase(fltIFlightEngineClass** flight) {
  StartupConfiguration& config = Config();
  OpenShellCatalog(config.files.szFlightData);
  OpenShellCatalog(config.files.szFlightText);
  for (StartupModule module : kFlightModules) {
    if (!LoadShellModule(module, config)) return false;
  }

  HeldInterface<msnIMissionScreensClass> msn(kMissionScreensTag);
  if (msn.Fetch()) {
    msn->SetSpeechFiles(config.folders.szUserSpeech, config.files.szSpeechData,
                        config.files.szSpeechText);
  }
  msn.Release();

  HandVolumes(u"SpeechVolume");

  // The early return also protects the next line, which uses *flight and would otherwise go
  // through a null pointer.
  if (!FetchInto(flight, kFlightEngineTag, StartupModule::FlightEngine, config)) return false;
  (*flight)->SetScreenShotDirectory(config.folders.szScreenShots);
  return true;
}

void LeaveFlightPhase(fltIFlightEngineClass** flight) {
  StartupConfiguration& config = Config();
  ReleaseFrom(flight, kFlightEngineTag);
  for (StartupModule module : kFlightUnloadModules) UnloadShellModule(module, config);
  CloseShellCatalog(config.files.szFlightText);
  CloseShellCatalog(config.files.szFlightData);
}
