// The staged program, run as a child process with the recording modules:
// what it loads and unloads, in which order, what it calls on the modules,
// which catalogs it opens and closes, how it ends, and its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/catalog_builder.h"
#include "platform/process.h"
#include "platform/program_file.h"
#include "platform/window.h"
#include "tests/program/e2e_sandbox.h"
#include "tests/support/demo_module_order.h"

using e2e::LoadEvents;
using e2e::MakeCatalog;
using e2e::Plain;
using ProgramSandbox = e2e::E2ESandbox;

namespace {

using demo_order::Concat;
using demo_order::kFlightLoads;
using demo_order::kFlightUnloads;
using demo_order::kMenuLoads;
using demo_order::kMenuUnloads;
using demo_order::kShutdownUnloads;
using demo_order::kStartupLoads;
using demo_order::Strings;
using demo_order::Suffixed;

Strings MenuPhase() {
  return Concat({Suffixed(kMenuLoads, "InitDLL"), Suffixed(kMenuUnloads, "ExitDLL")});
}
Strings FlightPhase() {
  return Concat({Suffixed(kFlightLoads, "InitDLL"), Suffixed(kFlightUnloads, "ExitDLL")});
}

// "<Module> <TAG> <Operation>" of every call on a module interface, the
// arguments taken off; activation calls left out (the platform may send
// activation messages of its own at any time).
Strings Calls(const Strings& records) {
  Strings out;
  for (const std::string& r : records) {
    const std::string plain = Plain(r);
    if (e2e::EndsWith(plain, " InitDLL") || e2e::EndsWith(plain, " ExitDLL")) continue;
    if (plain.find(" SetActive ") != std::string::npos) continue;
    if (plain.find(" OnDeactivate") != std::string::npos) continue;
    if (plain.find(" Run ") != std::string::npos && plain.find(" MNU ") == std::string::npos &&
        plain.find(" FLT ") == std::string::npos) {
      continue;  // "Run waiting" and its kin
    }
    // Module, tag and operation: the first three words.
    size_t end = 0;
    for (int words = 0; words < 3 && end != std::string::npos; ++words) {
      end = plain.find(' ', end == 0 ? 0 : end + 1);
    }
    out.push_back(end == std::string::npos ? plain : plain.substr(0, end));
  }
  return out;
}

// The one record that begins with prefix; "" when there is none or more.
std::string Only(const Strings& records, const std::string& prefix) {
  std::string found;
  int count = 0;
  for (const std::string& r : records) {
    if (r.rfind(prefix, 0) == 0) {
      found = r;
      ++count;
    }
  }
  return count == 1 ? found : std::string();
}

Strings All(const Strings& records, const std::string& prefix) {
  Strings out;
  for (const std::string& r : records) {
    if (r.rfind(prefix, 0) == 0) out.push_back(r);
  }
  return out;
}

// The program file of the product in the start directory, which makes the
// build record choose the numbered catalogs.
void PlaceProductFile(const ProgramSandbox& box) {
  std::string name = "Kestrova";
  const std::string extension = WideToUtf8(ProgramFileExtension());
  if (!extension.empty()) name += "." + extension;
  std::ofstream(box.Start() / name, std::ios::binary) << "stand-in";
}

// The file names of "Unable to open catalog file %s!", in order.
Strings MissingCatalogs(const ProgramSandbox& box) {
  Strings out;
  const std::string head = "Unable to open catalog file ";
  for (const e2e::LogLine& line : box.Log()) {
    if (line.text.rfind(head, 0) != 0) continue;
    std::string path = line.text.substr(head.size());
    if (!path.empty() && path.back() == '!') path.pop_back();
    out.push_back(path.substr(path.find_last_of('\\') + 1));
  }
  return out;
}

// Index of the first record that begins with prefix; -1 when none.
int32_t IndexOf(const Strings& records, const std::string& prefix) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].rfind(prefix, 0) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

