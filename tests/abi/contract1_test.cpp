// The module of the first released contract (TstContract1, built against
// the frozen headers of tests/abi/contract-1 alone) inside today's shell: it
// calls every operation of the shell's services by its slot and reads the
// records they hand out at the frozen offsets, and every one of its checks
// must hold. A change that reorders, inserts or resizes anything a module
// of contract 1 sees makes some of them fail.
//
// While the core is up the glue puts every allocation into the core's heap,
// which its stop destroys: what the module reports is kept in fixed
// storage and checked once the core is down.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/debug_system.h"
#include "files/catalog_builder.h"
#include "glue/module_variables.h"
#include "interfaces/dll_library_manager.h"
#include "interfaces/game_modules.h"
#include "interfaces/int_interface_manager.h"
#include "modules/test/contract1/contract1_checks.h"
#include "platform/system_folders.h"
#include "shell/application_shell.h"
#include "shell/core_startup.h"
#include "tests/startup_configuration/sandbox.h"
#include "tests/support/temp_folder.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace kvstart {
namespace {

// The folder of the test modules.
std::u16string TestModules() {
#ifdef KESTROVA_TEST_MODULES_DIR
  return U16(KESTROVA_TEST_MODULES_DIR);
#else
  char16_t program[260];
  char16_t folder[260];
  char16_t modules[260];
  SysProgramFileName(program, 260);
  GetDirectory(program, folder, 260);
  MakePath(folder, u"..\\test_modules", modules, 260);
  return modules;
#endif
}

// What the module reports, in fixed storage.
class Report final : public tstIContractReportClass {
 public:
  void Check(const char16_t* what, int32_t passed) override {
    ++checks;
    if (passed != 0) return;
    if (failures < kKept) CopyString(failed[failures], what, kText);
    ++failures;
  }
  void Value(const char16_t* what, const char16_t* text) override {
    if (values >= kKept) return;
    CopyString(names[values], what, kText);
    CopyString(texts[values], text, 260);
    ++values;
  }
  std::string ValueOf(const char16_t* what) const {
    for (int32_t i = 0; i < values; ++i)
      if (EqualStrings(names[i], what, 1) != 0) return Narrow(texts[i]);
    return "(not reported)";
  }
  std::vector<std::string> ValuesOf(const char16_t* what) const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < values; ++i)
      if (EqualStrings(names[i], what, 1) != 0) out.push_back(Narrow(texts[i]));
    return out;
  }
  std::vector<std::string> Failed() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < failures && i < kKept; ++i) out.push_back(Narrow(failed[i]));
    return out;
  }

  static constexpr int32_t kKept = 96;
  static constexpr int32_t kText = 96;
  int32_t checks = 0;
  int32_t failures = 0;
  char16_t failed[kKept][kText] = {};
  int32_t values = 0;
  char16_t names[kKept][kText] = {};
  char16_t texts[kKept][260] = {};
};

class ContractOne : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The POSIX window stand-in makes its process-wide state on first use:
    // made here, before the core, it outlives the core's heap.
    static ::TempFolder home;
    SetEnvironment("KESTROVA_HOME", home.Native().string());
    GetApplicationShellObject().InitApplicationShell();
  }
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.Native());
    SetEnvironment("KESTROVA_HOME", temp.Native("home").string());
    // The files the module's checks read (see contract1_checks.h).
    temp.Write(u"options.ini", "[Contract]\r\nCount = 42\r\nRatio = 2.5\r\nName = frozen\r\n[Second]\r\nFlag = TRUE\r\n");
    temp.Write(u"BuildVersion.ini", "[Build]\r\nNumber = 7\r\n");
    temp.Write(u"data.bin", "contract one data");
    temp.Write(u"pack\\one.txt", "first");
    temp.Write(u"pack\\two.txt", "second");
    fmgCatalogBuilderClass builder;
    builder.AddSourceFile((temp.Path(u"pack\\one.txt") + u",1").c_str());
    builder.AddSourceFile((temp.Path(u"pack\\two.txt") + u",1").c_str());
    ASSERT_NE(builder.SaveCatalog(temp.Path(u"pack.cat").c_str()), 0);
  }
  void TearDown() override { std::filesystem::current_path(previous); }

  ::TempFolder temp;
  std::filesystem::path previous;
};

