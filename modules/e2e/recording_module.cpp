// A recording module for the end-to-end tests of the program. One source,
// built once per module of the game under that module's file name
// (E2E_ROLE selects the row of kRoles): it registers the tags that module
// publishes, with its own handle as owner, and reports every call it gets
// through the message entry points, so that the program's debug log shows
// the calls in the order they were made, among the shell's own lines:
//
//   info    Sound: e2e: SoundManager SetDirectory [C:\...\Sounds]
//
// What it answers comes from the settings file "E2E.ini" in the start
// directory, read through the file manager when the module is loaded. One
// section per module title; every key is optional:
//
//   Register=FALSE        registers none of its tags
//   CheckBuild=1          CheckBuild refuses the build ("MNU", "FLT")
//   RunResult=1           what Run returns ("MNU", "FLT"; default 0)
//   RunError=Text         Run reports Text as an error before it returns
//                         ("MNU", "FLT"), as a phase that cannot go on does
//   QuitOnScreen=Name     "MNU" Run returns 1 when it starts on this screen
//   RunAction=WaitForQuit Run reports "Run waiting", then pumps messages
//                         until a quit is seen (at most 30 s), reporting
//                         "Run quit seen" or "Run gave up"
//   NextScreen=Name       "MSN" GetNextScreen writes this name
//   LoadNetwork=FALSE     "MMG" Initialize does not load the network module
//   KeepNetwork=TRUE      "MMG" Shutdown leaves the network module loaded
//   Probes=A.txt,B.txt    every report of the module ends in
//                         " {A.txt=1 B.txt=0}": whether each name is found
//                         in an open catalog (file manager, catalogs only)
//   ExitSignals=2         ExitDLL raises SIGTERM that many times, as a user
//                         pressing Ctrl+C during the shutdown would, and
//                         reports "ExitDLL raised 2" when it is still alive
#include <csignal>
#include <cstdint>
#include <string>

#include "glue/attach.h"
#include "glue/messages.h"
#include "glue/module_export.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "ini/ini_file.h"
#include "interfaces/dll_library_manager.h"
#include "interfaces/fmg_file_manager.h"
#include "interfaces/game_modules.h"
#include "interfaces/int_interface_manager.h"
#include "platform/clock.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

enum Tag : uint32_t {
  kSnd = 1u << 0,
  kObj = 1u << 1,
  kTer = 1u << 2,
  kCtl = 1u << 3,
  kMmg = 1u << 4,
  kMsn = 1u << 5,
  kMnu = 1u << 6,
  kFlt = 1u << 7,
  kInp = 1u << 8,
  kDsp = 1u << 9,
  kGfx = 1u << 10,
  kNet = 1u << 11,
};

struct Role {
  const char16_t* title;      // the module's name, and its section in E2E.ini
  const char16_t* shortName;  // its owner name (at most 7 characters)
  uint32_t tags;
};

constexpr Role kRoles[] = {
    {u"InputManager", u"Input", kInp},
    {u"SoundManager", u"Sound", kSnd},
    {u"DisplayManager", u"Display", kDsp},
    {u"TextManager", u"Text", 0},
    {u"MenuSystem", u"Menu", kMnu},
    {u"FlightEngine", u"Flight", kFlt},
    {u"GraphicsEngine", u"Graphic", kGfx},
    {u"TerrainEngine", u"Terrain", kTer},
    {u"ObjectManager", u"Object", kObj},
    {u"ViewManager", u"View", 0},
    {u"ControlMap", u"Control", kCtl},
    {u"ParticleSystem", u"Particl", 0},
    {u"EnvironmentSystem", u"Environ", 0},
    {u"WorldManager", u"World", 0},
    {u"MessageSystem", u"Message", 0},
    {u"SpeechSystem", u"Speech", 0},
    {u"MissionManager", u"Mission", kMmg | kMsn},
    {u"Fader", u"Fader", 0},
    {u"NetworkLayer", u"Network", kNet},
};
static_assert(E2E_ROLE >= 0 && E2E_ROLE < static_cast<int>(sizeof(kRoles) / sizeof(kRoles[0])),
              "unknown role");
