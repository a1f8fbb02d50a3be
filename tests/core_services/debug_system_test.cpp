// The debug object's log: where the file goes, what the output level lets
// through, the line format, the held start-up lines, the echo, and the four
// lifecycle lines of the process's debug system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_system.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "platform/filesystem.h"
#include "tests/support/temp_folder.h"

namespace {

// Splits on '\n' and drops a '\r' before it, so "a\r\nb\n" gives "a" and "b" on any platform. A
// final line break adds no empty line, and an empty text gives no lines, which lets the tests
// compare exact line counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Sets an environment variable ("" unsets it in effect: the log reads an
// empty KESTROVA_HOME as none). putenv keeps the text, so every text is kept.
void SetVariable(const std::string& name, const std::string& value) {
  // A deque, because push_back leaves its existing strings in place. The environment points into
  // them, and a vector would move them when it grows. Static, so that the texts outlive the call.
  static std::deque<std::string> texts;
  texts.push_back(name + "=" + value);
  putenv(texts.back().data());
}

// The part of a line after the time stamp.
std::string Body(const std::string& line) { return line.size() > 24 ? line.substr(24) : ""; }

// A debug object of its own writing into a fresh folder.
struct LogFixture {
  // Declared before the debug object, so it is built first and destroyed last: the log's folder
  // outlives its writer.
  TempFolder folder;
  dbgDebugClass debug;
  // Leaves the output level unset, so a new fixture is still holding lines; a test decides when to
  // call SetOutputLevel. The fallback names a folder that is not created here, so a log that fails
  // in its first folder does not turn up in another one unnoticed.
  LogFixture() {
    debug.Reset();
    debug.SetLogDirectory(folder.Path().c_str());
    debug.SetFallbackDirectory(folder.Path(u"missing-fallback").c_str());
    debug.SetEchoToStderr(0);
  }
  // The order matters: the expected lists in the tests name the surviving kinds in this sequence.
  // The null owner comes out as "shell".
  void WriteOneOfEach() {
    debug.WriteMessage(dbgKindSystem, nullptr, u"system line");
    debug.WriteMessage(dbgKindInfo, nullptr, u"info line");
    debug.WriteMessage(dbgKindNote, nullptr, u"note line");
    debug.WriteMessage(dbgKindWarning, nullptr, u"warning line");
    debug.WriteMessage(dbgKindError, nullptr, u"error line");
  }
  // Reads the file afresh on each call. The cut at 24 characters fits the stamp: 10 for the date,
  // a space, 12 for the time with milliseconds, and a space.
  std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    for (const std::string& line : Lines(folder.Read("debug.out"))) bodies.push_back(Body(line));
    return bodies;
  }
};

TEST(DebugLog, TheOutputLevelFiltersByKind) {
  struct Case {
    int32_t level;
    std::vector<std::string> kinds;
  };
  // Each level adds one kind to those below it: warning at 2, note at 3, info at 4. System and
  // error lines pass from level 1 on, and 9 shows that levels above 4 let through the same as 4.
  const Case cases[] = {
      {1, {"system", "error"}},
      {2, {"system", "warning", "error"}},
      {3, {"system", "note", "warning", "error"}},
      {4, {"system", "info", "note", "warning", "error"}},
      {9, {"system", "info", "note", "warning", "error"}},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so that every level starts with its own folder and no lines
    // from the case before.
    LogFixture log;
    log.debug.SetOutputLevel(c.level);
    log.WriteOneOfEach();
    std::vector<std::string> expected;
    for (const std::string& kind : c.kinds) {
      std::string padded = kind;
      // The kind column is as wide as "warning", 7 characters. "note" gets three spaces of
      // padding, then the separating one: "note    shell: note line".
      padded.resize(7, ' ');
      expected.push_back(padded + " shell: " + kind + " line");
    }
    EXPECT_EQ(log.Bodies(), expected) << "level " << c.level;
  }
}

