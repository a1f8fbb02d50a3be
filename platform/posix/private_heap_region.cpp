// The address space of the POSIX private heaps and its ownership tables.
#include "platform/posix/private_heap_region.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace privateheap {

std::atomic<OwnerLeaf*> g_ownerLeaves[kLeaves];
std::atomic<const void*> g_heapOwner[kMaxHeaps + 1];

namespace {

std::mutex s_regionLock;  // the reservation, the owner table's entries and leaves, heap indexes
// Reserved address space no heap has taken yet: [s_spareStart, s_spareEnd).
uintptr_t s_spareStart = 0;
uintptr_t s_spareEnd = 0;
uint32_t s_nextHeap = 1;
std::atomic<bool> s_limited{false};

// Chunks reserved at a time while the address space is not limited.
constexpr std::size_t kReserveStep = kLeafChunks;

constexpr int kReserveFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

bool LimitIsSet() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

std::atomic<uint32_t>& EntryOf(uintptr_t chunk) {
  return g_ownerLeaves[chunk >> kLeafShift].load(std::memory_order_relaxed)->heap[chunk & (kLeafChunks - 1)];
}

// Makes the leaves of the owner table for chunks [first, first + n): false
// when they lie beyond the table or no memory can be had for a leaf.
bool MakeLeaves(uintptr_t first, std::size_t n) {
  const uintptr_t last = first + n - 1;
  if ((last >> kLeafShift) >= kLeaves) return false;
  for (uintptr_t leaf = first >> kLeafShift; leaf <= (last >> kLeafShift); ++leaf) {
    if (g_ownerLeaves[leaf].load(std::memory_order_relaxed) != nullptr) continue;
    void* memory = mmap(nullptr, sizeof(OwnerLeaf), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    // Zero pages: every entry reads 0 until set.
    g_ownerLeaves[leaf].store(static_cast<OwnerLeaf*>(memory), std::memory_order_release);
  }
  return true;
}

// Reserves n chunks of address space on a chunk boundary as the spare
// range: false when the system refuses. The range is first asked for at
// its size (the system places it below the last one, so it is often
// aligned already), else with one chunk more to align it in.
bool Reserve(std::size_t n) {
  const std::size_t bytes = n << kChunkShift;
  if (bytes >> kChunkShift != n) return false;
  uintptr_t base = 0;
  void* raw = mmap(nullptr, bytes, PROT_NONE, kReserveFlags, -1, 0);
  if (raw != MAP_FAILED && (reinterpret_cast<uintptr_t>(raw) & (kChunkSize - 1)) == 0) {
    base = reinterpret_cast<uintptr_t>(raw);
  } else {
    if (raw != MAP_FAILED) munmap(raw, bytes);
    raw = mmap(nullptr, bytes + kChunkSize, PROT_NONE, kReserveFlags, -1, 0);
    if (raw == MAP_FAILED) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    base = (start + kChunkSize - 1) & ~(kChunkSize - 1);
    if (base > start) munmap(raw, base - start);
    const uintptr_t end = start + bytes + kChunkSize;
    if (end > base + bytes) munmap(reinterpret_cast<void*>(base + bytes), end - (base + bytes));
  }
  if (!MakeLeaves(base >> kChunkShift, n)) {
    munmap(reinterpret_cast<void*>(base), bytes);
    return false;
  }
  s_spareStart = base;
  s_spareEnd = base + bytes;
  return true;
}

}  // namespace

std::size_t PageSize() {
  static const std::size_t page = [] {
    const long value = sysconf(_SC_PAGESIZE);
    return value > 0 ? static_cast<std::size_t>(value) : std::size_t{4096};
  }();
  return page;
}

bool AddressSpaceLimited() { return s_limited.load(std::memory_order_relaxed); }

void RefreshAddressSpaceLimit() { s_limited.store(LimitIsSet(), std::memory_order_relaxed); }

uint32_t NewHeapIndex(const void* owner) {
  std::lock_guard<std::mutex> hold(s_regionLock);
  if (s_nextHeap > kMaxHeaps) return 0;
  const uint32_t index = s_nextHeap++;
  g_heapOwner[index].store(owner, std::memory_order_release);
  return index;
}

void* TakeChunks(std::size_t n, uint32_t index) {
  if (n == 0) return nullptr;
  std::lock_guard<std::mutex> hold(s_regionLock);
  if (((s_spareEnd - s_spareStart) >> kChunkShift) < n) {
    // What is left of the spare range is too short: back to the system with
    // it, and a new range.
    if (s_spareEnd > s_spareStart) munmap(reinterpret_cast<void*>(s_spareStart), s_spareEnd - s_spareStart);
    s_spareStart = s_spareEnd = 0;
    const bool limited = LimitIsSet();
    s_limited.store(limited, std::memory_order_relaxed);
    if (!(!limited && Reserve(std::max(n, kReserveStep))) && !Reserve(n)) return nullptr;
  }
  auto* address = reinterpret_cast<void*>(s_spareStart);
  if (mprotect(address, n << kChunkShift, PROT_READ | PROT_WRITE) != 0) return nullptr;
  const uintptr_t first = s_spareStart >> kChunkShift;
  for (std::size_t i = 0; i < n; ++i) EntryOf(first + i).store(index, std::memory_order_relaxed);
  s_spareStart += n << kChunkShift;
  return address;
}

void ReturnChunks(void* address, std::size_t n) {
  std::lock_guard<std::mutex> hold(s_regionLock);
  const uintptr_t first = reinterpret_cast<uintptr_t>(address) >> kChunkShift;
  for (std::size_t i = 0; i < n; ++i) EntryOf(first + i).store(0, std::memory_order_relaxed);
  munmap(address, n << kChunkShift);
}

void RetireChunks(uint32_t index) {
  std::lock_guard<std::mutex> hold(s_regionLock);
  for (std::size_t leaf = 0; leaf < kLeaves; ++leaf) {
    OwnerLeaf* entries = g_ownerLeaves[leaf].load(std::memory_order_relaxed);
    if (entries == nullptr) continue;
    std::size_t i = 0;
    while (i < kLeafChunks) {
      if (entries->heap[i].load(std::memory_order_relaxed) != index) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < kLeafChunks && entries->heap[end].load(std::memory_order_relaxed) == index) ++end;
      // A fresh PROT_NONE mapping over the run drops its pages and its
      // commit charge in one step; the range stays reserved.
      auto* address = reinterpret_cast<void*>(((leaf << kLeafShift) + i) << kChunkShift);
      mmap(address, (end - i) << kChunkShift, PROT_NONE, kReserveFlags | MAP_FIXED, -1, 0);
      i = end;
    }
  }
}

void DecommitPages(void* address, std::size_t length) {
  if (length != 0) madvise(address, length, MADV_DONTNEED);
}

}  // namespace privateheap
