#pragma once
// memMemoryManagerClass: the process's private heap ("MEM").
//
// After InitMemoryManager the module allocation functions of the shell take
// every block from this heap (glue/allocation.h); after DeinitMemoryManager
// they use the standard heap again, and blocks of the destroyed heap are
// still recognised (OwnsBlock) so that the glue never hands one to another
// heap. The heap is platform/private_heap.h: HeapCreate on Win32, a heap of
// our own on POSIX.
//
// For tests, allocation can be made to fail on demand and the heap can be
// capped (the functions at the end; the environment variable
// KESTROVA_HEAP_LIMIT, read by InitMemoryManager, sets the cap in bytes,
// with an optional K, M or G suffix). For the figures of a long run the
// manager can count the bytes its blocks hold (KESTROVA_FIGURES, read by
// InitMemoryManager, or memStartCountingBytesInUse). None of this costs the
// product more than one relaxed load per allocation and per release.
#include <atomic>
#include <cstdint>

#include "interfaces/mem_memory_manager.h"
#include "platform/lock.h"

struct platformPrivateHeap;

class memMemoryManagerClass : public memIMemoryManagerClass {
 public:
  memMemoryManagerClass() = default;
  memMemoryManagerClass(const memMemoryManagerClass&) = delete;
  memMemoryManagerClass& operator=(const memMemoryManagerClass&) = delete;

  // Null for size 0, when there is no heap, or when the heap cannot supply
  // the block; else at least size bytes rounded up to an even number, not
  // zeroed. a, b and owner are ignored. No lock.
  void* Allocate(uint32_t size, int32_t a, int32_t b, const char16_t* owner) override;
  // Returns block to the heap; null, and blocks of a heap already destroyed,
  // are ignored. A block must come from this manager (the glue asks
  // OwnsBlock first). No lock, nothing reported.
  void Free(void* block) override;
  void ReservedA(intptr_t value) override;
  // Holding the lock: compacts the heap, then takes the largest of the sizes
  // min(physical memory, 128 MiB) / 2, / 4, ... down to 1 byte that the
  // heap can supply, adds 1 to one byte of every page of it below its last
  // byte, and frees it (memCompactAndTouch). Nothing without a heap.
  void CompactMemory() override;
  void ReservedB(int32_t value) override;
  // 1 when block lies in memory of a heap this manager created, alive or
  // destroyed. No lock.
  int32_t OwnsBlock(const void* block) override;
  int32_t FreeIfOwned(void* block) override;

  // Holding the lock: compacts the heap (the coalescing step of
  // CompactMemory, nothing touched) and gives the bytes of system memory it
  // then holds (PrivateHeapHeldBytes). 0 without a heap.
  uint64_t HeldBytesAfterCompaction();

  // Holding the lock, creates the heap when there is none: 1 when a heap
  // exists afterwards.
  int32_t CreateHeap();
  // Holding the lock, destroys the heap with every block in it.
  void DestroyHeap();
  // The heap, null when none exists.
  platformPrivateHeap* Heap() const { return m_hHeap.load(std::memory_order_acquire); }

 private:
  std::atomic<platformPrivateHeap*> m_hHeap{nullptr};
  platformLock m_Lock;
};

// The heap operations of CompactMemory.
class memCompactionHeap {
 public:
  virtual void Compact() = 0;
  virtual void* Allocate(uint32_t size) = 0;
  virtual void Free(void* block) = 0;

 protected:
  ~memCompactionHeap() = default;
};
// The algorithm of CompactMemory on any heap: compact; size = min(physical,
// 128 MiB); repeat halving it and trying to allocate that many bytes until
// one succeeds or the size reaches 0 (0 is not tried); touch one byte per
// page (pageSize; 0 counts as 4096) of the block below its last byte, then
// free it.
void memCompactAndTouch(memCompactionHeap& heap, uint64_t physicalMemory, uint32_t pageSize);

// The process's memory manager. It is never destroyed: the glue may ask it
// about blocks until the process ends, from static destructors too.
memMemoryManagerClass& GetMemoryManager();
// Creates the private heap and attaches the manager (g_pMemoryManager).
// When the heap cannot be created the manager is not attached and the
// allocation functions keep to the standard heap. A second call keeps the
// heap it has.
void InitMemoryManager();
// Registers "MEM" (null owner), then "Memory Manager interface
// registered..." (info): the registry's result (0 without a registry).
int32_t RegisterMemoryManager();
// Unregisters "MEM", then "Memory Manager interface unregistered..." (info):
// the registry's result (0 without a registry).
int32_t UnregisterMemoryManager();
// Destroys the heap (its blocks are gone with it) and detaches the manager.
void DeinitMemoryManager();

// Nonzero: counts from now on the usable bytes of the blocks Allocate gives
// out less those Free and FreeIfOwned take back (from 0; a block given out
// before and freed later makes the count too small, so start it before the
// heap has blocks: InitMemoryManager does when KESTROVA_FIGURES is set and
// not "0"). 0: stops counting.
void memCountBytesInUse(int32_t on);
// The count of memStartCountingBytesInUse; -1 while nothing is counted.
int64_t memBytesInUse();

// Tests only. Caps the bytes the heap holds for blocks (see
// PrivateHeapSetLimit in platform/private_heap.h); 0 removes the cap. Holds
// for the current heap and for heaps created later.
void memSetHeapLimitForTesting(uint64_t bytes);
// Tests only. The n-th Allocate from now (1: the next) gives null; 0 cancels.
void memFailAllocationForTesting(int32_t n);
// Tests only. While on is nonzero every Allocate gives null.
void memFailAllAllocationsForTesting(int32_t on);
// Tests only. The physical memory and page size CompactMemory reads; 0 for
// the machine's own.
void memSetSystemFactsForTesting(uint64_t physicalMemory, uint32_t pageSize);
