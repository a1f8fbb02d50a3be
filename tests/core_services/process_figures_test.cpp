// The figures of the process that a soak watches, each moved by what it
// counts: files opened, a thread started, memory touched.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_figures.h"
#include "tests/support/temp_folder.h"

namespace {

// Takes one baseline and compares each later reading with it, so every stage has to undo its own
// change before the next: the files are closed again before the thread starts, and the thread is
// joined before memory is measured.
TEST(ProcessFigures, FollowOpenFilesThreadsAndResidentMemory) {
  const platformProcessFigures before = ProcessFiguresRead();
  ASSERT_GT(before.handles, 0);
  EXPECT_GE(before.threads, 1);
  EXPECT_GT(before.residentBytes, 0u);
  EXPECT_TRUE(before.tlsSlots == -1 || before.tlsSlots > 0) << before.tlsSlots;
  EXPECT_EQ(ProcessFiguresRead().handles, before.handles) << "reading opens nothing for good";

  TempFolder folder;
  std::vector<std::FILE*> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(std::fopen(folder.Native("file" + std::to_string(i)).string().c_str(), "wb"));
    ASSERT_NE(files.back(), nullptr);
  }
  EXPECT_EQ(ProcessFiguresRead().handles, before.handles + 3);
  for (std::FILE* file : files) std::fclose(file);
  EXPECT_EQ(ProcessFiguresRead().handles, before.handles);

  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool release = false;
  std::thread waiting([&] {
    std::unique_lock<std::mutex> hold(lock);
    started = true;
    changed.notify_all();
    changed.wait(hold, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    // Waiting for started makes sure the thread is running when it is counted; it then stays
    // parked on release, so it cannot end before the reading.
    changed.wait(hold, [&] { return started; });
  }
  // EXPECT rather than ASSERT, because an early return would destroy a joinable std::thread, which
  // terminates the program.
  EXPECT_EQ(ProcessFiguresRead().threads, before.threads + 1);
  {
    std::lock_guard<std::mutex> hold(lock);
    // Set under the lock, so the change cannot slip between the thread's test of release and its
    // sleep, which would lose the wake-up and hang the join.
    release = true;
  }
  changed.notify_all();
  waiting.join();

  constexpr std::size_t kTouched = 32u << 20;
  std::vector<char> memory(kTouched);
  std::memset(memory.data(), 1, kTouched);
  // Asks for 24 of the 32 MiB written, leaving room for other pages to drop out of the resident
  // set meanwhile.
  EXPECT_GE(ProcessFiguresRead().residentBytes, before.residentBytes + kTouched * 3 / 4);
}

// The C run-time's heap (Windows): a block of malloc is counted while it is
// held, and no longer once it is freed.
TEST(ProcessFigures, CrtHeapCountsTheBlocksOfMalloc) {
  const int64_t before = ProcessFiguresRead().crtHeapBytes;
  if (before == -1) GTEST_SKIP() << "no C run-time heap figure on this platform (see platform/process_figures.h)";
  ASSERT_GT(before, 0);
  constexpr int64_t kBlock = 40000;
  void* block = std::malloc(static_cast<std::size_t>(kBlock));
  ASSERT_NE(block, nullptr);
  const int64_t held = ProcessFiguresRead().crtHeapBytes;
  std::free(block);
  const int64_t after = ProcessFiguresRead().crtHeapBytes;
  EXPECT_GE(held, before + kBlock);
  // With 40000 bytes held, the growth must lie from 40000 to 41023: up to 1023 bytes of overhead
  // pass, while a block counted twice would add 80000.
  EXPECT_LT(held, before + kBlock + 1024) << "the block is counted once";
  EXPECT_EQ(after, before);
}

}  // namespace