TEST(DebugLog, LevelZeroOrBelowWritesNothingAndCreatesNoFile) {
  for (int32_t level : {0, -1, -100}) {
    LogFixture log;
    log.debug.SetOutputLevel(level);
    log.WriteOneOfEach();
    EXPECT_FALSE(log.folder.Exists("debug.out")) << level;
    EXPECT_EQ(log.debug.IsLogOpen(), 0);
    // The level is reported as it was set, not clamped: -100 reads back as -100.
    EXPECT_EQ(log.debug.OutputLevel(), level);
  }
}

TEST(DebugLog, LinesBeforeTheLevelIsSetAreHeldThenFiltered) {
  LogFixture log;
  // An object whose level has not been set reports 4, although its lines are being held rather
  // than written.
  EXPECT_EQ(log.debug.OutputLevel(), 4);
  log.WriteOneOfEach();
  EXPECT_FALSE(log.folder.Exists("debug.out"));
  // Setting the level releases the held lines through the new filter. Of the five, level 2 keeps
  // system, warning and error in their original order, and they come before anything written
  // later.
  log.debug.SetOutputLevel(2);
  log.debug.WriteMessage(dbgKindInfo, nullptr, u"later info");
  log.debug.WriteMessage(dbgKindWarning, nullptr, u"later warning");
  EXPECT_EQ(log.Bodies(), (std::vector<std::string>{"system  shell: system line", "warning shell: warning line",
                                                      "error   shell: error line", "warning shell: later warning"}));
  // The default level 0 drops what was held, and no file is made.
  LogFixture quiet;
  quiet.WriteOneOfEach();
  quiet.debug.SetOutputLevel(0);
  // Closing must not bring the dropped lines back or create the file either.
  quiet.debug.CloseLog();
  EXPECT_FALSE(quiet.folder.Exists("debug.out"));
}

// What must be told whatever the level: written at level 0 too, and kept
// through the hold before the level is set (the others held are filtered).
TEST(DebugLog, LinesOfEveryLevelPassLevelZero) {
  LogFixture log;
  log.debug.WriteMessage(dbgKindError, nullptr, u"held error");
  log.debug.WriteAtEveryLevel(dbgKindError, nullptr, u"held, told");
  log.debug.SetOutputLevel(0);
  log.debug.WriteAtEveryLevel(dbgKindWarning, nullptr, u"told at level 0");
  log.debug.WriteMessage(dbgKindError, nullptr, u"dropped");
  EXPECT_EQ(log.Bodies(), (std::vector<std::string>{"error   shell: held, told", "warning shell: told at level 0"}));
  char16_t latest[64];
  log.debug.GetLatestError(latest, 64);
  EXPECT_EQ(std::u16string(latest), u"dropped");
}

TEST(DebugLog, LinesCarryTimeKindOwnerAndUtf8Text) {
  LogFixture log;
  log.debug.SetOutputLevel(4);
  // The last character lies outside the 16-bit range and takes two char16_t units. They must be
  // joined into one four-byte UTF-8 sequence, not converted one by one.
  log.debug.WriteMessage(dbgKindWarning, u"Terrain", u"Gr\u00FC\u00DFe \u2708 \U0001D11E");
  // An empty owner counts as none. The '\r' and the '\n' each become a space, hence two spaces in
  // the result, so a message cannot spread over several log lines.
  log.debug.WriteMessage(dbgKindInfo, u"", u"two\r\nlines");
  // Half of a surrogate pair has no UTF-8 form, so it is replaced by U+FFFD, the bytes EF BF BD.
  log.debug.WriteMessage(dbgKindError, u"X", u"half \xD800 pair");
  // A kind the log does not know is labelled and filtered as info, so it needs level 4 to appear.
  log.debug.WriteMessage(77, nullptr, u"unknown kind");
  const std::string text = log.folder.Read("debug.out");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u);
  const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
  // The literal is split after \x9F because 'e' is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(Body(lines[0]), "warning Terrain: Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x88 \xF0\x9D\x84\x9E");
  EXPECT_EQ(Body(lines[1]), "info    shell: two  lines");
  EXPECT_EQ(Body(lines[2]), "error   X: half \xEF\xBF\xBD pair");
  EXPECT_EQ(Body(lines[3]), "info    shell: unknown kind");
  char16_t name[260];
  log.debug.GetLogFileName(name, 260);
  EXPECT_EQ(std::u16string(name), log.folder.Path(u"debug.out"));
}