constexpr const Role& kRole = kRoles[E2E_ROLE];

constexpr int32_t kChars = 260;
constexpr uint32_t kWaitLimitMs = 30000;

// What E2E.ini says for this module.
struct Settings {
  int32_t bRegister = 1;
  int32_t nCheckBuild = 0;
  int32_t nRunResult = 0;
  char16_t szQuitOnScreen[kChars] = {};
  char16_t szRunAction[kChars] = {};
  char16_t szRunError[kChars] = {};
  char16_t szNextScreen[kChars] = {};
  int32_t bLoadNetwork = 1;
  int32_t bKeepNetwork = 0;
  char16_t szProbes[kChars] = {};
  int32_t nExitSignals = 0;
};
Settings s_Settings;
char16_t s_szNetworkLayer[kChars] = {};
bool s_bNetworkLoaded = false;

void ReadSettings() {
  if (!g_pApplicationShell) return;
  char16_t path[kChars];
  MakePath(GetStartDirectory(), u"E2E.ini", path, kChars);
  iniFileClass file(path, 0, 0);
  const char16_t* s = kRole.title;
  s_Settings.bRegister = file.GetBool(s, u"Register", 1);
  s_Settings.nCheckBuild = file.GetInt(s, u"CheckBuild", 0);
  s_Settings.nRunResult = file.GetInt(s, u"RunResult", 0);
  file.GetString(s, u"QuitOnScreen", u"", s_Settings.szQuitOnScreen, kChars);
  file.GetString(s, u"RunAction", u"", s_Settings.szRunAction, kChars);
  file.GetString(s, u"RunError", u"", s_Settings.szRunError, kChars);
  file.GetString(s, u"NextScreen", u"", s_Settings.szNextScreen, kChars);
  s_Settings.bLoadNetwork = file.GetBool(s, u"LoadNetwork", 1);
  s_Settings.bKeepNetwork = file.GetBool(s, u"KeepNetwork", 0);
  file.GetString(s, u"Probes", u"", s_Settings.szProbes, kChars);
  s_Settings.nExitSignals = file.GetInt(s, u"ExitSignals", 0);
}

// " {name=found ...}" for the probe names, "" without any.
std::u16string ProbeText() {
  const std::u16string probes(s_Settings.szProbes);
  if (probes.empty() || !g_pFileManager) return std::u16string();
  std::u16string out = u" {";
  size_t start = 0;
  while (start <= probes.size()) {
    size_t end = probes.find(u',', start);
    if (end == std::u16string::npos) end = probes.size();
    const std::u16string name = probes.substr(start, end - start);
    if (!name.empty()) {
      if (out.size() > 2) out += u' ';
      out += name + (g_pFileManager->FileExists(name.c_str(), 2) ? u"=1" : u"=0");
    }
    start = end + 1;
  }
  return out + u"}";
}

// Reports one call: "e2e: <title> <what>".
template <class... A>
void Record(const char16_t* format, const A&... args) {
  const std::u16string what = FormatToString(format, args...) + ProbeText();
  dbgPrintInfo(u"e2e: %s %s", kRole.title, what.c_str());
}

// Run with RunAction=WaitForQuit: the test closes the window or sends
// messages meanwhile.
void WaitForQuit() {
  Record(u"Run waiting");
  const uint32_t start = ClockMilliseconds();
  while (ClockMilliseconds() - start < kWaitLimitMs) {
    if (!PumpMessages()) {
      Record(u"Run quit seen");
      return;
    }
    ClockSleep(5);
  }
  Record(u"Run gave up");
}

bool Is(const char16_t* a, const char16_t* b) { return EqualStrings(a, b, 0) != 0; }

class Sound final : public sndISoundManagerClass {
 public:
  void SetDirectory(const char16_t* folder) override { Record(u"SND SetDirectory [%s]", folder); }
  void SetSoundVolume(int32_t volume) override { Record(u"SND SetSoundVolume %d", volume); }
  void SetSecondaryVolume(int32_t volume) override { Record(u"SND SetSecondaryVolume %d", volume); }
};