// Start-up, a menu, a flight, the next screen from "MSN", a second menu that
// ends the run: every module loaded and unloaded in its order, every call on
// the modules in its order with what the configuration says, the volumes of
// the options file, and the menu catalogs closed after each menu phase and
// opened again for the next.
TEST(Program, FullRunLoadsCallsAndUnloadsInOrder) {
  ProgramSandbox box;
  box.Module("MissionManager", "NextScreen", "DebriefScreen");
  box.Module("MenuSystem", "QuitOnScreen", "DebriefScreen");
  const std::string probes = "MenuDataProbe.txt,MenuTextProbe.txt,FlightDataProbe.txt";
  for (const char* m : {"MenuSystem", "FlightEngine", "InputManager"}) box.Module(m, "Probes", probes);
  box.Option("SoundOptions", "SoundVolume", "70");
  box.Option("SoundOptions", "MusicVolume", "40");
  box.Option("SoundOptions", "SpeechVolume", "55");
  MakeCatalog(box.Start() / "Menu" / "MenuData.cat", {"MenuDataProbe.txt"});
  MakeCatalog(box.Start() / "Menu" / "MenuText.cat", {"MenuTextProbe.txt"});
  MakeCatalog(box.Start() / "Flight" / "FlightData.cat", {"FlightDataProbe.txt"});
  box.Module("ViewManager", "Probes", "ObjectData.txt,MissionData.txt,MissionText.txt");

  const ProgramSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
  const Strings records = box.Records();

  EXPECT_EQ(LoadEvents(records),
            Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(), FlightPhase(), MenuPhase(),
                    Suffixed(kShutdownUnloads, "ExitDLL")}));

  const Strings menu = {"SoundManager SND SetSoundVolume", "SoundManager SND SetSecondaryVolume",
                        "MenuSystem MNU CheckBuild", "MenuSystem MNU SetDirectories",
                        "MenuSystem MNU Run"};
  EXPECT_EQ(Calls(records),
            Concat({{"SoundManager SND SetDirectory", "ObjectManager OBJ SetDirectories",
                     "TerrainEngine TER SetDirectories", "ControlMap CTL SetDirectory",
                     "ObjectManager OBJ Initialize", "TerrainEngine TER Initialize",
                     "MissionManager MMG SetDirectories", "MissionManager MMG SetMissionsDirectory",
                     "MissionManager MMG SetCampaignsDirectory",
                     "MissionManager MMG SetPilotDataDirectory",
                     "MissionManager MMG SetSharedDirectory", "MissionManager MMG SetNetworkLayer",
                     "MissionManager MMG Initialize", "MissionManager MMG SetPilotListFile"},
                    menu,
                    {"MissionManager MSN SetSpeechFiles", "SoundManager SND SetSoundVolume",
                     "SoundManager SND SetSecondaryVolume", "FlightEngine FLT SetScreenShotDirectory",
                     "FlightEngine FLT CheckBuild", "FlightEngine FLT SetDirectories",
                     "FlightEngine FLT Run", "MissionManager MSN GetNextScreen"},
                    menu,
                    {"MissionManager MMG Shutdown", "TerrainEngine TER Shutdown",
                     "ObjectManager OBJ Shutdown"}}));

  // What the calls carried.
  const std::string game = e2e::Internal(box.Game());
  EXPECT_EQ(Only(records, "SoundManager SND SetDirectory"),
            "SoundManager SND SetDirectory [" + game + "\\Sounds]");
  EXPECT_EQ(Only(records, "ControlMap CTL SetDirectory"),
            "ControlMap CTL SetDirectory [" + game + "\\Controls]");
  EXPECT_EQ(Only(records, "MissionManager MMG SetNetworkLayer"), "MissionManager MMG SetNetworkLayer []");
  EXPECT_EQ(Plain(Only(records, "FlightEngine FLT SetScreenShotDirectory")),
            "FlightEngine FLT SetScreenShotDirectory [" + game + "\\ScreenShots]");
  EXPECT_EQ(All(records, "SoundManager SND SetSoundVolume"),
            Strings(3, "SoundManager SND SetSoundVolume 70"));
  EXPECT_EQ(All(records, "SoundManager SND SetSecondaryVolume"),
            (Strings{"SoundManager SND SetSecondaryVolume 40", "SoundManager SND SetSecondaryVolume 55",
                     "SoundManager SND SetSecondaryVolume 40"}));
  EXPECT_EQ(Only(records, "MissionManager MSN GetNextScreen"),
            "MissionManager MSN GetNextScreen [MainScreen] 260");
  const Strings runs = All(records, "MenuSystem MNU Run");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(Plain(runs[0]).find("[MainScreen] 0"), std::string::npos) << runs[0];
  EXPECT_NE(Plain(runs[1]).find("[DebriefScreen] 0"), std::string::npos) << runs[1];
  const Strings menuChecks = All(records, "MenuSystem MNU CheckBuild");
  const std::string flightCheck = Only(records, "FlightEngine FLT CheckBuild");
  ASSERT_EQ(menuChecks.size(), 2u);
  EXPECT_GT(Plain(menuChecks[0]).size(), std::string("MenuSystem MNU CheckBuild []").size());
  EXPECT_EQ(Plain(menuChecks[0]).substr(std::string("MenuSystem MNU").size()),
            Plain(flightCheck).substr(std::string("FlightEngine FLT").size()));

  // The menu catalogs: open for each menu phase, closed during the flight
  // and after the last menu.
  const std::string menuOpen = "{MenuDataProbe.txt=1 MenuTextProbe.txt=1 FlightDataProbe.txt=0}";
  const std::string flightOpen = "{MenuDataProbe.txt=0 MenuTextProbe.txt=0 FlightDataProbe.txt=1}";
  const std::string noneOpen = "{MenuDataProbe.txt=0 MenuTextProbe.txt=0 FlightDataProbe.txt=0}";
  Strings menuInits;
  for (const std::string& r : All(records, "MenuSystem InitDLL")) menuInits.push_back(e2e::Probes(r));
  EXPECT_EQ(menuInits, Strings(2, menuOpen));
  EXPECT_EQ(e2e::Probes(Only(records, "FlightEngine FLT Run")), flightOpen);
  EXPECT_EQ(e2e::Probes(Only(records, "InputManager ExitDLL")), noneOpen);

  // Catalog count 0: the configured names, extension included, are open
  // during the flight.
  EXPECT_EQ(e2e::Probes(Only(records, "ViewManager InitDLL")),
            "{ObjectData.txt=1 MissionData.txt=1 MissionText.txt=1}");
  EXPECT_EQ(MissingCatalogs(box), Strings{});
}