TEST(DebugLog, TheFirstOpeningEmptiesTheFileLaterOnesAppend) {
  LogFixture log;
  {
    // The inner scope closes this stream, so the old text is on disk before the log opens the
    // file.
    std::ofstream old(log.folder.Native("debug.out"));
    old << "from an earlier run\n";
  }
  log.debug.SetOutputLevel(1);
  log.debug.WriteMessage(dbgKindError, nullptr, u"one");
  log.debug.SetLogDirectory(log.folder.Path().c_str());  // closes; the next line opens again
  log.debug.WriteMessage(dbgKindError, nullptr, u"two");
  // The old line is gone, so the first opening emptied the file; "one" is still there, so the
  // second one appended.
  EXPECT_EQ(log.Bodies(), (std::vector<std::string>{"error   shell: one", "error   shell: two"}));
}

TEST(DebugLog, AnUnwritableFolderFallsBackOrGivesNoLog) {
  LogFixture log;
  std::filesystem::create_directories(log.folder.Native("fallback"));
  // The parent folders do not exist, and the log does not create them, so opening here fails.
  log.debug.SetLogDirectory(log.folder.Path(u"no\\such\\folder").c_str());
  log.debug.SetFallbackDirectory(log.folder.Path(u"fallback").c_str());
  log.debug.SetOutputLevel(1);
  log.debug.WriteMessage(dbgKindError, nullptr, u"to the fallback");
  EXPECT_EQ(Lines(log.folder.Read("fallback/debug.out")).size(), 1u);

  LogFixture none;
  // The fixture's fallback is missing too, so both places fail.
  none.debug.SetLogDirectory(none.folder.Path(u"no\\such\\folder").c_str());
  none.debug.SetOutputLevel(1);
  none.debug.WriteMessage(dbgKindError, nullptr, u"nowhere");
  none.debug.WriteMessage(dbgKindError, nullptr, u"nowhere again");
  EXPECT_EQ(none.debug.IsLogOpen(), 0);
  EXPECT_EQ(none.debug.OutputLevel(), 1);
  // Once a folder works the log starts there.
  none.debug.SetLogDirectory(none.folder.Path().c_str());
  none.debug.WriteMessage(dbgKindError, nullptr, u"found");
  // Only the new line appears. Once the level is set, lines that find no log are lost, not held
  // for a later opening.
  EXPECT_EQ(none.Bodies(), std::vector<std::string>{"error   shell: found"});
}

// On POSIX a log that cannot go to its folder goes to the user's own records
// folder, private to the user, and never through a link.
TEST(DebugLog, ThePosixFallbackIsPrivateAndRefusesLinks) {
  if (!FsLeadingBackslashIsAbsolute()) GTEST_SKIP() << "Win32 falls back to the user's temporary folder";
  namespace fs = std::filesystem;
  TempFolder home;
  const char* previous = std::getenv("KESTROVA_HOME");
  // Copied at once, since the pointer from getenv may not survive the change to the variable
  // below.
  const std::string saved = previous != nullptr ? previous : "";
  SetVariable("KESTROVA_HOME", home.Native().string());
  const fs::path folder = home.Native("CommonAppData/Halvane/Kestrova");
  // Each call uses a new debug object and sets no fallback folder, so the default one under
  // KESTROVA_HOME applies. The result tells whether a log was open after one write.
  const auto open = [&home]() {
    dbgDebugClass debug;
    debug.Reset();
    debug.SetEchoToStderr(0);
    debug.SetLogDirectory(home.Path(u"no\\such\\folder").c_str());
    debug.SetOutputLevel(1);
    debug.WriteMessage(dbgKindError, nullptr, u"where does this go");
    return debug.IsLogOpen() != 0;
  };

  ASSERT_TRUE(open());
  EXPECT_EQ(Lines(home.Read("CommonAppData/Halvane/Kestrova/debug.out")).size(), 1u);
  // Compared for equality, so any group or other permission bit fails the test.
  EXPECT_EQ(fs::status(folder / "debug.out").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

  // A link planted at the log's name: no log, the target untouched.
  fs::remove(folder / "debug.out");
  { std::ofstream(home.Native("victim")) << "keep me"; }
  // The target exists and is writable, so an opening that followed the link would succeed and,
  // being the object's first, empty the file.
  fs::create_symlink(home.Native("victim"), folder / "debug.out");
  EXPECT_FALSE(open());
  EXPECT_EQ(home.Read("victim"), "keep me");

  SetVariable("KESTROVA_HOME", saved);
}

TEST(DebugLog, TheEchoRepeatsEveryWrittenLineOnStandardError) {
  LogFixture log;
  log.debug.SetEchoToStderr(1);
  log.debug.SetOutputLevel(2);
  testing::internal::CaptureStderr();
  log.debug.WriteMessage(dbgKindWarning, nullptr, u"echoed");
  log.debug.WriteMessage(dbgKindInfo, nullptr, u"filtered");
  const std::string echoed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(echoed).size(), 1u);
  EXPECT_NE(echoed.find("warning shell: echoed"), std::string::npos);
  // Line by line: on Windows GoogleTest reads what it captured in text
  // mode, which drops the CR of each line end (the program test reads the
  // echo's bytes as they are, through a pipe).
  EXPECT_EQ(Lines(echoed), Lines(log.folder.Read("debug.out")));
}