TEST_F(ContractOne, EveryCheckOfTheFrozenModuleHoldsInTodaysShell) {
  const std::u16string modules = TestModules();
  const std::u16string folder = temp.Path();
  Report report;
  ASSERT_TRUE(InitializeCore());
  GetDebugObject().SetLogDirectory(folder.c_str());
  GetDebugObject().SetOutputLevel(4);
  g_pLibraryManager->SetLibraryDirectory(modules.c_str());
  const int32_t loaded = g_pLibraryManager->LoadModule(u"TstContract1");
  void* iface = nullptr;
  const int32_t found = loaded != 0 ? g_pInterfaceManager->GetInterface(kContractChecksTag, &iface) : 0;
  int32_t failed = -1;
  if (found != 0) failed = static_cast<tstIContractChecksClass*>(iface)->RunChecks(&report, folder.c_str());
  // The module's UnloadAllModules left it marked for the delayed unload,
  // which giving "TC1" back completes.
  const int32_t released = found != 0 ? g_pInterfaceManager->ReleaseInterface(kContractChecksTag, &iface) : 0;
  void* after = nullptr;
  const int32_t stillPublished = g_pInterfaceManager->GetInterface(kContractChecksTag, &after);
  const int32_t stillLoaded = g_pLibraryManager->UnloadModule(u"TstContract1");
  ShutdownCore();

  ASSERT_EQ(loaded, 1);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(report.Failed(), std::vector<std::string>{});
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(report.failures, 0);
  RecordProperty("checks", report.checks);
  // Every service, its operations and the records: well over a hundred.
  EXPECT_GT(report.checks, 150);
  EXPECT_EQ(report.ValueOf(u"program"), "test_abi");
  EXPECT_EQ(report.ValueOf(u"contract"), "1");
  EXPECT_EQ(released, 1);
  EXPECT_EQ(stillPublished, 0);
  EXPECT_EQ(stillLoaded, 0);

  const std::string log = temp.Read("debug.out");
  for (const char* line : {"contract 1: a line written through WriteMessage",
                           "contract 1: a line printed by the glue, 2 of two",
                           "Duplicate message callback! MsgID = 1217", "contract 1: ExitDLL"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nlog:\n" << log;
  }
  // The options file as the module's save left it (UTF-16LE).
  EXPECT_NE(temp.Read("options.ini").find(std::string("M\0i\0s\0s\0i\0n\0g\0=\0005\0", 18)), std::string::npos);
}

// A game interface of the module by its tag, called as the shell calls it:
// through today's headers.
template <class I>
class Held {
 public:
  explicit Held(const char16_t* tag) : m_pszTag(tag) {
    void* iface = nullptr;
    if (g_pInterfaceManager->GetInterface(tag, &iface) != 0) m_pIface = static_cast<I*>(iface);
  }
  ~Held() {
    void* iface = m_pIface;
    if (iface != nullptr) g_pInterfaceManager->ReleaseInterface(m_pszTag, &iface);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  I* operator->() const { return m_pIface; }
  explicit operator bool() const { return m_pIface != nullptr; }

 private:
  const char16_t* m_pszTag;
  I* m_pIface = nullptr;
};

// Results of the calls that give one, in fixed storage.
struct GameResults {
  int32_t published = 0;
  int32_t menuRun = 0, menuForce = 0, menuBuild = 0, flightRun = 0, flightBuild = 0;
  char16_t screen[32] = {};
};

void CallEveryGameOperation(GameResults& out) {
  if (Held<sndISoundManagerClass> snd(kSoundManagerTag); snd) {
    ++out.published;
    snd->SetDirectory(u"sound");
    snd->SetSoundVolume(7);
    snd->SetSecondaryVolume(-3);
  }
  if (Held<objIObjectManagerClass> obj(kObjectManagerTag); obj) {
    ++out.published;
    obj->Initialize(u"objects.ini");
    obj->Shutdown();
    obj->SetDirectories(u"start", u"user");
  }
  if (Held<terITerrainEngineClass> ter(kTerrainEngineTag); ter) {
    ++out.published;
    ter->Initialize();
    ter->Shutdown();
    ter->SetDirectories(u"tstart", u"tuser");
  }
  if (Held<ctlIControlMapClass> ctl(kControlMapTag); ctl) {
    ++out.published;
    ctl->SetDirectory(u"controls");
  }
  if (Held<mmgIMissionManagerClass> mmg(kMissionManagerTag); mmg) {
    ++out.published;
    mmg->Initialize(u"missions.ini");
    mmg->Shutdown();
    mmg->SetDirectories(u"mstart", u"muser");
    mmg->SetMissionsDirectory(u"missions");
    mmg->SetCampaignsDirectory(u"campaigns");
    mmg->SetNetworkLayer(u"Network");
    mmg->SetPilotDataDirectory(u"pilots");
    mmg->SetPilotListFile(u"pilots.lst");
    mmg->SetSharedDirectory(u"shared");
  }
  if (Held<mnuIMenuSystemClass> mnu(kMenuSystemTag); mnu) {
    ++out.published;
    mnu->SetDirectories(u"nstart", u"nuser");
    out.menuForce = 0;
    out.menuRun = mnu->Run(u"menu.ini", u"Main", &out.menuForce);
    out.menuBuild = mnu->CheckBuild(u"build date");
  }
  if (Held<fltIFlightEngineClass> flt(kFlightEngineTag); flt) {
    ++out.published;
    flt->SetDirectories(u"fstart", u"fuser");
    out.flightRun = flt->Run(u"flight.ini");
    flt->SetScreenShotDirectory(u"shots");
    out.flightBuild = flt->CheckBuild(u"flight date");
  }
  if (Held<msnIMissionScreensClass> msn(kMissionScreensTag); msn) {
    ++out.published;
    msn->GetNextScreen(out.screen, 32);
    msn->SetSpeechFiles(u"speech", u"data.cat", u"text.cat");
  }
  if (Held<inpIInputManagerClass> inp(kInputManagerTag); inp) {
    ++out.published;
    inp->SetActive(1);
  }
  if (Held<dspIDisplayManagerClass> dsp(kDisplayManagerTag); dsp) {
    ++out.published;
    dsp->SetActive(0);
  }
  if (Held<gfxIGraphicsEngineClass> gfx(kGraphicsEngineTag); gfx) {
    ++out.published;
    gfx->SetActive(2);
  }
  if (Held<netINetworkLayerClass> net(kNetworkLayerTag); net) {
    ++out.published;
    net->OnDeactivate();
  }
}

// The other way round: the game's interfaces as the module of contract 1
// implements them, called through today's headers as the shell calls
// them; each call must reach the operation of its name, with its arguments.
TEST_F(ContractOne, TodaysCallsOfTheGameInterfacesReachTheFrozenModulesOperations) {
  const std::u16string modules = TestModules();
  Report report;
  GameResults results;
  ASSERT_TRUE(InitializeCore());
  g_pLibraryManager->SetLibraryDirectory(modules.c_str());
  const int32_t loaded = g_pLibraryManager->LoadModule(u"TstContract1");
  void* iface = nullptr;
  const int32_t found = loaded != 0 ? g_pInterfaceManager->GetInterface(kContractChecksTag, &iface) : 0;
  if (found != 0) {
    auto* checks = static_cast<tstIContractChecksClass*>(iface);
    checks->ListenForCalls(&report);
    CallEveryGameOperation(results);
    checks->ListenForCalls(nullptr);
    g_pInterfaceManager->ReleaseInterface(kContractChecksTag, &iface);
  }
  const int32_t unloaded = g_pLibraryManager->UnloadModule(u"TstContract1");
  ShutdownCore();

  ASSERT_EQ(loaded, 1);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(unloaded, 1);
  EXPECT_EQ(results.published, 12);
  const std::vector<std::string> expected = {
      "SND SetDirectory sound", "SND SetSoundVolume 7", "SND SetSecondaryVolume -3",
      "OBJ Initialize objects.ini", "OBJ Shutdown", "OBJ SetDirectories start user",
      "TER Initialize", "TER Shutdown", "TER SetDirectories tstart tuser",
      "CTL SetDirectory controls",
      "MMG Initialize missions.ini", "MMG Shutdown", "MMG SetDirectories mstart muser",
      "MMG SetMissionsDirectory missions", "MMG SetCampaignsDirectory campaigns", "MMG SetNetworkLayer Network",
      "MMG SetPilotDataDirectory pilots", "MMG SetPilotListFile pilots.lst", "MMG SetSharedDirectory shared",
      "MNU SetDirectories nstart nuser", "MNU Run menu.ini Main 0", "MNU CheckBuild build date",
      "FLT SetDirectories fstart fuser", "FLT Run flight.ini", "FLT SetScreenShotDirectory shots",
      "FLT CheckBuild flight date",
      "MSN GetNextScreen 32", "MSN SetSpeechFiles speech data.cat text.cat",
      "INP SetActive 1", "DSP SetActive 0", "GFX SetActive 2", "NET OnDeactivate"};
  EXPECT_EQ(report.ValuesOf(u"call"), expected);
  EXPECT_EQ(results.menuRun, 11);
  EXPECT_EQ(results.menuForce, 1);
  EXPECT_EQ(results.menuBuild, 12);
  EXPECT_EQ(results.flightRun, 21);
  EXPECT_EQ(results.flightBuild, 22);
  EXPECT_EQ(Narrow(results.screen), "NextScreen");
}

}  // namespace
}  // namespace kvstart
