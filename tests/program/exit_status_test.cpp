// How a run that did not go well ends: the exit status (POSIX: 1; Windows:
// the window was created, 1 as for any run), the reason once on standard
// error (POSIX) and in the log whatever the output level, while the game
// still plays what it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/e2e_sandbox.h"
#include "tests/support/demo_module_order.h"

namespace {

namespace fs = std::filesystem;
using demo_order::Concat;
using demo_order::Strings;
using demo_order::Suffixed;
using ProgramSandbox = e2e::E2ESandbox;

constexpr bool kPosix = KESTROVA_E2E_EXIT_RAN == 0;

Strings MenuPhase() {
  return Concat({Suffixed(demo_order::kMenuLoads, "InitDLL"), Suffixed(demo_order::kMenuUnloads, "ExitDLL")});
}
Strings FlightPhase() {
  return Concat(
      {Suffixed(demo_order::kFlightLoads, "InitDLL"), Suffixed(demo_order::kFlightUnloads, "ExitDLL")});
}
Strings StartUp() { return Suffixed(demo_order::kStartupLoads, "InitDLL"); }
Strings Shutdown() { return Suffixed(demo_order::kShutdownUnloads, "ExitDLL"); }

// What the program said on standard error during the run.
struct Said {
  ProgramSandbox::Result run;
  std::string stderrText;
};

Said RunCapturing(ProgramSandbox& box) {
  ::testing::internal::CaptureStderr();
  Said said;
  said.run = box.Run();
  said.stderrText = ::testing::internal::GetCapturedStderr();
  return said;
}

std::string Replaced(std::string format, const std::string& path) {
  const size_t at = format.find("%s");
  if (at != std::string::npos) format.replace(at, 2, path);
  return format;
}

// The bytes of a file.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// How a catalog of the start folder is damaged: removed (bytes unused when
// remove), or replaced by bytes made from the good one.
struct CatalogCase {
  const char* name;
  const char* catalog;  // under the start folder
  bool remove;
  std::string (*damage)(const std::string& good);
  const char* firstError;  // its %s is the catalog's path
  bool flies;              // the run gets to a flight
};

std::string Empty(const std::string&) { return std::string(); }
std::string NotACatalog(const std::string&) { return std::string(40, 'x'); }
std::string CutInItsHeader(const std::string& good) { return good.substr(0, 23); }
std::string NameLengthZero(const std::string& good) {
  // The first record's name length (after the 24-byte header and the
  // record's offset and size) set to 0.
  std::string bytes = good;
  for (size_t i = 32; i < 36 && i < bytes.size(); ++i) bytes[i] = '\0';
  return bytes;
}

// The modules told to play one menu (or a menu, a flight and a menu), the
// catalog damaged: its path.
fs::path Prepare(ProgramSandbox& box, const CatalogCase& c) {
  if (c.flies) {
    box.Module("MissionManager", "NextScreen", "DebriefScreen");
    box.Module("MenuSystem", "QuitOnScreen", "DebriefScreen");
  } else {
    box.Module("MenuSystem", "RunResult", "1");
  }
  const fs::path catalog = box.Start() / c.catalog;
  if (c.remove) {
    fs::remove(catalog);
  } else {
    const std::string good = ReadAll(catalog);
    std::ofstream(catalog, std::ios::binary | std::ios::trunc) << c.damage(good);
  }
  return catalog;
}

class ProgramCatalogFailure : public ::testing::TestWithParam<CatalogCase> {};

// At the default output level 0: the status, the first error that named
// the catalog once on standard error and as the log's only line, and the
// game played on without the catalog.
TEST_P(ProgramCatalogFailure, FailsTheRunThatPlaysOn) {
  const CatalogCase& c = GetParam();
  ProgramSandbox box;
  box.Setting("Debug", "OutputLevel", "0");
  const fs::path catalog = Prepare(box, c);

  const Said said = RunCapturing(box);
  ASSERT_TRUE(said.run.ended);
  EXPECT_EQ(said.run.exitCode, KESTROVA_E2E_EXIT_START_FAILED);
  const std::string reason = Replaced(c.firstError, e2e::Internal(catalog));
  if (kPosix) {
    EXPECT_EQ(said.stderrText, "Kestrova: " + reason + "\n");
  }
  ASSERT_EQ(box.Log().size(), 1u);
  EXPECT_EQ(box.Log()[0].kind, "error");
  EXPECT_EQ(box.Log()[0].owner, "shell");
  EXPECT_EQ(box.Log()[0].text, reason);

  // Nothing recorded at level 0; the same run at level 4 shows the game
  // played on, and has the reason once, where it was found.
  ProgramSandbox again;
  const fs::path other = Prepare(again, c);
  const Said more = RunCapturing(again);
  ASSERT_TRUE(more.run.ended);
  EXPECT_EQ(more.run.exitCode, KESTROVA_E2E_EXIT_START_FAILED);
  const std::string reasonAgain = Replaced(c.firstError, e2e::Internal(other));
  if (kPosix) {
    EXPECT_EQ(more.stderrText, "Kestrova: " + reasonAgain + "\n");
  }
  int32_t times = 0;
  for (const e2e::LogLine& line : again.Log()) times += line.text == reasonAgain ? 1 : 0;
  EXPECT_EQ(times, 1);
  const Strings played = c.flies ? Concat({StartUp(), MenuPhase(), FlightPhase(), MenuPhase(), Shutdown()})
                                 : Concat({StartUp(), MenuPhase(), Shutdown()});
  EXPECT_EQ(e2e::LoadEvents(again.Records()), played);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCatalogFailure,
    ::testing::Values(
        CatalogCase{"MenuDataRemoved", "Menu/MenuData.cat", true, nullptr, "Unable to open catalog file %s!",
                    false},
        CatalogCase{"MenuDataEmpty", "Menu/MenuData.cat", false, Empty, "Error reading CatalogHeader for %s!",
                    false},
        CatalogCase{"MenuDataCutInItsHeader", "Menu/MenuData.cat", false, CutInItsHeader,
                    "Error reading CatalogHeader for %s!", false},
        CatalogCase{"MenuDataNotACatalog", "Menu/MenuData.cat", false, NotACatalog, "%s is not a catalog file!",
                    false},
        CatalogCase{"MenuDataNameLengthZero", "Menu/MenuData.cat", false, NameLengthZero,
                    "Error while reading catalog %s: invalid filename length 0!", false},
        CatalogCase{"FlightDataNotACatalog", "Flight/FlightData.cat", false, NotACatalog,
                    "%s is not a catalog file!", true}),
    [](const ::testing::TestParamInfo<CatalogCase>& info) { return info.param.name; });

// A phase's Run that ends the game after reporting an error ended because it
// could not go on: the run failed, with that error. The same Run ending the
// game without an error is the player's quit.
TEST(ProgramExit, APhaseThatEndsTheGameAfterAnErrorFailsTheRun) {
  struct Case {
    const char* module;
    const char* error;  // "" for none
    int32_t exitCode;
  };
  const Case cases[] = {
      {"MenuSystem", "no menu to show!", KESTROVA_E2E_EXIT_START_FAILED},
      {"MenuSystem", "", KESTROVA_E2E_EXIT_RAN},
      {"FlightEngine", "no flight to fly!", KESTROVA_E2E_EXIT_START_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " [" + c.error + "]");
    ProgramSandbox box;
    box.Setting("Debug", "OutputLevel", "0");
    box.Module(c.module, "RunResult", "1");
    if (c.error[0] != '\0') box.Module(c.module, "RunError", c.error);
    const Said said = RunCapturing(box);
    ASSERT_TRUE(said.run.ended);
    EXPECT_EQ(said.run.exitCode, c.exitCode);
    if (c.error[0] == '\0') {
      EXPECT_EQ(said.stderrText, "");
      EXPECT_TRUE(box.Log().empty());
      continue;
    }
    // The module's error with its owner, the short name of the module.
    const std::string owner = std::string(c.module) == "MenuSystem" ? "Menu" : "Flight";
    if (kPosix) {
      EXPECT_EQ(said.stderrText, "Kestrova: " + owner + ": " + c.error + "\n");
    }
    ASSERT_EQ(box.Log().size(), 1u);
    EXPECT_EQ(box.Log()[0].text, owner + ": " + c.error);
  }
}

// A window that cannot be made: the log of OutputLevel 4 holds what was
// reported until then (the level is set from the settings the program read
// before the window), with the reason once; standard error has it once.
TEST(ProgramExit, AWindowThatCannotBeMadeLeavesItsLog) {
  struct Case {
    const char* name;
    bool refusing;    // the tests' program that refuses its window
    const char* why;  // the reason's beginning
  };
  const Case cases[] = {
      {"refused", true, "The main window could not be created."},
      {"sdl without a display", false, "KESTROVA_VIDEO=sdl: no display could be opened ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.refusing && !kPosix) continue;  // the window backends of the Linux program
    ProgramSandbox box;
    if (c.refusing) {
      box.Program(KESTROVA_E2E_PROGRAM_REFUSING_WINDOW);
    } else {
      box.Environment("KESTROVA_VIDEO=sdl");
      box.Environment("DISPLAY=");
      box.Environment("WAYLAND_DISPLAY=");
    }
    const Said said = RunCapturing(box);
    ASSERT_TRUE(said.run.ended);
    EXPECT_EQ(said.run.exitCode, KESTROVA_E2E_EXIT_FAILED);
    ASSERT_TRUE(box.HasLog());
    EXPECT_GE(box.Find("Debug System initialized..."), 0);
    EXPECT_GE(box.Find("Debug System deinitialized..."), 0);
    std::vector<std::string> reasons;
    for (const e2e::LogLine& line : box.Log()) {
      if (line.text.rfind(c.why, 0) == 0) reasons.push_back(line.kind + " " + line.text);
    }
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].rfind("error ", 0), 0u) << reasons[0];
    if (kPosix) {
      EXPECT_EQ(said.stderrText, "Kestrova: " + reasons[0].substr(6) + "\n");
    }
  }
}

}  // namespace