// A module that cannot be loaded, or that loads but does not register the
// interface the shell uses from it: its text with the file name, nothing
// loaded after it, and what did load unloaded again in order.
struct LoadFailureCase {
  const char* name;
  const char* section;  // where the failure is configured
  const char* key;
  const char* value;
  bool inModuleSettings;  // E2E.ini rather than the shell settings
  bool flight;            // the menu goes on to a flight
  Strings texts;          // the errors reported, in order
  Strings loadEvents;
};

class ProgramLoadFailure : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(ProgramLoadFailure, ReportsAndUnloadsWhatLoaded) {
  const LoadFailureCase& c = GetParam();
  ProgramSandbox box;
  if (c.inModuleSettings) box.Module(c.section, c.key, c.value);
  else box.Setting(c.section, c.key, c.value);
  if (!c.flight) box.Module("MenuSystem", "RunResult", "1");

  ::testing::internal::CaptureStderr();
  const ProgramSandbox::Result run = box.Run();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(run.ended);
  // Windows: the window was created; POSIX: the start failed, and says why.
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_START_FAILED);
  if (KESTROVA_E2E_EXIT_RAN == 0) {
    EXPECT_EQ(said, "Kestrova: " + c.texts.back() + "\n");
  }

  int32_t at = -1;
  for (const std::string& text : c.texts) {
    const int32_t found = box.Find(text, at + 1);
    ASSERT_GT(found, at) << "missing or out of order: " << text;
    EXPECT_EQ(box.Log()[found].kind, "error");
    at = found;
  }
  EXPECT_EQ(LoadEvents(box.Records()), c.loadEvents);
  // Nothing is loaded after the failure.
  for (size_t i = static_cast<size_t>(at) + 1; i < box.Log().size(); ++i) {
    EXPECT_FALSE(e2e::EndsWith(box.Log()[i].text, " InitDLL")) << box.Log()[i].text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramLoadFailure,
    ::testing::Values(
        LoadFailureCase{"GraphicsEngineFileMissing", "System", "GraphicsEngineDLL", "Missing", false,
                        false, {"Unable to load GraphicsEngine DLL Missing!"},
                        Concat({Suffixed({"InputManager", "SoundManager", "TextManager", "ControlMap",
                                          "ObjectManager"}, "InitDLL"),
                                Suffixed({"ObjectManager", "ControlMap", "TextManager", "SoundManager",
                                          "InputManager"}, "ExitDLL")})},
        LoadFailureCase{"SoundManagerWithoutItsInterface", "SoundManager", "Register", "FALSE", true,
                        false,
                        {"SoundManager DLL SoundManager does not register the interface SND!",
                         "Unable to load SoundManager DLL SoundManager!"},
                        {"InputManager InitDLL", "SoundManager InitDLL", "SoundManager ExitDLL",
                         "InputManager ExitDLL"}},
        LoadFailureCase{"MenuSystemWithoutItsInterface", "MenuSystem", "Register", "FALSE", true, false,
                        {"MenuSystem DLL MenuSystem does not register the interface MNU!",
                         "Unable to load MenuSystem DLL MenuSystem!"},
                        Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                                Suffixed(kShutdownUnloads, "ExitDLL")})},
        LoadFailureCase{"FlightEngineFileMissing", "System", "FlightEngineDLL", "Missing", false, true,
                        {"Unable to load FlightEngine DLL Missing!"},
                        Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                                Suffixed({"ParticleSystem", "EnvironmentSystem", "WorldManager",
                                          "ViewManager", "MessageSystem", "SpeechSystem", "Fader"},
                                         "InitDLL"),
                                Suffixed({"Fader", "SpeechSystem", "MessageSystem", "ViewManager",
                                          "WorldManager", "EnvironmentSystem", "ParticleSystem"},
                                         "ExitDLL"),
                                Suffixed(kShutdownUnloads, "ExitDLL")})}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

