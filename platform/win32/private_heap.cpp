// The Win32 private heap: a heap of its own from HeapCreate.
//
// Ownership of a live heap's blocks is HeapValidate (which answers 0, without
// touching the address, for anything the heap did not hand out). Before a
// heap is destroyed HeapWalk finds the address reservations it lives in (its
// regions and the separate reservations of its big blocks); they are
// recorded with the owner and, once HeapDestroy has released them, reserved
// again with nothing committed, so that no other allocation can land where
// the heap was and every address of it still names its owner.
#include "platform/private_heap.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

struct platformPrivateHeap {
  HANDLE handle;
  const void* owner;
  std::atomic<std::size_t> footprint{0};
  std::atomic<std::size_t> limit{0};
  // Live bytes are counted (HeapSize at every allocation and release) only
  // once a limit has been set, so that the product pays nothing for it.
  std::atomic<bool> counting{false};
  int slot = -1;
};

namespace {

// Heaps alive now (a few: the process has one, tests a handful).
constexpr int kLiveSlots = 16;
std::atomic<platformPrivateHeap*> s_live[kLiveSlots];

// Address reservations of destroyed heaps, appended under s_retiredLock and
// read without it: an entry is complete before the count covers it. The
// record grows in segments that are never moved or freed (segment k holds
// kFirstSegment << k entries), so that a reader never sees memory go away.
struct RetiredRange {
  uintptr_t start;
  uintptr_t end;
  const void* owner;
};
constexpr int kFirstSegment = 64;
constexpr int kSegments = 24;  // room for about a billion ranges
std::atomic<RetiredRange*> s_segments[kSegments];
std::atomic<int> s_retiredCount{0};
CRITICAL_SECTION s_retiredLock;
INIT_ONCE s_retiredLockOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitRetiredLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&s_retiredLock);
  return TRUE;
}

int SegmentSize(int k) { return kFirstSegment << k; }
int SegmentStart(int k) { return kFirstSegment * ((1 << k) - 1); }

const void* RetiredOwnerOf(uintptr_t address) {
  const int count = s_retiredCount.load(std::memory_order_acquire);
  for (int k = 0; k < kSegments && SegmentStart(k) < count; ++k) {
    const RetiredRange* segment = s_segments[k].load(std::memory_order_acquire);
    const int n = count - SegmentStart(k) < SegmentSize(k) ? count - SegmentStart(k) : SegmentSize(k);
    for (int i = 0; i < n; ++i) {
      if (address >= segment[i].start && address < segment[i].end) return segment[i].owner;
    }
  }
  return nullptr;
}

// Appends the range; false when no memory can be had for the record.
bool RecordRetired(uintptr_t start, uintptr_t end, const void* owner) {
  EnterCriticalSection(&s_retiredLock);
  const int count = s_retiredCount.load(std::memory_order_relaxed);
  int k = 0;
  while (k < kSegments && count >= SegmentStart(k) + SegmentSize(k)) ++k;
  RetiredRange* segment = k < kSegments ? s_segments[k].load(std::memory_order_relaxed) : nullptr;
  if (k < kSegments && segment == nullptr) {
    // Straight from the system: never a heap whose blocks this record names.
    segment = static_cast<RetiredRange*>(
        VirtualAlloc(nullptr, sizeof(RetiredRange) * SegmentSize(k), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    s_segments[k].store(segment, std::memory_order_release);
  }
  if (segment != nullptr) {
    segment[count - SegmentStart(k)] = RetiredRange{start, end, owner};
    s_retiredCount.store(count + 1, std::memory_order_release);
  }
  LeaveCriticalSection(&s_retiredLock);
  return segment != nullptr;
}

// A reservation of the address space: [start, end).
struct Reservation {
  uintptr_t start;
  uintptr_t end;
};

// The whole reservation that address lies in.
bool ReservationOf(const void* address, Reservation* out) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(address, &info, sizeof info) == 0 || info.State == MEM_FREE) return false;
  const auto base = reinterpret_cast<uintptr_t>(info.AllocationBase);
  uintptr_t end = base;
  while (VirtualQuery(reinterpret_cast<void*>(end), &info, sizeof info) != 0 &&
         reinterpret_cast<uintptr_t>(info.AllocationBase) == base && info.State != MEM_FREE) {
    end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  }
  out->start = base;
  out->end = end;
  return end > base;
}

