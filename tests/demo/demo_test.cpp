// The staged demo game run as a player runs it: the program, its nineteen
// modules and the catalogs the build made, with the default settings (the
// sandbox's settings file sets only the debug level and where the player's
// folders go).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/demo_module_order.h"
#include "tests/support/demo_sandbox.h"
#include "platform/file.h"
#include "platform/path_resolve.h"
#include "platform/window.h"
#include "tests/support/xdotool.h"
#include "screenshot.h"

#ifndef KESTROVA_DEMO_EXIT_RAN
#error "KESTROVA_DEMO_EXIT_RAN must give the exit code of a run that went well"
#endif
#ifndef KESTROVA_DEMO_PAINTS
#error "KESTROVA_DEMO_PAINTS must say whether the platform's window can be painted"
#endif


namespace {

using demo_order::Concat;
using demo_order::Strings;
using demo_order::Suffixed;

const Strings kMenu = Concat({Suffixed(demo_order::kMenuLoads, "loaded"), Suffixed(demo_order::kMenuUnloads, "unloaded")});
const Strings kFlight =
    Concat({Suffixed(demo_order::kFlightLoads, "loaded"), Suffixed(demo_order::kFlightUnloads, "unloaded")});
const Strings kStartupLoads = Suffixed(demo_order::kStartupLoads, "loaded");
const Strings kShutdownUnloads = Suffixed(demo_order::kShutdownUnloads, "unloaded");

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool StartsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file's bytes, or its first limit bytes.
std::string ReadAll(const std::filesystem::path& path, size_t limit = std::string::npos) {
  std::ifstream in(path, std::ios::binary);
  if (limit == std::string::npos) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string out(limit, '\0');
  in.read(out.data(), static_cast<std::streamsize>(limit));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

// "<Module> loaded" and "<Module> unloaded", in order.
Strings Comings(const DemoSandbox& box) {
  Strings out;
  for (const std::string& t : box.ModuleTexts()) {
    if (EndsWith(t, " loaded") || EndsWith(t, " unloaded")) {
      if (t.find(' ') == t.rfind(' ')) out.push_back(t);  // "network layer X loaded" is no module's own
    }
  }
  return out;
}

// The lists of "<who>: catalogs open: ..." reports, in order.
Strings CatalogReports(const DemoSandbox& box, const std::string& who) {
  Strings out;
  const std::string head = who + ": catalogs open: ";
  for (const std::string& t : box.ModuleTexts()) {
    if (StartsWith(t, head)) out.push_back(t.substr(head.size()));
  }
  return out;
}

// Whether the texts appear in this order among the modules' lines (each
// given by its beginning).
::testing::AssertionResult InOrder(const DemoSandbox& box, const Strings& heads) {
  const Strings texts = box.ModuleTexts();
  size_t at = 0;
  for (const std::string& head : heads) {
    while (at < texts.size() && !StartsWith(texts[at], head)) ++at;
    if (at == texts.size()) return ::testing::AssertionFailure() << "missing or out of order: " << head;
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// The number that follows head in the one module line that begins with it;
// -1 when there is no such line.
int32_t Number(const DemoSandbox& box, const std::string& head) {
  for (const std::string& t : box.ModuleTexts()) {
    if (StartsWith(t, head)) return std::atoi(t.c_str() + head.size());
  }
  return -1;
}

const std::string kObjectCatalogs = "ObjectData004 ObjectData003 ObjectData002 ObjectData001 ObjectData00C";
const std::string kStartupCatalogs = kObjectCatalogs + " Terrains MissionData001 MissionText001";

}  // namespace

// The first start of the game and the next one. The first finds neither
// the options file nor the build record (both are written then) and every
// other file it opens; the second finds everything. Each runs start-up, the
// main and briefing screens of the menu, a flight of 300 frames, the
// debriefing screen that the MissionManager names after the flight, and
// ends well, with the modules loaded and unloaded in their order and the
// catalogs of each phase open while it runs.
TEST(DemoGame, DefaultRunsFindEveryFileAndEndWell) {
  DemoSandbox box;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const DemoSandbox::Result run = box.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);

    const Strings errors = box.Texts("error");
    if (start == 1) {
      ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
      EXPECT_EQ(errors[0], "File " + sandbox::Internal(box.Game()) + "\\Options.ini not found!");
      EXPECT_TRUE(StartsWith(errors[1], "File ") && EndsWith(errors[1], "\\BuildVersion.ini not found!"))
          << errors[1];
    } else {
      EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
    for (const sandbox::LogLine& line : box.Log()) {
      if (line.owner != "shell") {
        EXPECT_NE(line.kind, "warning") << line.owner << ": " << line.text;
      }
    }

    EXPECT_EQ(Comings(box), Concat({kStartupLoads, kMenu, kFlight, kMenu, kShutdownUnloads}));
    EXPECT_TRUE(InOrder(box, {"objects: 4 (SPAD13 r2, FokkerD7 r1, Camel r1, Nieuport17 r1)",
                              "terrain Verdun (Verdun sector)",
                              "missions: 2, first \"Dawn patrol over Verdun\"",
                              start == 1 ? "pilot list made for Snoopy" : "pilots: 1",
                              "build ",
                              "menu from MainScreen",
                              "showing MainScreen: \"Main menu\"",
                              "cue MenuTheme: MenuTheme.wav, 600 ms, 11025 Hz, 8 bits, 1 channel(s)",
                              "MainScreen: 200 frames in ",
                              "BriefingScreen: 180 frames in ",
                              "BriefingScreen: on to a flight",
                              "flight \"Dawn patrol over Verdun\" in a SPAD13, 300 frames of 16 ms",
                              "SPAD13 (SPAD S.XIII) takes off at ",
                              "radio: \"Flight leader, taking off.\" (Radio\\Takeoff.wav)",
                              "message: Wheels up",
                              "flight: 300 frames in ",
                              "mission DawnPatrol accomplished",
                              "next screen DebriefScreen (was MainScreen)",
                              "menu from DebriefScreen",
                              "DebriefScreen: 180 frames in ",
                              "DebriefScreen: the menu ends the game"}));

    // The catalogs each phase sees, in the order they were opened.
    const std::string menu = kStartupCatalogs + " MenuData MenuText";
    EXPECT_EQ(CatalogReports(box, "MenuSystem"), (Strings{menu, menu}));
    EXPECT_EQ(CatalogReports(box, "FlightEngine"),
              Strings{kStartupCatalogs + " FlightData FlightText Speech SpeechText"});
    EXPECT_EQ(CatalogReports(box, "MissionManager shutdown"), Strings{kObjectCatalogs + " Terrains"});

    // Painted where the window has pixels (Windows, and the Linux program
    // when it ran on SDL rather than headless), every frame drawn while the
    // application was active (other programs on the same display may take
    // the activation for a while).
    bool paints = KESTROVA_DEMO_PAINTS != 0;
    for (const sandbox::LogLine& line : box.Log()) {
      paints = paints || (line.owner == "shell" && StartsWith(line.text, "window backend: SDL"));
    }
    const int32_t drawn = Number(box, "frames drawn: ");
    const int32_t painted = Number(box, "frames drawn: " + std::to_string(drawn) + ", painted: ");
    if (drawn == 0) {
      // Right only when another program took the activation before the
      // flight and kept it (the full-screen window minimised itself).
      const Strings texts = box.ModuleTexts();
      const auto lost = std::find(texts.begin(), texts.end(), "activation 0");
      EXPECT_NE(lost, texts.end()) << "no frame of the flight drawn, and the game was never deactivated";
      EXPECT_EQ(std::find(lost, texts.end(), "activation 1"), texts.end());
    }
    EXPECT_GE(drawn, 0);
    EXPECT_LE(drawn, 300);
    EXPECT_EQ(painted, paints ? drawn : 0);
    const int32_t shown = Number(box, "screen MainScreen: ");
    EXPECT_GT(shown, 0);
    EXPECT_EQ(Number(box, "screen MainScreen: " + std::to_string(shown) + " frames shown, "), paints ? shown : 0);
  }

  // What the runs wrote.
  EXPECT_TRUE(sandbox::fs::exists(box.Game() / "Options.ini"));
  EXPECT_TRUE(sandbox::fs::exists(box.Game() / "Controls" / "Default.INI"));
  EXPECT_TRUE(sandbox::fs::exists(box.Game() / "PilotData" / "PilotList.ini"));
  EXPECT_TRUE(sandbox::fs::exists(box.BuildRecord()));
  EXPECT_TRUE(sandbox::fs::exists(box.Start() / "debug.out"));
}

// Files in the player's folders come before the catalogs' copies: a mod's
// menu, flight or object file changes the game the next start plays.
struct OverrideCase {
  const char* name;
  const char* file;  // under the player's game folder
  const char* text;
  Strings comings;   // the modules loaded and unloaded
  Strings lines;     // what the modules report, in this order
};

class DemoOverride : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(DemoOverride, PlayerFileWins) {
  const OverrideCase& c = GetParam();
  DemoSandbox box;
  box.PlayerFile(c.file, c.text);
  const DemoSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);
  EXPECT_EQ(Comings(box), c.comings);
  EXPECT_TRUE(InOrder(box, c.lines));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoOverride,
    ::testing::Values(
        OverrideCase{"MenuEndsAtOnce", "Menu/MenuSystem.ini", "[MainScreen]\nFrames=0\nNext=Quit\n",
                     Concat({kStartupLoads, kMenu, kShutdownUnloads}),
                     {"MainScreen: 0 frames in ", "MainScreen: the menu ends the game"}},
        OverrideCase{"FlightEndsTheGame", "Flight/FlightEngine.ini",
                     "[Flight]\nFrames=5\nFrameTime=1\nResult=1\n",
                     Concat({kStartupLoads, kMenu, kFlight, kShutdownUnloads}),
                     {"BriefingScreen: on to a flight", "flight: 5 frames in "}},
        OverrideCase{"ObjectOfTheMod", "Objects/Camel.ini",
                     "[Object]\nTitle=Camel of the mod\nRevision=7\nCruiseSpeed=190\n",
                     Concat({kStartupLoads, kMenu, kFlight, kMenu, kShutdownUnloads}),
                     {"objects: 4 (SPAD13 r2, FokkerD7 r1, Camel r7, Nieuport17 r1)"}}),
    [](const ::testing::TestParamInfo<OverrideCase>& info) { return info.param.name; });

// Player files that are there but cannot be read at the next start: held
// by another program, a folder at the name, a file of 2 GiB or more. The
// game plays on with the defaults, says for each file why it could not be
// read and that it is kept, and leaves every one of them as it was.
// kNoAccess (POSIX): a file the player may not read, left by a run as root
// in the player's folder (root's, 0600), the game run as another user; run
// by a user, the player's own file with mode 000.
enum class Unreadable { kHeld, kFolder, kLarge, kNoAccess };

struct UnreadableCase {
  const char* name;
  Unreadable how;
};

class DemoUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(DemoUnreadable, PlayerFilesAreKeptAsTheyAre) {
  namespace fs = sandbox::fs;
  constexpr int64_t kLarge = (int64_t{1} << 31) + 16;
  const Unreadable how = GetParam().how;
  bool root = false;
  if (how == Unreadable::kNoAccess) {
    if (!PathResolveIsActive()) GTEST_SKIP() << "no POSIX file permissions on this platform";
    root = std::system("test \"$(id -u)\" = 0") == 0;
    if (root && std::system("command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "run as root without setpriv: no other user to run the game as";
  }
  DemoSandbox box;
  // One frame of the menu, then the player quits: a menu that showed
  // nothing after an error would be a failed run.
  box.PlayerFile("Menu/MenuSystem.ini", "[MainScreen]\nFrames=1\nNext=Quit\n");
  ASSERT_TRUE(box.Run().ended);  // the first start writes them all
  const std::vector<fs::path> files = {box.Game() / "Options.ini", box.BuildRecord(),
                                       box.Game() / "PilotData" / "PilotList.ini",
                                       box.Game() / "Controls" / "Default.INI"};
  // The player's own section in each, in the file's encoding: what a file
  // rewritten from the defaults would lose.
  std::vector<std::string> before;
  for (const fs::path& file : files) {
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    std::string bytes = ReadAll(file);
    const bool wide = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    for (char c : std::string("[PlayersOwn]\r\nKeep=1\r\n")) {
      bytes.push_back(c);
      if (wide) bytes.push_back('\0');
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    before.push_back(bytes);
  }
  std::vector<int32_t> holders;
  for (const fs::path& file : files) {
    const std::u16string path = file.u16string();
    if (how == Unreadable::kHeld) {
      holders.push_back(FileOpen(path.c_str(), kOpenReadWrite));
      ASSERT_GE(holders.back(), 0) << file;
    } else if (how == Unreadable::kFolder) {
      fs::remove(file);
      fs::create_directory(file);
    } else if (how == Unreadable::kNoAccess) {
      fs::permissions(file, root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    } else {
      const int32_t fd = FileOpen(path.c_str(), kOpenReadWrite);
      ASSERT_GE(fd, 0) << file;
      EXPECT_EQ(FileSeek(fd, kLarge - 1, 0), kLarge - 1);
      EXPECT_EQ(FileWrite(fd, "\n", 1), 1);
      FileClose(fd);
    }
  }

  std::vector<std::string> arguments;
  if (how == Unreadable::kNoAccess && root) {
    // The sandbox becomes nobody's, but for the files root left there.
    const std::string sandbox = box.Start().parent_path().string();
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + sandbox + "'").c_str()), 0);
    for (const fs::path& file : files) ASSERT_EQ(std::system(("chown 0:0 '" + file.string() + "'").c_str()), 0);
    arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", (box.Start() / "Kestrova").string()};
    box.Program("/usr/bin/setpriv");
  }
  const DemoSandbox::Result run = box.Run(arguments);
  for (int32_t holder : holders) FileClose(holder);
  if (how == Unreadable::kNoAccess) {
    for (const fs::path& file : files) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);

  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path& file = files[i];
    SCOPED_TRACE(file.string());
    if (how == Unreadable::kFolder) {
      EXPECT_TRUE(fs::is_directory(file));
      EXPECT_TRUE(fs::is_empty(file));
    } else if (how == Unreadable::kLarge) {
      EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(kLarge));
      EXPECT_EQ(ReadAll(file, before[i].size()), before[i]);
    } else {
      EXPECT_EQ(ReadAll(file), before[i]);
    }
    // The reason, and the keeping where the file would have been saved or
    // made (a pilot list or controls file that opens is only read).
    const bool wouldSave = how != Unreadable::kLarge || i < 2;
    const std::string name = Lower(file.filename().string());
    bool reason = false, kept = false;
    for (const sandbox::LogLine& line : box.Log()) {
      const std::string t = Lower(line.text);
      EXPECT_FALSE(EndsWith(t, name + " not found!")) << t;
      reason = reason || (line.kind == "error" && StartsWith(t, "unable to read file ") &&
                          t.find(name + " (") != std::string::npos);
      kept = kept || (line.kind == "warning" && EndsWith(t, name + " could not be read: it is kept as it is, not saved!"));
    }
    EXPECT_TRUE(reason);
    EXPECT_EQ(kept, wouldSave);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoUnreadable,
                         ::testing::Values(UnreadableCase{"HeldByAnotherProgram", Unreadable::kHeld},
                                           UnreadableCase{"AFolderAtTheName", Unreadable::kFolder},
                                           UnreadableCase{"TwoGiBAndMore", Unreadable::kLarge},
                                           UnreadableCase{"NotThePlayersToRead", Unreadable::kNoAccess}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// The player leaves during the menu: by closing the window (everywhere) or
// with the Quit key of the control map (where another process can post to
// the window). The menu stops at once, no flight starts, and everything is
// unloaded in order.
struct LeaveCase {
  const char* name;
  bool key;             // Escape rather than a close
  const char* reported;
};

class DemoLeave : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(DemoLeave, DuringTheMenu) {
  const LeaveCase& c = GetParam();
  if (c.key && !ProcCanPostWindowMessages()) {
    GTEST_SKIP() << "no other process can post to this platform's windows";
  }
  DemoSandbox box;
  box.PlayerFile("Menu/MenuSystem.ini", "[MainScreen]\nFrames=6000\nNext=Flight\n");
  const DemoSandbox::Result run = box.Run({}, [&](platformProcess* process, sandbox::ProgramSandbox& b) {
    ASSERT_TRUE(b.WaitFor("showing MainScreen", 60000));
    if (c.key) {
      EXPECT_EQ(ProcPostWindowMessage(process, u"hvWindowClass", kWmKeyDown, 27, 0), 1);
    } else {
      EXPECT_EQ(ProcRequestClose(process), 1);
    }
  });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);
  EXPECT_EQ(Comings(box), Concat({kStartupLoads, kMenu, kShutdownUnloads}));
  EXPECT_TRUE(InOrder(box, {std::string("MainScreen: ") + c.reported}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoLeave,
                         ::testing::Values(LeaveCase{"WindowClosed", false, "quit requested"},
                                           LeaveCase{"QuitKey", true, "the player quits"}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// A NetworkLayerDLL named in the settings: the MissionManager loads the
// network module when it is initialised and unloads it at its shutdown.
TEST(DemoGame, NamedNetworkLayerComesAndGoesWithTheMissions) {
  DemoSandbox box;
  box.Setting("System", "NetworkLayerDLL", "NetworkLayer");
  box.PlayerFile("Menu/MenuSystem.ini", "[MainScreen]\nFrames=0\nNext=Quit\n");
  const DemoSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);
  EXPECT_EQ(Comings(box), Concat({kStartupLoads, {"NetworkLayer loaded"}, kMenu,
                                  {"NetworkLayer unloaded"}, kShutdownUnloads}));
  EXPECT_TRUE(InOrder(box, {"network layer: NetworkLayer", "missions: 2", "session address 127.0.0.1",
                            "network layer NetworkLayer loaded", "MissionManager shutdown: catalogs open"}));
}

// Unattended rounds ([Demo] Rounds): the debriefing screen that would end
// the game starts another flight until three have been flown, each of at
// most 240 frames, and the frames do not wait for the clock (240 paced
// frames of 16 ms would last at least 3840 ms).
TEST(DemoGame, UnattendedRoundsFlyTheirFlightsWithoutWaiting) {
  DemoSandbox box;
  box.Setting("Demo", "Rounds", "3");
  const DemoSandbox::Result run = box.Run();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);
  EXPECT_EQ(Comings(box), Concat({kStartupLoads, kMenu, kFlight, kMenu, kFlight, kMenu, kFlight, kMenu,
                                  kShutdownUnloads}));
  EXPECT_TRUE(InOrder(box, {"BriefingScreen: on to a flight", "mission DawnPatrol accomplished",
                            "DebriefScreen: on to a flight", "mission BalloonBusting accomplished",
                            "DebriefScreen: on to a flight", "mission DawnPatrol accomplished",
                            "DebriefScreen: the menu ends the game"}));
  int32_t flights = 0;
  for (const std::string& t : box.ModuleTexts()) {
    if (!StartsWith(t, "flight: 240 frames in ")) continue;
    ++flights;
    EXPECT_LT(std::atoi(t.c_str() + 22), 3840) << t;
  }
  EXPECT_EQ(flights, 3);
}

// The game with Menu/MenuData.cat removed, as a player might leave it: the
// game still plays what it can (the menu phase comes and finds no menu to
// show), and the run ends as one that failed: exit status 1 with the reason
// on standard error (Linux), the reason in the log at the default output
// level 0 (both), and on Windows the exit code of a run whose window was
// made.
TEST(DemoGame, WithoutTheMenuCatalogTheRunFailsAndSaysWhy) {
  DemoSandbox box;
  box.Setting("Debug", "OutputLevel", "0");
  const std::filesystem::path catalog = box.Start() / "Menu" / "MenuData.cat";
  ASSERT_TRUE(std::filesystem::remove(catalog));
  ::testing::internal::CaptureStderr();
  const DemoSandbox::Result run = box.Run();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 1);
  const std::string reason = "Unable to open catalog file " + sandbox::Internal(catalog) + "!";
  if (KESTROVA_DEMO_EXIT_RAN == 0) {
    EXPECT_EQ(said, "Kestrova: " + reason + "\n");
  }
  ASSERT_EQ(box.Log().size(), 1u);
  EXPECT_EQ(box.Log()[0].kind, "error");
  EXPECT_EQ(box.Log()[0].text, reason);

  // At level 4 the menu phase shows it played on: its modules came, the
  // menu found nothing to show, and everything was unloaded again.
  DemoSandbox again;
  const std::filesystem::path other = again.Start() / "Menu" / "MenuData.cat";
  ASSERT_TRUE(std::filesystem::remove(other));
  ::testing::internal::CaptureStderr();
  const DemoSandbox::Result second = again.Run();
  const std::string saidAgain = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(second.exitCode, 1);
  if (KESTROVA_DEMO_EXIT_RAN == 0) {
    EXPECT_EQ(saidAgain, "Kestrova: Unable to open catalog file " + sandbox::Internal(other) + "!\n");
  }
  EXPECT_EQ(Comings(again), Concat({kStartupLoads, kMenu, kShutdownUnloads}));
  bool noMenu = false;
  for (const std::string& t : again.Texts("error")) noMenu = noMenu || StartsWith(t, "no menu in ");
  EXPECT_TRUE(noMenu);
}

// The game under a private heap capped from far too small up to enough
// (KESTROVA_HEAP_LIMIT): memory that runs out anywhere ends the run in
// order, never in an abort or a crash. Every run exits with one of the
// program's own codes, its log (when the settings that switch it on could
// be read) ends with the debug system's last line,
// every module that came was unloaded again, and the player's options file
// is the one a full run writes (saves replace it whole or not at all).
TEST(DemoGame, SmallHeapCapsEndTheRunInOrder) {
  DemoSandbox box;
  box.Setting("Demo", "Rounds", "1");
  ASSERT_TRUE(box.Run().ended);
  std::ifstream reference(box.Game() / "Options.ini", std::ios::binary);
  const std::string options((std::istreambuf_iterator<char>(reference)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(options.empty());

  struct Cap {
    const char* value;
    bool endsWell;
  };
  const Cap caps[] = {{"16K", false}, {"64K", false}, {"256K", false}, {"1M", false}, {"4M", false}, {"64M", true}};
  for (const Cap& cap : caps) {
    SCOPED_TRACE(std::string("KESTROVA_HEAP_LIMIT=") + cap.value);
    DemoSandbox capped;
    capped.Setting("Demo", "Rounds", "1");
    capped.Environment(std::string("KESTROVA_HEAP_LIMIT=") + cap.value);
    std::filesystem::copy_file(box.Game() / "Options.ini", capped.Game() / "Options.ini");
    const DemoSandbox::Result run = capped.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << "exit code " << run.exitCode;
    if (cap.endsWell) {
      EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);
    }
    // Too small a cap to read the settings file leaves the log at level 0
    // (its level is one of those settings): it holds the reason the run
    // failed alone, as the program wrote it to standard error. A log that
    // was written at the configured level is closed.
    if (cap.endsWell) {
      ASSERT_FALSE(capped.Log().empty());
    }
    if (capped.Log().size() == 1) {
      EXPECT_FALSE(cap.endsWell);
      EXPECT_EQ(capped.Log().back().kind, "error");
    } else if (!capped.Log().empty()) {
      EXPECT_EQ(capped.Log().back().text, "Debug System deinitialized...");
    }
    int32_t loaded = 0;
    int32_t unloaded = 0;
    for (const std::string& t : Comings(capped)) (EndsWith(t, " unloaded") ? unloaded : loaded)++;
    EXPECT_EQ(loaded, unloaded) << ::testing::PrintToString(Comings(capped));
    std::ifstream after(capped.Game() / "Options.ini", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, options);
  }
}
namespace {

bool OnWindows() { return std::u16string(WinBackendName()) == u"win32"; }

bool DisplaySet() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && display[0] != '\0';
}

using sandbox::Xdotool;

}  // namespace

// The Linux program in an address space of 128 MB (`ulimit -v 128000`, as a
// player's shell or a small container sets it): the private heap takes
// address space only as it needs it, so every catalog opens and the three
// unattended flights are flown as without a limit.
TEST(DemoGame, PlaysItsFlightsInA128MegabyteAddressSpace) {
  if (OnWindows()) GTEST_SKIP() << "ulimit -v is the Linux program's; the Windows one runs in its 32-bit space in every test";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory: its programs cannot start under ulimit -v";
#endif
  DemoSandbox box;
  box.Setting("Demo", "Rounds", "3");
  box.Program("/bin/sh");
  const DemoSandbox::Result run = box.Run({"-c", "ulimit -v 128000 && exec ./Kestrova"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);
  const Strings errors = box.Texts("error");
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& e) { return e.find("not found!") == std::string::npos; }),
            0)
      << ::testing::PrintToString(errors);
  const Strings menus = CatalogReports(box, "MenuSystem");
  ASSERT_FALSE(menus.empty());
  EXPECT_EQ(menus.front(), kStartupCatalogs + " MenuData MenuText");
  EXPECT_TRUE(InOrder(box, {"mission DawnPatrol accomplished", "mission BalloonBusting accomplished",
                            "mission DawnPatrol accomplished", "DebriefScreen: the menu ends the game"}));
}

// Which window backend the Linux program takes: the one KESTROVA_VIDEO
// names, else SDL where a display opens and headless where none does; sdl
// insisted on without a display ends the start without a window (the reason
// goes to standard error and to the log: tests/program/exit_status_test.cpp).
TEST(DemoGame, LinuxWindowBackendFollowsTheDisplayAndKestrovaVideo) {
  if (OnWindows()) GTEST_SKIP() << "the window backends of the Linux program";
  struct Case {
    const char* video;
    bool display;       // run with this test's display (else with none)
    const char* logged; // the shell's line; null: the program stops before its log opens
    int32_t exitCode;
  };
  const Case cases[] = {
      {"headless", true, "window backend: headless", 0},
      {"", false, "window backend: headless", 0},
      {"", true, "window backend: SDL (x11)", 0},
      {"sdl", false, nullptr, KESTROVA_DEMO_EXIT_RAN == 0 ? 1 : 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.video) + (c.display ? " with a display" : " without a display"));
    if (c.display && !DisplaySet()) continue;
    DemoSandbox box;
    box.PlayerFile("Menu/MenuSystem.ini", "[MainScreen]\nFrames=0\nNext=Quit\n");
    box.Environment(std::string("KESTROVA_VIDEO=") + c.video);
    if (!c.display) {
      box.Environment("DISPLAY=");
      box.Environment("WAYLAND_DISPLAY=");
    }
    const DemoSandbox::Result run = box.Run();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.logged == nullptr) {
      EXPECT_TRUE(Comings(box).empty());
      continue;
    }
    bool found = false;
    for (const sandbox::LogLine& line : box.Log()) found = found || (line.owner == "shell" && line.text == c.logged);
    EXPECT_TRUE(found) << c.logged;
  }
}

