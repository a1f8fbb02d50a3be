// The reserved range of the POSIX private heaps and its ownership tables.
#include "platform/posix/private_heap_region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

namespace privateheap {

std::atomic<uintptr_t> g_regionBase{0};
std::atomic<std::size_t> g_regionSize{0};
std::atomic<uint32_t> g_chunkHeap[kMaxChunks];
std::atomic<const void*> g_heapOwner[kMaxHeaps + 1];

namespace {

std::mutex s_regionLock;     // the reservation, the next free chunk, heap indexes
std::size_t s_nextChunk = 0;  // chunks below it have been taken
uint32_t s_nextHeap = 1;

// The smallest reservation tried before giving up.
constexpr int kMinRegionShift = 26;

}  // namespace

std::size_t PageSize() {
  static const std::size_t page = [] {
    const long value = sysconf(_SC_PAGESIZE);
    return value > 0 ? static_cast<std::size_t>(value) : std::size_t{4096};
  }();
  return page;
}

bool EnsureRegion() {
  std::lock_guard<std::mutex> hold(s_regionLock);
  if (g_regionSize.load(std::memory_order_relaxed) != 0) return true;
  for (int shift = kRegionShift; shift >= kMinRegionShift; --shift) {
    const std::size_t size = std::size_t{1} << shift;
    // One chunk more, so that the range can start on a chunk boundary.
    void* raw = mmap(nullptr, size + kChunkSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) continue;
    const uintptr_t base = (reinterpret_cast<uintptr_t>(raw) + kChunkSize - 1) & ~(kChunkSize - 1);
    g_regionBase.store(base, std::memory_order_relaxed);
    g_regionSize.store(size, std::memory_order_release);
    return true;
  }
  return false;
}

uint32_t NewHeapIndex(const void* owner) {
  std::lock_guard<std::mutex> hold(s_regionLock);
  if (s_nextHeap > kMaxHeaps) return 0;
  const uint32_t index = s_nextHeap++;
  g_heapOwner[index].store(owner, std::memory_order_release);
  return index;
}

void* TakeChunks(std::size_t n, uint32_t index) {
  std::lock_guard<std::mutex> hold(s_regionLock);
  const std::size_t total = g_regionSize.load(std::memory_order_relaxed) >> kChunkShift;
  if (n == 0 || n > total - s_nextChunk) return nullptr;
  auto* address = reinterpret_cast<void*>(g_regionBase.load(std::memory_order_relaxed) + (s_nextChunk << kChunkShift));
  if (mprotect(address, n << kChunkShift, PROT_READ | PROT_WRITE) != 0) return nullptr;
  for (std::size_t i = 0; i < n; ++i) g_chunkHeap[s_nextChunk + i].store(index, std::memory_order_relaxed);
  s_nextChunk += n;
  return address;
}

void RetireChunks(uint32_t index) {
  std::lock_guard<std::mutex> hold(s_regionLock);
  const uintptr_t base = g_regionBase.load(std::memory_order_relaxed);
  std::size_t i = 0;
  while (i < s_nextChunk) {
    if (g_chunkHeap[i].load(std::memory_order_relaxed) != index) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < s_nextChunk && g_chunkHeap[end].load(std::memory_order_relaxed) == index) ++end;
    // A fresh PROT_NONE mapping over the run drops its pages and its commit
    // charge in one step; the range stays ours.
    void* address = reinterpret_cast<void*>(base + (i << kChunkShift));
    mmap(address, (end - i) << kChunkShift, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    i = end;
  }
}

void DecommitPages(void* address, std::size_t length) {
  if (length != 0) madvise(address, length, MADV_DONTNEED);
}

}  // namespace privateheap