// The reservations of a heap, found with HeapWalk; the list comes from the
// standard heap (never through the module allocation functions).
struct ReservationList {
  Reservation* items = nullptr;
  int count = 0;
  int capacity = 0;
  bool complete = true;  // false when memory for the list ran out

  ~ReservationList() { std::free(items); }
  bool Holds(uintptr_t address) const {
    for (int i = 0; i < count; ++i) {
      if (address >= items[i].start && address < items[i].end) return true;
    }
    return false;
  }
  void Add(const Reservation& range) {
    if (count == capacity) {
      const int grown = capacity == 0 ? 64 : capacity * 2;
      auto* more = static_cast<Reservation*>(std::realloc(items, sizeof(Reservation) * grown));
      if (more == nullptr) {
        complete = false;
        return;
      }
      items = more;
      capacity = grown;
    }
    items[count++] = range;
  }
};

void FindReservations(HANDLE heap, ReservationList& found) {
  PROCESS_HEAP_ENTRY entry;
  entry.lpData = nullptr;
  if (!HeapLock(heap)) {
    found.complete = false;
    return;
  }
  while (HeapWalk(heap, &entry)) {
    if (found.Holds(reinterpret_cast<uintptr_t>(entry.lpData))) continue;
    Reservation range;
    if (ReservationOf(entry.lpData, &range)) found.Add(range);
  }
  HeapUnlock(heap);
}

}  // namespace

platformPrivateHeap* PrivateHeapCreate(const void* owner) {
  if (owner == nullptr) return nullptr;
  InitOnceExecuteOnce(&s_retiredLockOnce, InitRetiredLock, nullptr, nullptr);
  HANDLE handle = HeapCreate(0, 0, 0);
  if (handle == nullptr) return nullptr;
  // The record comes from the standard heap, never through the module
  // allocation functions (which may be routed to a private heap).
  void* storage = std::malloc(sizeof(platformPrivateHeap));
  platformPrivateHeap* heap = nullptr;
  if (storage != nullptr) {
    heap = new (storage) platformPrivateHeap{handle, owner};
    for (int i = 0; i < kLiveSlots && heap->slot < 0; ++i) {
      platformPrivateHeap* expected = nullptr;
      if (s_live[i].compare_exchange_strong(expected, heap)) heap->slot = i;
    }
  }
  if (heap == nullptr || heap->slot < 0) {
    std::free(storage);
    HeapDestroy(handle);
    return nullptr;
  }
  return heap;
}

void PrivateHeapDestroy(platformPrivateHeap* heap) {
  if (heap == nullptr) return;
  ReservationList ranges;
  FindReservations(heap->handle, ranges);
  // Recorded before the heap stops answering, so that its blocks are
  // recognised throughout.
  bool recorded = ranges.complete;
  for (int i = 0; i < ranges.count && recorded; ++i) {
    recorded = RecordRetired(ranges.items[i].start, ranges.items[i].end, heap->owner);
  }
  if (!recorded) {
    // Some of its addresses could not be recorded: the heap stays as it is
    // (alive, answering for its blocks, never used again) rather than let
    // one of them be taken for a block of the standard heap.
    return;
  }
  s_live[heap->slot].store(nullptr);
  HeapDestroy(heap->handle);
  for (int i = 0; i < ranges.count; ++i) {
    VirtualAlloc(reinterpret_cast<void*>(ranges.items[i].start), ranges.items[i].end - ranges.items[i].start,
                 MEM_RESERVE, PAGE_NOACCESS);
  }
  heap->~platformPrivateHeap();
  std::free(heap);
}