class Objects final : public objIObjectManagerClass {
 public:
  void Initialize(const char16_t* file) override { Record(u"OBJ Initialize [%s]", file); }
  void Shutdown() override { Record(u"OBJ Shutdown"); }
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    Record(u"OBJ SetDirectories [%s] [%s]", start, user);
  }
};

class Terrain final : public terITerrainEngineClass {
 public:
  void Initialize() override { Record(u"TER Initialize"); }
  void Shutdown() override { Record(u"TER Shutdown"); }
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    Record(u"TER SetDirectories [%s] [%s]", start, user);
  }
};

class Controls final : public ctlIControlMapClass {
 public:
  void SetDirectory(const char16_t* folder) override { Record(u"CTL SetDirectory [%s]", folder); }
};

class Missions final : public mmgIMissionManagerClass {
 public:
  void Initialize(const char16_t* file) override {
    Record(u"MMG Initialize [%s]", file);
    if (s_Settings.bLoadNetwork && s_szNetworkLayer[0] && g_pLibraryManager) {
      s_bNetworkLoaded = g_pLibraryManager->LoadModule(s_szNetworkLayer) != 0;
      Record(u"MMG loaded the network layer %d", s_bNetworkLoaded ? 1 : 0);
    }
  }
  void Shutdown() override {
    Record(u"MMG Shutdown");
    if (s_bNetworkLoaded && !s_Settings.bKeepNetwork && g_pLibraryManager) {
      g_pLibraryManager->UnloadModule(s_szNetworkLayer);
      s_bNetworkLoaded = false;
    }
  }
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    Record(u"MMG SetDirectories [%s] [%s]", start, user);
  }
  void SetMissionsDirectory(const char16_t* folder) override {
    Record(u"MMG SetMissionsDirectory [%s]", folder);
  }
  void SetCampaignsDirectory(const char16_t* folder) override {
    Record(u"MMG SetCampaignsDirectory [%s]", folder);
  }
  void SetNetworkLayer(const char16_t* name) override {
    CopyString(s_szNetworkLayer, name, kChars);
    Record(u"MMG SetNetworkLayer [%s]", name);
  }
  void SetPilotDataDirectory(const char16_t* folder) override {
    Record(u"MMG SetPilotDataDirectory [%s]", folder);
  }
  void SetPilotListFile(const char16_t* file) override { Record(u"MMG SetPilotListFile [%s]", file); }
  void SetSharedDirectory(const char16_t* folder) override {
    Record(u"MMG SetSharedDirectory [%s]", folder);
  }
};

class Screens final : public msnIMissionScreensClass {
 public:
  void GetNextScreen(char16_t* buffer, int32_t capacity) override {
    Record(u"MSN GetNextScreen [%s] %d", buffer, capacity);
    if (s_Settings.szNextScreen[0]) CopyString(buffer, s_Settings.szNextScreen, capacity);
  }
  void SetSpeechFiles(const char16_t* folder, const char16_t* data, const char16_t* text) override {
    Record(u"MSN SetSpeechFiles [%s] [%s] [%s]", folder, data, text);
  }
};

void ReportRunError() {
  if (s_Settings.szRunError[0]) dbgPrintError(u"%s", s_Settings.szRunError);
}

class Menu final : public mnuIMenuSystemClass {
 public:
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    Record(u"MNU SetDirectories [%s] [%s]", start, user);
  }
  int32_t Run(const char16_t* initFile, const char16_t* startScreen, int32_t* forceDX9) override {
    Record(u"MNU Run [%s] [%s] %d", initFile, startScreen, forceDX9 ? *forceDX9 : -1);
    if (Is(s_Settings.szRunAction, u"WaitForQuit")) WaitForQuit();
    ReportRunError();
    if (s_Settings.szQuitOnScreen[0] && Is(startScreen, s_Settings.szQuitOnScreen)) return 1;
    return s_Settings.nRunResult;
  }
  int32_t CheckBuild(const char16_t* buildDate) override {
    Record(u"MNU CheckBuild [%s]", buildDate);
    return s_Settings.nCheckBuild;
  }
};