// With the product's program file in the start directory the build record
// sets the catalog counts to 4 and 1: the numbered object catalogs 004 to 001
// and 00C, then the numbered mission pair, opened in this order at their
// places in the start, and closed again where the modules end.
TEST(Program, NumberedCatalogsOpenAndCloseInOrder) {
  {
    // None of them exists: the file manager names each in the order opened
    // (the run goes on without them).
    ProgramSandbox box;
    PlaceProductFile(box);
    box.Module("MenuSystem", "RunResult", "1");
    const ProgramSandbox::Result run = box.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(MissingCatalogs(box),
              (Strings{"ObjectData004.CAT", "ObjectData003.CAT", "ObjectData002.CAT",
                       "ObjectData001.CAT", "ObjectData00C.CAT", "MissionData001.CAT",
                       "MissionText001.CAT"}));
    // The object catalogs come between the set-up of the modules and their
    // initialisation; the mission catalogs after the MissionManager loaded
    // and before its first call.
    const int32_t firstObject = box.Find("Unable to open catalog file " +
                                         e2e::Internal(box.Start()) + "\\Objects\\ObjectData004.CAT!");
    const int32_t firstMission = box.Find("Unable to open catalog file " +
                                          e2e::Internal(box.Start()) + "\\Flight\\MissionData001.CAT!");
    ASSERT_GE(firstObject, 0);
    ASSERT_GE(firstMission, 0);
    EXPECT_LT(box.Find("e2e: ControlMap CTL SetDirectory [" + e2e::Internal(box.Game()) + "\\Controls]"),
              firstObject);
    EXPECT_GT(box.Find("e2e: ObjectManager OBJ Initialize [" + e2e::Internal(box.Game()) +
                       "\\Objects\\ObjectList.ini]"),
              firstObject);
    EXPECT_LT(box.Find("e2e: MissionManager InitDLL"), firstMission);
    EXPECT_GT(box.Find("e2e: MissionManager MMG SetDirectories [" + e2e::Internal(box.Start()) +
                       "\\Flight] [" + e2e::Internal(box.Game()) + "\\Flight]"),
              firstMission);
  }
  {
    // All of them exist: which are open when the modules are set up and
    // when they end.
    ProgramSandbox box;
    PlaceProductFile(box);
    box.Module("MenuSystem", "RunResult", "1");
    Strings members;
    for (const char* n : {"ObjectData004", "ObjectData003", "ObjectData002", "ObjectData001",
                          "ObjectData00C"}) {
      MakeCatalog(box.Start() / "Objects" / (std::string(n) + ".CAT"), {std::string(n) + ".txt"});
      members.push_back(std::string(n) + ".txt");
    }
    for (const char* n : {"MissionData001", "MissionText001"}) {
      MakeCatalog(box.Start() / "Flight" / (std::string(n) + ".CAT"), {std::string(n) + ".txt"});
      members.push_back(std::string(n) + ".txt");
    }
    std::string probes;
    for (const std::string& m : members) probes += (probes.empty() ? "" : ",") + m;
    for (const char* m : {"ObjectManager", "MissionManager", "TerrainEngine"}) box.Module(m, "Probes", probes);
    const ProgramSandbox::Result run = box.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(MissingCatalogs(box), Strings{});

    const auto state = [&](const char* objects, const char* missions) {
      std::string out = "{";
      for (size_t i = 0; i < members.size(); ++i) {
        out += (i ? " " : "") + members[i] + "=" + (i < 5 ? objects : missions);
      }
      return out + "}";
    };
    const Strings records = box.Records();
    EXPECT_EQ(e2e::Probes(Only(records, "ObjectManager OBJ Initialize")), state("1", "0"));
    EXPECT_EQ(e2e::Probes(Only(records, "MissionManager MMG SetDirectories")), state("1", "1"));
    EXPECT_EQ(e2e::Probes(Only(records, "MissionManager MMG Shutdown")), state("1", "0"));
    EXPECT_EQ(e2e::Probes(Only(records, "ObjectManager OBJ Shutdown")), state("1", "0"));
    EXPECT_EQ(e2e::Probes(Only(records, "TerrainEngine ExitDLL")), state("0", "0"));
  }
}

