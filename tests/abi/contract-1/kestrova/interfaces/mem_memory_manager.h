#pragma once
// memIMemoryManagerClass ("MEM"): the private heap of the process.
//
// The module allocation functions route every allocation here once the
// memory manager is attached. Allocate and Free are safe from any thread.
// The order of the operations is part of the module contract.
#include <cstdint>

class memIMemoryManagerClass {
 public:
  // A block of at least size bytes (odd sizes rounded up to even), not
  // zeroed; null for size 0 or when the heap cannot supply it. a, b and owner
  // (the calling module's short name, null in the shell) are accepted and
  // ignored.
  virtual void* Allocate(uint32_t size, int32_t a, int32_t b, const char16_t* owner) = 0;
  // Returns block to the heap that gave it; null is ignored.
  virtual void Free(void* block) = 0;
  // Reserved: accepts any value and does nothing. (Pointer-sized so that the
  // owner name a module passes at detachment fits on 64-bit hosts too.)
  virtual void ReservedA(intptr_t value) = 0;
  // Coalesces the heap, then grows and touches it once (see the manager).
  virtual void CompactMemory() = 0;
  // Reserved: accepts any value and does nothing.
  virtual void ReservedB(int32_t value) = 0;
  // Appended: 1 when block came from this manager's heap: an address its
  // current heap handed out (an address inside such a block is not one), or
  // any address of a heap it has already destroyed; 0 for any other
  // address. The same answers on every platform. The glue asks it so that a
  // block always goes back to the heap that gave it. Safe from any thread.
  virtual int32_t OwnsBlock(const void* block) = 0;
  // Appended: when OwnsBlock(block) would say 1, returns the block to its
  // heap (nothing when that heap is already destroyed) and gives 1;
  // otherwise changes nothing and gives 0 (null gives 0). The glue's release
  // path in one call. The body here states the meaning; the memory manager
  // overrides it with a single ownership lookup.
  virtual int32_t FreeIfOwned(void* block) {
    if (block == nullptr || !OwnsBlock(block)) return 0;
    Free(block);
    return 1;
  }
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(memIMemoryManagerClass) == sizeof(void*));