// On the display, as a player sees it: the main menu's title and keys are
// on the screen (a screenshot holds text pixels on the menu's background,
// not one flat colour), Enter goes on to the briefing and Escape ends the
// game there, in order.
TEST(DemoGame, OnTheDisplayTheMenuIsReadableAndTakesKeys) {
  if (OnWindows() || !DisplaySet()) GTEST_SKIP() << "needs the Linux program and a display";
  DemoSandbox box;
  box.Environment("KESTROVA_VIDEO=sdl");
  box.PlayerFile("Menu/MenuSystem.ini",
                 "[Menu]\nFrameTime=16\n[MainScreen]\nTitle=MainTitle\nFrames=6000\nNext=BriefingScreen\n"
                 "[BriefingScreen]\nTitle=BriefingTitle\nFrames=6000\nNext=Flight\n");
  demo::Screenshot shot;
  bool taken = false;
  const std::string file = (box.Home() / "menu.xwd").string();
  const DemoSandbox::Result run = box.Run({}, [&](platformProcess*, sandbox::ProgramSandbox& b) {
    ASSERT_TRUE(b.WaitFor("showing MainScreen", 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // faded in
    taken = demo::TakeScreenshot(file, &shot);
    EXPECT_EQ(Xdotool({u"key", u"Return"}), 0);
    EXPECT_TRUE(b.WaitFor("showing BriefingScreen", 20000));
    EXPECT_EQ(Xdotool({u"key", u"Escape"}), 0);
  });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);
  EXPECT_EQ(Comings(box), Concat({kStartupLoads, kMenu, kShutdownUnloads}));
  EXPECT_TRUE(InOrder(box, {"showing MainScreen", "showing BriefingScreen", "BriefingScreen: the player quits",
                            "2 keys pressed"}));

  ASSERT_TRUE(taken) << "no screenshot (xwd)";
  // The menu's colours (DisplayManager.ini): text 0xE8E8E8 on 0x101828.
  int64_t background = 0, ink = 0;
  for (uint32_t p : shot.pixels) {
    background += p == 0x101828u ? 1 : 0;
    ink += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0 ? 1 : 0;
  }
  const int64_t all = static_cast<int64_t>(shot.pixels.size());
  EXPECT_GT(background, all / 2);
  EXPECT_GT(ink, 2000) << "no text on the screen";
  EXPECT_LT(ink, all / 5);
}
