// The switches of the injected file failures: process-wide atomic counts.
#include "platform/file_faults.h"

#include <atomic>

namespace {

constexpr int32_t kKinds = 4;

// Nonzero once any switch was set since the last reset: the only load the
// backends make while no test uses the seam.
std::atomic<int32_t> g_armed{0};
// Per kind: calls left until the one that fails (0: off).
std::atomic<int32_t> g_countdown[kKinds];
// Bytes writes may still put; -1: no limit.
std::atomic<int64_t> g_writeBudget{-1};

}  // namespace

void FileFaultsFailNth(int32_t call, int32_t n) {
  if (call < 0 || call >= kKinds) return;
  g_countdown[call].store(n > 0 ? n : 0);
  if (n > 0) g_armed.store(1);
}

void FileFaultsFailWritesAfter(int64_t bytes) {
  g_writeBudget.store(bytes >= 0 ? bytes : -1);
  if (bytes >= 0) g_armed.store(1);
}

void FileFaultsReset() {
  for (auto& countdown : g_countdown) countdown.store(0);
  g_writeBudget.store(-1);
  g_armed.store(0);
}

int32_t FileFaultsCheck(int32_t call) {
  if (g_armed.load(std::memory_order_relaxed) == 0 || call < 0 || call >= kKinds) return 0;
  int32_t left = g_countdown[call].load();
  while (left > 0) {
    if (g_countdown[call].compare_exchange_weak(left, left - 1)) {
      if (left != 1) return 0;
      FileFaultsSetDiskFull();
      return 1;
    }
  }
  return 0;
}

int32_t FileFaultsWriteAllowance(int32_t n) {
  if (g_armed.load(std::memory_order_relaxed) == 0 || n <= 0) return n;
  int64_t budget = g_writeBudget.load();
  while (budget >= 0) {
    const int64_t take = budget < n ? budget : n;
    if (g_writeBudget.compare_exchange_weak(budget, budget - take)) {
      if (take == 0) FileFaultsSetDiskFull();
      return static_cast<int32_t>(take);
    }
  }
  return n;
}