// The motion exporter named by the options file: loaded after the
// TerrainEngine, before the MissionManager, and unloaded first at the end;
// one that cannot be loaded is ignored and never unloaded.
TEST(Program, MotionExporter) {
  struct Case {
    const char* exporter;
    Strings loadEvents;
  };
  const Strings beforeMissions(kStartupLoads.begin(), kStartupLoads.end() - 1);
  const Case cases[] = {
      {"NetworkLayer", Concat({Suffixed(beforeMissions, "InitDLL"), {"NetworkLayer InitDLL"},
                               {"MissionManager InitDLL"}, MenuPhase(), {"NetworkLayer ExitDLL"},
                               Suffixed(kShutdownUnloads, "ExitDLL")})},
      {"Missing", Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                          Suffixed(kShutdownUnloads, "ExitDLL")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exporter);
    ProgramSandbox box;
    box.Option("MotionExporter", "ExporterDLL", c.exporter);
    box.Module("MenuSystem", "RunResult", "1");
    const ProgramSandbox::Result run = box.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
    EXPECT_EQ(LoadEvents(box.Records()), c.loadEvents);
    for (const e2e::LogLine& line : box.Log()) {
      EXPECT_EQ(line.text.find("unable to free DLL library"), std::string::npos) << line.text;
    }
  }
}

// A main module that refuses the build date: its phase's modules are loaded
// and unloaded again, without SetDirectories or Run, and the run ends.
TEST(Program, RefusedBuildEndsTheRun) {
  struct Case {
    const char* module;
    Strings loadEvents;
    Strings calls;
  };
  const Case cases[] = {
      {"MenuSystem", Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                             Suffixed(kShutdownUnloads, "ExitDLL")}),
       {"MenuSystem MNU CheckBuild"}},
      {"FlightEngine", Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(), FlightPhase(),
                               Suffixed(kShutdownUnloads, "ExitDLL")}),
       {"MenuSystem MNU CheckBuild", "MenuSystem MNU SetDirectories", "MenuSystem MNU Run",
        "FlightEngine FLT CheckBuild"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ProgramSandbox box;
    box.Module(c.module, "CheckBuild", "1");
    const ProgramSandbox::Result run = box.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
    const Strings records = box.Records();
    EXPECT_EQ(LoadEvents(records), c.loadEvents);
    Strings phaseCalls;
    for (const std::string& call : Calls(records)) {
      if (call.find(" MNU ") != std::string::npos || call.find(" FLT ") != std::string::npos) {
        if (call.find("SetScreenShotDirectory") == std::string::npos) phaseCalls.push_back(call);
      }
    }
    EXPECT_EQ(phaseCalls, c.calls);
  }
}

// The window closed while the menu runs: the menu's Run sees the quit in its
// own message pumping and returns 0, and the run ends after that phase with
// no flight; everything is unloaded and the program exits normally.
TEST(Program, WindowClosedDuringTheMenuEndsTheRun) {
  ProgramSandbox box;
  box.Module("MenuSystem", "RunAction", "WaitForQuit");
  const ProgramSandbox::Result run = box.Run({}, [](platformProcess* process, sandbox::ProgramSandbox& b) {
    ASSERT_TRUE(b.WaitFor("e2e: MenuSystem Run waiting", 60000));
    EXPECT_EQ(ProcRequestClose(process), 1);
  });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
  const Strings records = box.Records();
  EXPECT_NE(IndexOf(records, "MenuSystem Run quit seen"), -1);
  EXPECT_EQ(LoadEvents(records), Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                                         Suffixed(kShutdownUnloads, "ExitDLL")}));
}