class Flight final : public fltIFlightEngineClass {
 public:
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    Record(u"FLT SetDirectories [%s] [%s]", start, user);
  }
  int32_t Run(const char16_t* initFile) override {
    Record(u"FLT Run [%s]", initFile);
    if (Is(s_Settings.szRunAction, u"WaitForQuit")) WaitForQuit();
    ReportRunError();
    return s_Settings.nRunResult;
  }
  void SetScreenShotDirectory(const char16_t* folder) override {
    Record(u"FLT SetScreenShotDirectory [%s]", folder);
  }
  int32_t CheckBuild(const char16_t* buildDate) override {
    Record(u"FLT CheckBuild [%s]", buildDate);
    return s_Settings.nCheckBuild;
  }
};

template <class Interface>
class Activation final : public Interface {
 public:
  explicit Activation(const char16_t* tag) : m_tag(tag) {}
  void SetActive(int32_t active) override { Record(u"%s SetActive %d", m_tag, active); }

 private:
  const char16_t* m_tag;
};

class Network final : public netINetworkLayerClass {
 public:
  void OnDeactivate() override { Record(u"NET OnDeactivate"); }
};

Sound s_Sound;
Objects s_Objects;
Terrain s_Terrain;
Controls s_Controls;
Missions s_Missions;
Screens s_Screens;
Menu s_Menu;
Flight s_Flight;
Activation<inpIInputManagerClass> s_Input(kInputManagerTag);
Activation<dspIDisplayManagerClass> s_Display(kDisplayManagerTag);
Activation<gfxIGraphicsEngineClass> s_Graphics(kGraphicsEngineTag);
Network s_Network;

struct Published {
  uint32_t bit;
  const char16_t* tag;
  void* object;
};

const Published kPublished[] = {
    {kSnd, kSoundManagerTag, static_cast<sndISoundManagerClass*>(&s_Sound)},
    {kObj, kObjectManagerTag, static_cast<objIObjectManagerClass*>(&s_Objects)},
    {kTer, kTerrainEngineTag, static_cast<terITerrainEngineClass*>(&s_Terrain)},
    {kCtl, kControlMapTag, static_cast<ctlIControlMapClass*>(&s_Controls)},
    {kMmg, kMissionManagerTag, static_cast<mmgIMissionManagerClass*>(&s_Missions)},
    {kMsn, kMissionScreensTag, static_cast<msnIMissionScreensClass*>(&s_Screens)},
    {kMnu, kMenuSystemTag, static_cast<mnuIMenuSystemClass*>(&s_Menu)},
    {kFlt, kFlightEngineTag, static_cast<fltIFlightEngineClass*>(&s_Flight)},
    {kInp, kInputManagerTag, static_cast<inpIInputManagerClass*>(&s_Input)},
    {kDsp, kDisplayManagerTag, static_cast<dspIDisplayManagerClass*>(&s_Display)},
    {kGfx, kGraphicsEngineTag, static_cast<gfxIGraphicsEngineClass*>(&s_Graphics)},
    {kNet, kNetworkLayerTag, static_cast<netINetworkLayerClass*>(&s_Network)},
};

bool s_bRegistered = false;

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  if (AttachShell(kRole.shortName, registry) == 0) return 0;
  ReadSettings();
  Record(u"InitDLL");
  s_bRegistered = s_Settings.bRegister != 0;
  if (s_bRegistered) {
    for (const Published& p : kPublished) {
      if (kRole.tags & p.bit) registry->RegisterInterface(p.tag, p.object, self);
    }
  }
  return 1;
}

int32_t ExitDLL() {
  Record(u"ExitDLL");
  if (s_Settings.nExitSignals > 0) {
    for (int32_t i = 0; i < s_Settings.nExitSignals; ++i) std::raise(SIGTERM);
    Record(u"ExitDLL raised %d", s_Settings.nExitSignals);
  }
  if (s_bRegistered && g_pInterfaceManager) {
    for (const Published& p : kPublished) {
      if (kRole.tags & p.bit) g_pInterfaceManager->UnregisterInterface(p.tag);
    }
  }
  s_bRegistered = false;
  DetachShell(kRole.shortName);
  return 1;
}
