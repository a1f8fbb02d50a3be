// MissionManager ("MMG" and "MSN"): the missions the player flies, one after
// the other, from the mission-control list ([MissionManager] InitFile, in
// the mission data catalog) with their titles from the mission text
// catalog; the pilot list in the pilot-data folder (made on the first
// start); the network module, loaded while a NetworkLayerDLL is named; and,
// after each flight, the screen the menu shows next.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "interfaces/dll_library_manager.h"
#include "interfaces/fmg_file_manager.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "util/format.h"
#include "util/wide_string.h"

// Hands out missions in rotation and carries each finished mission's debrief screen over to the
// menu. Initialize fills the table from the list file, the flight reads the current entry's title
// and aircraft, and CompleteMission moves on and leaves a screen name for GetNextScreen to deliver
// once. Both published objects work on the same file-level state and hold none of their own.
// SetNetworkLayer has to come before Initialize, which loads the module from the name stored by
// then.
KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"MissionManager", u"Mission"};
constexpr int32_t kChars = 260;
constexpr int32_t kMaxMissions = 8;

struct Mission {
  char16_t szName[32];
  char16_t szTitle[128];
  char16_t szAircraft[32];
  char16_t szDebriefScreen[64];
};

struct Folders {
  char16_t szStart[kChars];
  char16_t szUser[kChars];
  char16_t szMissions[kChars];
  char16_t szCampaigns[kChars];
  char16_t szPilotData[kChars];
  char16_t szShared[kChars];
};

Folders s_Folders = {};
char16_t s_szNetwork[kChars] = {};
bool s_bNetworkLoaded = false;
Mission s_Missions[kMaxMissions];
int32_t s_nMissions = 0;
// Grows with each completed mission and is not wrapped here: readers take it modulo s_nMissions,
// after checking that this is not 0. With 3 missions, 4 completed flights give 4 % 3 = 1, the
// second mission again.
int32_t s_nCurrent = 0;
// Initialize and Shutdown leave this count alone, since the menu compares it with the unattended
// rounds across phases.
int32_t s_nFlights = 0;
// Empty while no debrief screen is waiting to be fetched.
char16_t s_szNextScreen[64] = {};

// A mission without a Title uses its section name as the text key, and without a text module the
// key itself becomes the title.
void ReadMission(iniFileClass& list, const char16_t* name, Mission& mission) {
  CopyString(mission.szName, name, 32);
  char16_t key[64];
  list.GetString(name, u"Title", name, key, 64);
  demoHeld<txtIDemoTextClass> text(kDemoTextTag);
  if (text) {
    text->GetText(u"MissionText.ini", key, mission.szTitle, 128);
  } else {
    CopyString(mission.szTitle, key, 128);
  }
  // An empty aircraft is valid: the flight then takes AircraftType from the options.
  list.GetString(name, u"Aircraft", u"", mission.szAircraft, 32);
  list.GetString(name, u"DebriefScreen", u"MainScreen", mission.szDebriefScreen, 64);
}

void LoadNetworkLayer() {
  if (IsEmpty(s_szNetwork) || g_pLibraryManager == nullptr) return;
  s_bNetworkLoaded = g_pLibraryManager->LoadModule(s_szNetwork) != 0;
  if (s_bNetworkLoaded) dbgPrintInfo(u"network layer %s loaded", s_szNetwork);
}

// A first start has no pilot list: it is made for the pilot of the options.
void MakePilotList(const char16_t* path) {
  char16_t callsign[64];
  char16_t first[64];
  char16_t last[64];
  {
    demoOptions options;
    options.GetString(u"Pilot", u"Callsign", u"Pilot", callsign, 64);
    options.GetString(u"Pilot", u"FirstName", u"", first, 64);
    options.GetString(u"Pilot", u"LastName", u"", last, 64);
  }
  iniFileClass pilots;
  pilots.Load(path, 1, 1);
  pilots.SetInt(u"Pilots", u"Count", 1);
  pilots.SetString(u"Pilots", u"Pilot1", callsign);
  // The callsign doubles as the name of the pilot's own section, so Pilot1 leads to the entries
  // written here.
  pilots.SetString(callsign, u"FirstName", first);
  pilots.SetString(callsign, u"LastName", last);
  pilots.SetInt(callsign, u"Missions", 0);
  if (pilots.Save()) {
    dbgPrintInfo(u"pilot list made for %s: %s", callsign, path);
  } else {
    dbgPrintError(u"unable to write the pilot list %s!", path);
  }
}