// Activation: once the start-up modules are up the run announces activation
// 1 to "INP" and "GFX" (the display module is not loaded yet, the network
// module never hears of activation). Where another process can post to the
// window, activation 2 (a click, with other bits in wParam's high word), 0
// and 1 sent while the menu runs reach "INP", "DSP" and "GFX" unchanged,
// and only 0 reaches "NET".
TEST(Program, ActivationReachesTheModules) {
  ProgramSandbox box;
  box.Setting("System", "NetworkLayerDLL", "NetworkLayer");
  box.Module("MenuSystem", "RunAction", "WaitForQuit");
  const bool inject = ProcCanPostWindowMessages() != 0;
  const ProgramSandbox::Result run = box.Run({}, [&](platformProcess* process, sandbox::ProgramSandbox& b) {
    ASSERT_TRUE(b.WaitFor("e2e: MenuSystem Run waiting", 60000));
    if (inject) {
      const char16_t* cls = u"hvWindowClass";
      EXPECT_EQ(ProcPostWindowMessage(process, cls, kWmActivate, 0x00010002u, 0), 1);
      EXPECT_EQ(ProcPostWindowMessage(process, cls, kWmActivate, kWaInactive, 0), 1);
      EXPECT_EQ(ProcPostWindowMessage(process, cls, kWmActivateApp, 1, 0), 1);
      EXPECT_EQ(ProcPostWindowMessage(process, cls, kWmClose, 0, 0), 1);
    } else {
      EXPECT_EQ(ProcRequestClose(process), 1);
    }
  });
  ASSERT_TRUE(run.ended);
  const Strings records = box.Records();
  const auto activations = [&](int32_t from, int32_t to) {
    Strings out;
    for (int32_t i = from; i >= 0 && i < to && i < static_cast<int32_t>(records.size()); ++i) {
      const std::string plain = Plain(records[i]);
      if (plain.find(" SetActive ") != std::string::npos || plain.find(" OnDeactivate") != std::string::npos) {
        out.push_back(plain);
      }
    }
    return out;
  };

  const int32_t started = IndexOf(records, "MissionManager MMG SetPilotListFile");
  const int32_t menu = IndexOf(records, "DisplayManager InitDLL");
  ASSERT_GE(started, 0);
  const Strings first = activations(started, menu);
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(Strings(first.begin(), first.begin() + 2),
            (Strings{"InputManager INP SetActive 1", "GraphicsEngine GFX SetActive 1"}));
  EXPECT_EQ(std::count(first.begin(), first.end(), "NetworkLayer NET OnDeactivate"), 0);

  if (!inject) {
    GTEST_SKIP() << "no other process can post to this platform's windows; the window "
                    "procedure's activation table is tested in-process (test_main_window)";
  }
  const int32_t waiting = IndexOf(records, "MenuSystem Run waiting");
  const int32_t quit = IndexOf(records, "MenuSystem Run quit seen");
  ASSERT_GE(waiting, 0);
  ASSERT_GT(quit, waiting);
  const Strings during = activations(waiting, quit);
  // Each notice is one unbroken run of calls; the platform may add notices
  // of its own around the injected ones.
  const auto contains = [&](const Strings& run) {
    return std::search(during.begin(), during.end(), run.begin(), run.end()) != during.end();
  };
  const Strings two = {"InputManager INP SetActive 2", "DisplayManager DSP SetActive 2",
                       "GraphicsEngine GFX SetActive 2"};
  EXPECT_TRUE(contains(two));
  EXPECT_FALSE(contains(Concat({two, {"NetworkLayer NET OnDeactivate"}})));
  EXPECT_TRUE(contains({"InputManager INP SetActive 0", "DisplayManager DSP SetActive 0",
                        "GraphicsEngine GFX SetActive 0", "NetworkLayer NET OnDeactivate"}));
  const Strings one = {"InputManager INP SetActive 1", "DisplayManager DSP SetActive 1",
                       "GraphicsEngine GFX SetActive 1"};
  EXPECT_TRUE(contains(one));
  EXPECT_FALSE(contains(Concat({one, {"NetworkLayer NET OnDeactivate"}})));
}

// Once the closing flag is set the window procedure hands every message to
// the default processing: the messages that the window's destruction
// brings (deactivation, lost focus) reach no module, although the network
// module, which the MissionManager kept loaded, is still registered; it is
// freed by the core shutdown.
TEST(Program, MessagesAfterTheClosingFlagReachNoModule) {
  ProgramSandbox box;
  box.Setting("System", "NetworkLayerDLL", "NetworkLayer");
  box.Module("MissionManager", "KeepNetwork", "TRUE");
  box.Module("MenuSystem", "RunResult", "1");
  const ProgramSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
  const int32_t lastModule = box.Find("e2e: InputManager ExitDLL");
  ASSERT_GE(lastModule, 0);
  Strings after;
  for (size_t i = static_cast<size_t>(lastModule) + 1; i < box.Log().size(); ++i) {
    const std::string& text = box.Log()[i].text;
    if (text.rfind(e2e::kRecordPrefix, 0) == 0 || text.rfind("processing ", 0) == 0) after.push_back(text);
  }
  EXPECT_EQ(after, Strings{"e2e: NetworkLayer ExitDLL"});
  EXPECT_GT(box.Find("Freeing DLL library NetworkLayer.", lastModule), lastModule);
}

// A window that cannot be created (the tests' own build of the program,
// which refuses it): the run is skipped (nothing is loaded, no options file
// written) and the program exits with the failure code.
TEST(Program, NoWindowGivesTheFailureExitCode) {
  ProgramSandbox box;
  box.Program(KESTROVA_E2E_PROGRAM_REFUSING_WINDOW);
  const ProgramSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_FAILED);
  EXPECT_TRUE(box.Records().empty());
  EXPECT_FALSE(std::filesystem::exists(box.Game() / "Options.ini"));
}

// The program a player runs has no switch that refuses its window.
TEST(Program, TheShippedProgramIgnoresTheOldWindowSwitch) {
  ProgramSandbox box;
  box.Environment("KESTROVA_TEST_NO_WINDOW=1");
  box.Module("MenuSystem", "RunResult", "1");
  const ProgramSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
  EXPECT_FALSE(box.Records().empty());
}