void* PrivateHeapAlloc(platformPrivateHeap* heap, std::size_t size) {
  if (heap == nullptr) return nullptr;
  if (!heap->counting.load(std::memory_order_relaxed)) return HeapAlloc(heap->handle, 0, size);
  const std::size_t limit = heap->limit.load(std::memory_order_relaxed);
  if (limit != 0 && heap->footprint.load(std::memory_order_relaxed) + size > limit) return nullptr;
  void* block = HeapAlloc(heap->handle, 0, size);
  if (block != nullptr) heap->footprint.fetch_add(HeapSize(heap->handle, 0, block), std::memory_order_relaxed);
  return block;
}

void PrivateHeapFree(platformPrivateHeap* heap, void* block) {
  if (heap == nullptr || block == nullptr) return;
  if (RetiredOwnerOf(reinterpret_cast<uintptr_t>(block)) != nullptr) return;
  if (!heap->counting.load(std::memory_order_relaxed)) {
    HeapFree(heap->handle, 0, block);
    return;
  }
  const SIZE_T size = HeapSize(heap->handle, 0, block);
  if (!HeapFree(heap->handle, 0, block) || size == static_cast<SIZE_T>(-1)) return;
  // Blocks from before the counting began are not in the count.
  std::size_t now = heap->footprint.load(std::memory_order_relaxed);
  while (!heap->footprint.compare_exchange_weak(now, now > size ? now - size : 0, std::memory_order_relaxed)) {
  }
}

bool PrivateHeapFreeIfHeld(platformPrivateHeap* heap, void* block) {
  if (heap == nullptr || block == nullptr || !HeapValidate(heap->handle, 0, block)) return false;
  PrivateHeapFree(heap, block);
  return true;
}

void PrivateHeapCompact(platformPrivateHeap* heap) {
  if (heap != nullptr) HeapCompact(heap->handle, 0);
}

const void* PrivateHeapOwnerOf(const void* block) {
  if (block == nullptr) return nullptr;
  for (auto& slot : s_live) {
    platformPrivateHeap* heap = slot.load(std::memory_order_acquire);
    if (heap != nullptr && HeapValidate(heap->handle, 0, block)) return heap->owner;
  }
  return RetiredOwnerOf(reinterpret_cast<uintptr_t>(block));
}

void PrivateHeapSetLimit(platformPrivateHeap* heap, std::size_t limit) {
  if (heap == nullptr) return;
  heap->limit.store(limit, std::memory_order_relaxed);
  if (limit != 0) heap->counting.store(true, std::memory_order_relaxed);
}

std::size_t PrivateHeapFootprint(platformPrivateHeap* heap) {
  return heap == nullptr ? 0 : heap->footprint.load(std::memory_order_relaxed);
}

std::size_t PrivateHeapBlockSize(platformPrivateHeap* heap, const void* block) {
  if (heap == nullptr || block == nullptr || RetiredOwnerOf(reinterpret_cast<uintptr_t>(block)) != nullptr) return 0;
  const SIZE_T size = HeapSize(heap->handle, 0, block);
  return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

std::size_t PrivateHeapHeldBytes(platformPrivateHeap* heap) {
  if (heap == nullptr || !HeapLock(heap->handle)) return 0;
  // A region reports its committed bytes; the busy entries after it lie in
  // it, up to its last block. A busy entry outside every region is a big
  // block with a reservation of its own.
  std::size_t held = 0;
  uintptr_t regionStart = 0;
  uintptr_t regionEnd = 0;
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(heap->handle, &entry)) {
    const auto at = reinterpret_cast<uintptr_t>(entry.lpData);
    if (entry.wFlags & PROCESS_HEAP_REGION) {
      held += entry.Region.dwCommittedSize;
      regionStart = reinterpret_cast<uintptr_t>(entry.Region.lpFirstBlock);
      regionEnd = reinterpret_cast<uintptr_t>(entry.Region.lpLastBlock);
    } else if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && (at < regionStart || at >= regionEnd)) {
      held += entry.cbData + entry.cbOverhead;
    }
  }
  HeapUnlock(heap->handle);
  return held;
}