class Missions final : public mmgIDemoMissionsClass {
 public:
  void Initialize(const char16_t* initFile) override {
    DemoReportCatalogs(u"MissionManager");
    // A repeated Initialize replaces the list and starts again at its first mission.
    s_nMissions = 0;
    s_nCurrent = 0;
    iniFileClass list;
    if (DemoReadSettings(list, initFile)) {
      const int32_t count = list.GetInt(u"Missions", u"Count", 0);
      // Keys count from 1, and an empty one is skipped without using a slot. With Count=10 and no
      // Mission3, slots 0 to 7 take Mission1, 2 and 4 to 9, and Mission10 is left out.
      for (int32_t i = 1; i <= count && s_nMissions < kMaxMissions; ++i) {
        char16_t key[16];
        char16_t name[32];
        FormatString(key, 16, u"Mission%d", i);
        list.GetString(u"Missions", key, u"", name, 32);
        if (!IsEmpty(name)) ReadMission(list, name, s_Missions[s_nMissions++]);
      }
      dbgPrintInfo(u"missions: %d, first \"%s\"", s_nMissions,
                   s_nMissions > 0 ? s_Missions[0].szTitle : u"");
    }
    // Runs even when the mission list could not be read.
    LoadNetworkLayer();
  }
  void Shutdown() override {
    // Unloads by the name stored now, so SetNetworkLayer must not change it between Initialize and
    // Shutdown.
    if (s_bNetworkLoaded && g_pLibraryManager != nullptr) g_pLibraryManager->UnloadModule(s_szNetwork);
    s_bNetworkLoaded = false;
    DemoReportCatalogs(u"MissionManager shutdown");
    s_nMissions = 0;
  }
  void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) override {
    CopyString(s_Folders.szStart, startFolder, kChars);
    CopyString(s_Folders.szUser, userFolder, kChars);
  }
  void SetMissionsDirectory(const char16_t* folder) override { CopyString(s_Folders.szMissions, folder, kChars); }
  void SetCampaignsDirectory(const char16_t* folder) override { CopyString(s_Folders.szCampaigns, folder, kChars); }
  void SetNetworkLayer(const char16_t* moduleName) override {
    CopyString(s_szNetwork, moduleName, kChars);
    dbgPrintInfo(u"network layer: %s", IsEmpty(s_szNetwork) ? u"none" : s_szNetwork);
  }
  void SetPilotDataDirectory(const char16_t* folder) override { CopyString(s_Folders.szPilotData, folder, kChars); }
  void SetPilotListFile(const char16_t* file) override {
    if (g_pFileManager == nullptr || IsEmpty(file)) return;
    if (!g_pFileManager->FileExists(file, fmgSearchDisk)) {
      // Made only when it is missing: a disk-only open says nothing of a
      // missing file and reports one that is there but cannot be read.
      const fmgFileHandle probe = g_pFileManager->OpenFile(file, fmgSearchDisk);
      // A file that opens after all falls through and is read like an existing one. Otherwise the
      // error code belongs to the open just above, so no call that could change it may come
      // between.
      if (probe != fmgNoFile) {
        g_pFileManager->CloseFile(probe);
      } else if (FileErrorIsMissing(SystemLastError())) {
        MakePilotList(file);
        return;
      } else {
        // Returning here keeps an unreadable list from being replaced by a new one with a single
        // pilot.
        dbgPrintWarning(iniKeptUnreadableText, file);
        return;
      }
    }
    iniFileClass pilots;
    if (DemoReadSettings(pilots, file)) dbgPrintInfo(u"pilots: %d", pilots.GetInt(u"Pilots", u"Count", 0));
  }
  void SetSharedDirectory(const char16_t* folder) override { CopyString(s_Folders.szShared, folder, kChars); }

  const char16_t* GetMissionTitle() override {
    // The pointer leads into the static table. The flight keeps it for its whole run, so entries
    // must not be rewritten meanwhile; CompleteMission only moves the index.
    return s_nMissions > 0 ? s_Missions[s_nCurrent % s_nMissions].szTitle : u"Free flight";
  }
  const char16_t* GetMissionAircraft() override {
    return s_nMissions > 0 ? s_Missions[s_nCurrent % s_nMissions].szAircraft : u"";
  }
  // A failed mission also counts as flown and moves the rotation on; success only changes the log
  // text. Without missions the flight is counted, but no next screen is set.
  void CompleteMission(int32_t success) override {
    ++s_nFlights;
    if (s_nMissions == 0) return;
    const Mission& done = s_Missions[s_nCurrent % s_nMissions];
    dbgPrintInfo(u"mission %s %s", done.szName, success ? u"accomplished" : u"failed");
    CopyString(s_szNextScreen, done.szDebriefScreen, 64);
    ++s_nCurrent;
  }
  int32_t GetFlightsFlown() override { return s_nFlights; }
};

class Screens final : public msnIMissionScreensClass {
 public:
  // The buffer is read as well as written: it must hold the current screen's name on entry, which
  // is logged before being replaced.
  void GetNextScreen(char16_t* buffer, int32_t capacity) override {
    if (IsEmpty(s_szNextScreen)) return;  // no flight ended: the screen stays
    dbgPrintInfo(u"next screen %s (was %s)", s_szNextScreen, buffer);
    CopyString(buffer, s_szNextScreen, capacity);
    // Cleared so that a second call before another flight leaves the caller's screen unchanged.
    SetEmpty(s_szNextScreen);
  }
  void SetSpeechFiles(const char16_t* userSpeechFolder, const char16_t* dataFile,
                      const char16_t* textFile) override {
    // The names are passed on, not stored, so the speech module must be published before this call
    // or they are lost.
    demoHeld<spcIDemoSpeechClass> speech(kDemoSpeechTag);
    if (!speech) {
      dbgPrintWarning(u"no speech system for %s", dataFile);
      return;
    }
    speech->SetFiles(userSpeechFolder, dataFile, textFile);
  }
};

Missions s_Manager;
Screens s_Screens;
// The count given to DemoAttach and DemoDetach must match the entries here.
const demoPublished kTags[] = {
    {kMissionManagerTag, static_cast<mmgIMissionManagerClass*>(&s_Manager)},
    {kMissionScreensTag, static_cast<msnIMissionScreensClass*>(&s_Screens)},
};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 2);
}

// A network module still loaded here (no Shutdown came) is left to the
// library manager, which unloads every module at the end of the run.
int32_t ExitDLL() { return DemoDetach(kWho, kTags, 2); }
