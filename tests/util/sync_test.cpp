/*
 * Tests the lock and the atomic counters, first for results one thread can see and then under
 * contention. Threads share a plain counter or one atomic value, and the totals are read after all
 * threads are joined, so a lost update shows as a wrong sum.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/atomic.h"
#include "platform/lock.h"

namespace {

TEST(Lock, ReentrantAndExclusive) {
  platformLock lock;
  int64_t counter = 0;  // guarded by lock
  constexpr int kThreads = 6, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        platformLockGuard outer(lock);
        platformLockGuard inner(lock);  // the holder takes it again
        // Read and write are separate steps, so two threads inside at once could both store the
        // same value and the total would fall short of 6 * 20000 = 120000.
        const int64_t seen = counter;
        counter = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
}

// The lock counts its entries: after two Enter and one Leave it is still held.
TEST(Lock, FreeOnceEveryEnterHasItsLeave) {
  platformLock lock;
  lock.Enter();
  lock.Enter();
  lock.Leave();
  std::atomic<bool> taken{false};
  std::thread other([&] {
    platformLockGuard guard(lock);
    taken = true;
  });
  // Still held once: the other thread must wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A thread that starts late also leaves this false, so a slow machine cannot make the check
  // fail.
  EXPECT_FALSE(taken.load());
  lock.Leave();
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(Atomic, CountsReturnTheNewValue) {
  volatile int32_t value = 0;
  EXPECT_EQ(AtomicIncrement(&value), 1);
  EXPECT_EQ(AtomicDecrement(&value), 0);
  EXPECT_EQ(AtomicDecrement(&value), -1);
  value = INT32_MAX;
  EXPECT_EQ(AtomicIncrement(&value), INT32_MIN);  // wraps as the Windows count does

  value = 0;
  constexpr int kThreads = 8, kRounds = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t % 2 == 0) {
          AtomicIncrement(&value);
        } else {
          AtomicIncrement(&value);
          AtomicDecrement(&value);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The four even threads add 50000 each; the odd ones undo each of their steps, which leaves
  // 200000.
  EXPECT_EQ(value, kThreads / 2 * kRounds);
}

}  // namespace