// The reason a run failed reaches the log whatever the level, once: at a
// level that writes errors the error that told it is there already; never
// echoed (the program says it on standard error itself).
TEST(DebugLog, TheReasonOfAFailedRunIsWrittenOnceWhateverTheLevel) {
  struct Case {
    int32_t level;
    std::vector<std::string> bodies;
  };
  const Case cases[] = {
      {0, {"error   shell: the reason"}},
      {-3, {"error   shell: the reason"}},
      {1, {"error   shell: the reason"}},
      {4, {"error   shell: the reason"}},
  };
  for (const Case& c : cases) {
    LogFixture log;
    log.debug.SetEchoToStderr(1);
    log.debug.SetOutputLevel(c.level);
    testing::internal::CaptureStderr();
    log.debug.WriteMessage(dbgKindError, nullptr, u"the reason");
    log.debug.WriteFailure(u"the reason");
    const std::string echoed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.Bodies(), c.bodies) << "level " << c.level;
    EXPECT_EQ(Lines(echoed).size(), c.level >= 1 ? 1u : 0u) << "level " << c.level;
  }
}

// Errors are counted whatever the level; the first one after a count is
// found again among the latest few.
TEST(DebugLog, ErrorsAreCountedAndTheFirstAfterACountIsKept) {
  LogFixture log;
  log.debug.SetOutputLevel(0);
  EXPECT_EQ(log.debug.ErrorCount(), 0u);
  char16_t out[64];
  log.debug.GetFirstErrorAfter(0, out, 64);
  EXPECT_EQ(std::u16string(out), u"");
  log.debug.WriteMessage(dbgKindError, u"Menu", u"first");
  log.debug.WriteMessage(dbgKindWarning, nullptr, u"not an error");
  const uint32_t mark = log.debug.ErrorCount();
  EXPECT_EQ(mark, 1u);
  log.debug.GetFirstErrorAfter(mark, out, 64);
  EXPECT_EQ(std::u16string(out), u"");
  log.debug.WriteMessage(dbgKindError, nullptr, u"second");
  log.debug.WriteMessage(dbgKindError, nullptr, u"third");
  log.debug.GetFirstErrorAfter(mark, out, 64);
  EXPECT_EQ(std::u16string(out), u"second");
  log.debug.GetFirstErrorAfter(0, out, 64);
  EXPECT_EQ(std::u16string(out), u"Menu: first");
  log.debug.GetLatestError(out, 64);
  EXPECT_EQ(std::u16string(out), u"third");
  // More than are kept since the count: the oldest kept.
  for (int i = 0; i < dbgDebugClass::kKeptErrors + 2; ++i) log.debug.WriteMessage(dbgKindError, nullptr, u"more");
  log.debug.WriteMessage(dbgKindError, nullptr, u"last");
  log.debug.GetFirstErrorAfter(mark, out, 64);
  EXPECT_EQ(std::u16string(out), u"more");
  log.debug.Reset();
  EXPECT_EQ(log.debug.ErrorCount(), 0u);
  EXPECT_FALSE(log.folder.Exists("debug.out"));
}

