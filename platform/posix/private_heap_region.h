#pragma once
// The address range under every POSIX private heap, and the tables that say
// which heap each part of it belongs to.
//
// At the first heap's creation one large range is reserved (PROT_NONE,
// MAP_NORESERVE: address space only). It is cut into chunks of 4 MiB,
// aligned to their size, that are handed out in address order and never
// twice: a heap takes runs of chunks (made read-write when taken), and when
// the heap is destroyed its chunks are mapped PROT_NONE again, which gives
// their memory back to the system but keeps the addresses reserved. The
// chunk table, one entry per chunk, keeps the index of the heap that took
// the chunk for the rest of the process, and the heap table keeps each
// index's owner; so the owner of any address is two table reads away,
// whether its heap is alive or not.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace privateheap {

constexpr int kChunkShift = 22;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkShift;
// Largest reservation tried (1 TiB); smaller ones are tried when the system
// refuses it.
constexpr int kRegionShift = 40;
constexpr std::size_t kMaxChunks = std::size_t{1} << (kRegionShift - kChunkShift);
// Heap indexes run from 1; 0 marks a chunk no heap has taken.
constexpr uint32_t kMaxHeaps = 65535;

// The reserved range; both 0 until the first heap is created.
extern std::atomic<uintptr_t> g_regionBase;
extern std::atomic<std::size_t> g_regionSize;
// Heap index of every chunk ever taken.
extern std::atomic<uint32_t> g_chunkHeap[kMaxChunks];
// Owner of every heap index ever used.
extern std::atomic<const void*> g_heapOwner[kMaxHeaps + 1];

// Reserves the range if that has not happened yet: true when it exists.
bool EnsureRegion();
// A new heap index for owner, or 0 when every index has been used.
uint32_t NewHeapIndex(const void* owner);
// Takes n fresh chunks for heap `index`, made read-write: their address, or
// null when the range is used up or the system refuses the memory.
void* TakeChunks(std::size_t n, uint32_t index);
// Gives the memory of every chunk of heap `index` back to the system and
// makes it inaccessible; the addresses stay reserved and recorded.
void RetireChunks(uint32_t index);
// Gives the memory of [address, address + length) back to the system; the
// pages stay read-write and read as zero when touched again. address and
// length are multiples of the page size.
void DecommitPages(void* address, std::size_t length);
// The system's page size.
std::size_t PageSize();

// The heap index of the chunk holding address; 0 outside the range.
inline uint32_t HeapIndexOf(const void* address) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - g_regionBase.load(std::memory_order_relaxed);
  if (offset >= g_regionSize.load(std::memory_order_relaxed)) [[unlikely]] return 0;
  return g_chunkHeap[offset >> kChunkShift].load(std::memory_order_relaxed);
}

}  // namespace privateheap
