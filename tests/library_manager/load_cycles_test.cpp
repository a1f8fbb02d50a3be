// Loading and freeing the same module many times, as a long session does:
// nothing of the process may grow with the cycles, neither the thread-local
// storage slots (the module's C++ run-time takes one for its exception
// state) nor the private heap (the module's static text is freed by its
// destructor after the module has detached).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory_manager.h"
#include "platform/private_heap.h"
#include "platform/thread_storage.h"
#include "tests/modules/module_host.h"

namespace {

using LoadCycles = ModuleTest;

struct Figures {
  int32_t slot;
  std::size_t heapBytes;
};

Figures Measure() {
  PrivateHeapCompact(GetMemoryManager().Heap());
  return {ThreadStorageProbe(), PrivateHeapFootprint(GetMemoryManager().Heap())};
}

TEST_F(LoadCycles, ThreadSlotsAndHeapStayFlat) {
  // Counting the heap's bytes starts with a cap on Win32; this one is never reached.
  memSetHeapLimitForTesting(uint64_t{1} << 30);
  const auto cycle = [this] {
    ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
    ASSERT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
    World().ClearRecords();
  };
  for (int32_t i = 0; i < 20; ++i) cycle();
  const Figures settled = Measure();
  ASSERT_GE(settled.slot, 0);
  constexpr int32_t kCycles = 1500;  // beyond the ~1,088 slots of a Windows process
  for (int32_t i = 0; i < kCycles && !HasFatalFailure(); ++i) cycle();
  const Figures after = Measure();
  memSetHeapLimitForTesting(0);
  RecordProperty("slot", std::to_string(settled.slot) + " then " + std::to_string(after.slot));
  RecordProperty("heap_bytes", std::to_string(settled.heapBytes) + " then " + std::to_string(after.heapBytes));
  EXPECT_EQ(after.slot, settled.slot) << "a slot taken per load";
  // A leak of the module's static text alone would be over 100 bytes a cycle.
  EXPECT_LE(after.heapBytes, settled.heapBytes + 4096)
      << "heap bytes " << settled.heapBytes << " then " << after.heapBytes << " after " << kCycles << " cycles";
}

}  // namespace