TEST(DebugLog, ReservedOperationsChangeNothing) {
  LogFixture log;
  log.debug.SetOutputLevel(3);
  log.debug.ReservedA();
  log.debug.ReservedB(1, 2, 3, 4);
  log.debug.ReservedC(-1, 0, 1);
  log.debug.ReservedD(99);
  EXPECT_EQ(log.debug.OutputLevel(), 3);
  // A level above 0 does not create the file by itself; it takes a line to write.
  EXPECT_FALSE(log.folder.Exists("debug.out"));
}

TEST(DebugLog, ThreadsWriteWholeLines) {
  LogFixture log;
  log.debug.SetOutputLevel(4);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it. The log can be
    // captured by reference, since all threads are joined before it goes away.
    threads.emplace_back([&log, t] {
      const std::u16string text = u"thread " + std::u16string(1, static_cast<char16_t>(u'A' + t)) +
                                  u" writes a line long enough to be torn if writes were not serialised";
      for (int i = 0; i < kLines; ++i) log.debug.WriteMessage(dbgKindNote, u"T", text.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  const std::vector<std::string> bodies = log.Bodies();
  // 8 threads with 200 lines each give 1600. A lost or split line changes the count, and two lines
  // mixed together fail the pattern below. The order between threads is left open.
  ASSERT_EQ(bodies.size(), static_cast<std::size_t>(kThreads * kLines));
  const std::regex whole(R"(note    T: thread [A-H] writes a line long enough to be torn if writes were not serialised)");
  for (const std::string& body : bodies) ASSERT_TRUE(std::regex_match(body, whole)) << body;
}

TEST(DebugSystem, LifecycleLinesAndTheGlueEntryPoints) {
  TempFolder folder;
  // Writes the first lifecycle line, which is held until the level is set below.
  InitDebugSystem();
  EXPECT_EQ(g_pDebug, &GetDebugObject());
  EXPECT_EQ(GetDebugObject().OutputLevel(), 4);
  GetDebugObject().SetEchoToStderr(0);
  // Must come before SetOutputLevel, which writes the held line and so opens the file in whatever
  // folder is set by then.
  GetDebugObject().SetLogDirectory(folder.Path().c_str());
  GetDebugObject().SetOutputLevel(4);
  // The print functions take the owner from this variable at the time of the call: "Sound" for the
  // warning, and "shell" once it is null again.
  g_pszOwnerName = u"Sound";
  dbgPrintWarning(u"Interface %s already registered.", u"SND");
  g_pszOwnerName = nullptr;
  dbgPrintInfo(u"%d modules", 3);
  // Writes the closing line before it closes the log and clears g_pDebug.
  DeinitDebugSystem();
  EXPECT_EQ(g_pDebug, nullptr);
  EXPECT_EQ(GetDebugObject().IsLogOpen(), 0);
  dbgPrintError(u"after the end");  // goes nowhere

  std::vector<std::string> bodies;
  for (const std::string& line : Lines(folder.Read("debug.out"))) bodies.push_back(Body(line));
  EXPECT_EQ(bodies, (std::vector<std::string>{"system  shell: Debug System initialized...",
                                              "warning Sound: Interface SND already registered.",
                                              "info    shell: 3 modules", "system  shell: Debug System deinitialized..."}));
}

TEST(DebugSystem, ADefaultRunLeavesNoFile) {
  TempFolder folder;
  InitDebugSystem();
  GetDebugObject().SetEchoToStderr(0);
  GetDebugObject().SetLogDirectory(folder.Path().c_str());
  dbgPrintInfo(u"start-up line");
  GetDebugObject().SetOutputLevel(0);  // [Debug] OutputLevel's default
  dbgPrintError(u"an error");
  // Level 0 applies to the closing line as well; were it written, the file would exist.
  DeinitDebugSystem();
  EXPECT_FALSE(folder.Exists("debug.out"));
}

}  // namespace
