// The message entry points: what reaches the debug object, and that nothing
// happens (and nothing is read) without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "tests/support/recording_debug.h"

namespace {

// No recorder is installed by default; a test points g_pDebug at one when it wants it. TearDown
// clears both globals before m_debug is destroyed, so a test that stops at a failed ASSERT leaves
// no pointer to a dead recorder for the next one.
class GlueMessages : public ::testing::Test {
 protected:
  void TearDown() override {
    g_pDebug = nullptr;
    g_pszOwnerName = nullptr;
  }
  RecordingDebug m_debug;
};

// The call is stored rather than made, because the table is built once, while no recorder is
// installed, and then run again for each owner.
struct EntryCase {
  const char* name;
  std::function<void()> call;
  int32_t kind;
  std::u16string text;
};

TEST_F(GlueMessages, EachEntryPointHandsItsKindOwnerAndFormattedText) {
  const std::vector<EntryCase> cases = {
      {"info", [] { dbgPrintInfo(u"Interface Manager initialized..."); }, dbgKindInfo,
       u"Interface Manager initialized..."},
      {"note", [] { dbgPrintNote(u"Interface %s successfully unregistered.", u"APP"); }, dbgKindNote,
       u"Interface APP successfully unregistered."},
      {"warning", [] { dbgPrintWarning(u"Register count for Interface %s is non-zero (%d)!", u"DLL", -1); },
       dbgKindWarning, u"Register count for Interface DLL is non-zero (-1)!"},
      {"error", [] { dbgPrintError(u"%6d: Offset=%10d, %s", 7, 123, u"x.ini"); }, dbgKindError,
       u"     7: Offset=       123, x.ini"},
      // The system lines are finished texts: nothing in them is a conversion.
      {"system", [] { dbgPrintSystem(1, u"Debug System 100%d initialized"); }, dbgKindSystem,
       u"Debug System 100%d initialized"},
  };
  static const char16_t kModule[] = u"Sound";
  // The cast gives both list elements one type, which the braced list needs to compile. A null
  // owner must arrive as null, and a set owner as the same address, not merely as equal text.
  for (const char16_t* owner : {static_cast<const char16_t*>(nullptr), kModule}) {
    for (const EntryCase& entry : cases) {
      SCOPED_TRACE(entry.name);
      // A fresh recorder for each call ties the expected count of one line to that call alone.
      RecordingDebug debug;
      g_pDebug = &debug;
      g_pszOwnerName = owner;
      entry.call();
      g_pDebug = nullptr;
      const auto lines = debug.Lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].kind, entry.kind);
      EXPECT_EQ(lines[0].ownerAddress, owner);
      EXPECT_EQ(lines[0].text, entry.text);
    }
  }
}

TEST_F(GlueMessages, LongTextIsCutWholeAndTerminated) {
  g_pDebug = &m_debug;
  const std::u16string longText(3000, u'x');
  dbgPrintWarning(u"%s", longText.c_str());
  // A pair split by the cut loses its first half too.
  std::u16string split(1022, u'y');
  // The 'y' run fills indexes 0 to 1021, so the pair's first half would be the 1023rd and last
  // kept unit and its second half would fall outside. The cut drops both, leaving 1022 units where
  // plain text keeps 1023.
  split += u"\xD83D\xDE00tail";
  dbgPrintError(u"%s", split.c_str());
  const auto lines = m_debug.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, std::u16string(1023, u'x'));
  EXPECT_EQ(lines[1].text, std::u16string(1022, u'y'));
}

TEST_F(GlueMessages, WithoutDebugObjectNothingIsWrittenNorRead) {
  // An address that must never be read: a conversion of it would crash.
  const auto* poison = reinterpret_cast<const char16_t*>(uintptr_t{8});
  g_pDebug = nullptr;
  dbgPrintInfo(u"%s", poison);
  dbgPrintNote(u"%s %d", poison, 1);
  // Here the format itself is the bad address, so the check for a debug object has to come before
  // the format is looked at.
  dbgPrintWarning(poison);
  dbgPrintError(poison, poison, 3.5);
  dbgPrintSystem(1, poison);
  EXPECT_TRUE(m_debug.Lines().empty());
}

TEST_F(GlueMessages, OddArgumentsReachTheDebugObjectSafely) {
  g_pDebug = &m_debug;
  dbgPrintInfo(nullptr);
  dbgPrintSystem(1, nullptr);
  dbgPrintNote(u"%s and %d", 42, u"text");  // swapped types
  dbgPrintWarning(u"%s %s %d");             // nothing to convert
  dbgPrintError(u"%s", static_cast<const char16_t*>(nullptr));
  const auto lines = m_debug.Lines();
  // The texts of lines[2] and lines[3] are left open: for mismatched or absent arguments the test
  // asks only that a line arrives. A null format gives an empty line, not a missing one.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, u"");
  EXPECT_EQ(lines[1].text, u"");
  EXPECT_EQ(lines[1].kind, dbgKindSystem);
  EXPECT_EQ(lines[4].text, u"(null)");
}

TEST_F(GlueMessages, SeveralThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kMessages = 200;
  auto run = [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kMessages; ++i) {
          dbgPrintNote(u"thread %d message %d", t, i);
          dbgPrintSystem(1, u"system");
        }
      });
    }
    // Joining here means no worker is running when g_pDebug is changed between the two runs, or
    // when the lines are read.
    for (auto& thread : threads) thread.join();
  };
  run();  // no debug object: nothing, from every thread
  EXPECT_TRUE(m_debug.Lines().empty());

  g_pDebug = &m_debug;
  run();
  g_pDebug = nullptr;
  const auto lines = m_debug.Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(2 * kThreads * kMessages));
  // next[t] is the message number still awaited from thread t. Lines of different threads may
  // interleave freely, but a torn, repeated or out-of-order line equals no awaited text and fails
  // the match.
  std::vector<int> next(kThreads, 0);
  int system = 0;
  for (const auto& line : lines) {
    if (line.kind == dbgKindSystem) {
      EXPECT_EQ(line.text, u"system");
      ++system;
      continue;
    }
    ASSERT_EQ(line.kind, dbgKindNote);
    // Each thread's lines arrive whole and in its own order.
    bool matched = false;
    for (int t = 0; t < kThreads && !matched; ++t) {
      if (line.text == FormatToString(u"thread %d message %d", t, next[t])) {
        ++next[t];
        matched = true;
      }
    }
    EXPECT_TRUE(matched);
  }
  EXPECT_EQ(system, kThreads * kMessages);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kMessages);
}

}  // namespace
