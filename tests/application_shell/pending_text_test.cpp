// The pending text of the shell object set and polled from many threads at
// once: a thread that sees the flag reads a whole text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/lock.h"
#include "shell/application_shell.h"

namespace {

// A text filling the whole field: one letter of the writer's own.
std::u16string WriterText(int32_t writer) {
  return std::u16string(appPendingTextSize - 1, static_cast<char16_t>(u'A' + writer));
}

// Whole: one writer's text, every character of it.
bool IsWhole(const std::u16string& text) {
  if (text.size() != static_cast<size_t>(appPendingTextSize - 1)) return false;
  return text.find_first_not_of(text[0]) == std::u16string::npos && text[0] >= u'A' && text[0] < u'A' + 4;
}

}  // namespace

// Four writers set their texts while four readers poll the flag and, once
// they see it, read the text under the object's lock; every round starts
// with no text. No reader may get a text cut short or mixed from two.
TEST(PendingText, AReaderThatSeesTheFlagReadsAWholeText) {
  constexpr int32_t kWriters = 4;
  constexpr int32_t kReaders = 4;
  constexpr int32_t kRounds = 300;
  std::vector<std::u16string> texts;
  for (int32_t w = 0; w < kWriters; ++w) texts.push_back(WriterText(w));
  appApplicationShellClass shell;
  int32_t cut = 0;
  std::u16string firstCut;
  for (int32_t round = 0; round < kRounds; ++round) {
    shell.m_bPendingText = 0;
    shell.m_szPendingText[0] = u'\0';
    std::atomic<int32_t> ready{0};
    std::vector<std::u16string> seen(kReaders);
    std::vector<std::thread> threads;
    for (int32_t r = 0; r < kReaders; ++r) {
      threads.emplace_back([&, r] {
        ready.fetch_add(1);
        while (ready.load() < kWriters + kReaders) std::this_thread::yield();
        while (shell.HasPendingText() == 0) std::this_thread::yield();
        platformLockGuard hold(shell.m_Lock);
        seen[r] = shell.m_szPendingText;
      });
    }
    for (int32_t w = 0; w < kWriters; ++w) {
      threads.emplace_back([&, w] {
        ready.fetch_add(1);
        while (ready.load() < kWriters + kReaders) std::this_thread::yield();
        for (int32_t i = 0; i < 4; ++i) shell.SetPendingText(texts[w].c_str());
      });
    }
    for (std::thread& t : threads) t.join();
    for (const std::u16string& text : seen) {
      if (IsWhole(text)) continue;
      if (cut++ == 0) firstCut = text;
    }
  }
  EXPECT_EQ(cut, 0) << "the first cut text had " << firstCut.size() << " characters";
  EXPECT_EQ(shell.HasPendingText(), 1);
}