// A mod folder with a blank and a hyphen, given as the player types it
// (POSIX: one argument with slashes, as the shell hands it over): the game
// uses that folder, not one cut at the hyphen or taken as relative.
TEST(Program, AModFolderWithABlankAndAHyphen) {
  ProgramSandbox box;
  box.Module("MenuSystem", "RunResult", "1");
  const std::filesystem::path mod = box.Game().parent_path() / "My-Mods 2";
  const ProgramSandbox::Result run = box.Run({"-mods:" + mod.string()});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
  EXPECT_GE(box.Find("e2e: ControlMap CTL SetDirectory [" + e2e::Internal(mod) + "\\Controls]"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(mod / "ScreenShots"));
  EXPECT_FALSE(std::filesystem::exists(box.Start() / "My"));
}

// Roots the system cannot give (KESTROVA_HOME names a file, so no folder can
// be made in it): the local and common game folders are anchored at the
// start directory, so the net cache and the build record are where the
// next start looks, not below the user folder that became current.
TEST(Program, FoldersWithoutRootsAreAnchoredAtTheStartDirectory) {
  if (KESTROVA_E2E_EXIT_RAN != 0) GTEST_SKIP() << "the Windows shell folders cannot be taken away";
  ProgramSandbox box;
  box.Module("MenuSystem", "RunResult", "1");
  std::filesystem::remove_all(box.Home());
  std::ofstream(box.Home()) << "not a folder";
  const ProgramSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
  // BaseDirectory is the sandbox's own name, the program's folders below it.
  std::filesystem::path anchored;
  for (const auto& entry : std::filesystem::directory_iterator(box.Start())) {
    if (entry.is_directory() && entry.path().filename().string().rfind("KestrovaE2E-", 0) == 0) anchored = entry.path();
  }
  ASSERT_FALSE(anchored.empty()) << "no game folders in the start directory";
  EXPECT_TRUE(std::filesystem::is_directory(anchored / "Kestrova" / "NetCache"));
  EXPECT_TRUE(std::filesystem::is_regular_file(anchored / "Kestrova" / "BuildVersion.ini"));
  EXPECT_GE(box.Find("The local data folder could not be determined; the game folders under it are in " +
                     e2e::Internal(box.Start()) + "."),
            0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(box.Game())) {
    EXPECT_NE(entry.path().filename(), "NetCache") << entry.path();
    EXPECT_NE(entry.path().filename(), "BuildVersion.ini") << entry.path();
  }
}

// Ctrl+C or SIGTERM while the run shuts down: the requests are taken as
// close requests of a run that is already closing, never as the end of the
// process. The shutdown finishes: every module is unloaded, the log closes
// and the exit code is that of a run. The first case raises two signals
// while the window still exists (the start-up modules unloading), the
// second one after the window is gone (the network module, kept loaded
// until the core shutdown frees it).
TEST(Program, TerminationSignalsDuringTheShutdownLetItFinish) {
  if (!KESTROVA_E2E_TERMINATION_SIGNALS) GTEST_SKIP() << "this program takes no termination signals";
  struct Case {
    const char* module;
    const char* signals;
    const char* lastRecord;
  };
  const Case cases[] = {
      {"MissionManager", "2", "NetworkLayer ExitDLL"},
      {"NetworkLayer", "1", "NetworkLayer ExitDLL raised 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ProgramSandbox box;
    box.Setting("System", "NetworkLayerDLL", "NetworkLayer");
    box.Module("MissionManager", "KeepNetwork", "TRUE");
    box.Module("MenuSystem", "RunResult", "1");
    box.Module(c.module, "ExitSignals", c.signals);
    const ProgramSandbox::Result run = box.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
    const Strings records = box.Records();
    EXPECT_NE(IndexOf(records, std::string(c.module) + " ExitDLL raised " + c.signals), -1);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), c.lastRecord);
    ASSERT_FALSE(box.Log().empty());
    EXPECT_EQ(box.Log().back().text, "Debug System deinitialized...");
  }
}

// Ctrl+C, SIGTERM, and SIGHUP from a terminal that was closed, while the
// menu runs: each is a close request, so the menu sees the quit, every
// module is unloaded in order, the log is complete and the exit code is
// that of a run.
TEST(Program, SignalsFromTheUserOrTheTerminalEndTheRunInOrder) {
  if (!KESTROVA_E2E_TERMINATION_SIGNALS) GTEST_SKIP() << "this program takes no termination signals";
  struct Case {
    const char* name;
    int32_t signal;
  };
  const Case cases[] = {
      {"SIGINT", kProcSignalInterrupt}, {"SIGTERM", kProcSignalTerminate}, {"SIGHUP", kProcSignalHangUp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramSandbox box;
    box.Module("MenuSystem", "RunAction", "WaitForQuit");
    const ProgramSandbox::Result run = box.Run({}, [&](platformProcess* process, sandbox::ProgramSandbox& b) {
      ASSERT_TRUE(b.WaitFor("e2e: MenuSystem Run waiting", 60000));
      EXPECT_EQ(ProcSendSignal(process, c.signal), 1);
    });
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
    const Strings records = box.Records();
    EXPECT_NE(IndexOf(records, "MenuSystem Run quit seen"), -1);
    EXPECT_EQ(LoadEvents(records), Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                                           Suffixed(kShutdownUnloads, "ExitDLL")}));
    ASSERT_FALSE(box.Log().empty());
    EXPECT_EQ(box.Log().back().text, "Debug System deinitialized...");
  }
}

// SIGINT and SIGTERM, one after the other as fast as they can be sent,
// from the middle of the menu until the process has ended: the first closes
// the window, the others come during the shutdown and after it, while the
// exit status is handed back. The run goes on (a sender that fast kept the
// program in its handler for good) and ends in order every time with its
// own status, never with a signal's (a handler put back before the end let
// one of them end the process).
TEST(Program, ASignalStormUntilTheEndKeepsTheRunsStatus) {
  if (!KESTROVA_E2E_TERMINATION_SIGNALS) GTEST_SKIP() << "this program takes no termination signals";
  constexpr int32_t kRounds = 8;
  int32_t sent = 0;
  for (int32_t round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ProgramSandbox box;
    box.Module("MenuSystem", "RunAction", "WaitForQuit");
    bool endedInTheStorm = false;
    const ProgramSandbox::Result run = box.Run({}, [&](platformProcess* process, sandbox::ProgramSandbox& b) {
      ASSERT_TRUE(b.WaitFor("e2e: MenuSystem Run waiting", 60000));
      // A run closes in milliseconds; one held up by the storm is given 20 s.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int32_t code = 0;
      for (int32_t i = 0; !endedInTheStorm && std::chrono::steady_clock::now() < until; ++i) {
        sent += ProcSendSignal(process, i % 2 == 0 ? kProcSignalInterrupt : kProcSignalTerminate);
        endedInTheStorm = ProcWait(process, 0, &code) != 0;
      }
    });
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(endedInTheStorm) << "the storm held the run up";
    EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
    EXPECT_EQ(LoadEvents(box.Records()), Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                                                 Suffixed(kShutdownUnloads, "ExitDLL")}));
    ASSERT_FALSE(box.Log().empty());
    EXPECT_EQ(box.Log().back().text, "Debug System deinitialized...");
  }
  EXPECT_GT(sent, 2 * kRounds) << "the signals came after the first one";
}

// The log echoed to standard error (KESTROVA_LOG_STDERR=1) into a reader
// that takes the first 100 bytes and closes its end, as `2>&1 | head -c
// 100` does: the echo starts as the log does, the writes after the close
// fail (on POSIX with SIGPIPE, which must not end the game), and the game
// goes on: it runs its menu, ends in order when closed and writes its whole
// log.
TEST(Program, AnEchoIntoAReaderThatClosesEarlyLetsTheGameGoOn) {
  ProgramSandbox box;
  box.Environment("KESTROVA_LOG_STDERR=1");
  box.ErrorIntoPipe();
  box.Module("MenuSystem", "RunAction", "WaitForQuit");
  std::string head;
  const ProgramSandbox::Result run = box.Run({}, [&](platformProcess* process, sandbox::ProgramSandbox& b) {
    char buffer[100];
    while (head.size() < sizeof buffer) {
      const int32_t got = ProcReadError(process, buffer, static_cast<int32_t>(sizeof buffer - head.size()));
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    ProcCloseError(process);
    int32_t code = 0;
    bool waiting = false;
    for (int32_t i = 0; i < 600 && !waiting && !ProcWait(process, 0, &code); ++i) {
      waiting = b.WaitFor("e2e: MenuSystem Run waiting", 100);
    }
    ASSERT_TRUE(waiting) << "the program ended or did not reach its menu";
    EXPECT_EQ(ProcRequestClose(process), 1);
  });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_E2E_EXIT_RAN);
  std::ifstream log(box.Start() / "debug.out", std::ios::binary);
  const std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(head.size(), 100u);
  EXPECT_EQ(head, logText.substr(0, 100));
  const Strings records = box.Records();
  EXPECT_NE(IndexOf(records, "MenuSystem Run quit seen"), -1);
  EXPECT_EQ(LoadEvents(records), Concat({Suffixed(kStartupLoads, "InitDLL"), MenuPhase(),
                                         Suffixed(kShutdownUnloads, "ExitDLL")}));
  ASSERT_FALSE(box.Log().empty());
  EXPECT_EQ(box.Log().back().text, "Debug System deinitialized...");
}
