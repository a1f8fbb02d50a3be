#pragma once
// The address space under every POSIX private heap, and the tables that say
// which heap each part of it belongs to.
//
// Heaps take their memory in chunks of 4 MiB, aligned to their size.
// Address space is reserved from the system only as chunks are needed
// (PROT_NONE, MAP_NORESERVE: address space, no memory), so that the heaps
// fit a process whose address space is limited (RLIMIT_AS, `ulimit -v`):
// with no limit in steps of 64 GiB, which keeps the heaps' chunks together
// and the system calls few; under a limit exactly the chunks asked for. A
// chunk is made read-write when a heap takes it.
//
// The owner table says, for every chunk of the address space, which heap
// index holds it (0: none); it is a two-level table whose leaves are made
// as the reservations reach new parts of the address space and never go
// away, so that a lookup is lock-free. The heap table keeps each index's
// owner. When a heap is destroyed its chunks are mapped PROT_NONE again:
// their memory goes back to the system, but the addresses stay reserved and
// recorded for the rest of the process, so the owner of any of its
// addresses is still a few table reads away. A live heap may give chunks
// back whole (ReturnChunks): their entries are cleared first, and the
// addresses may then serve anyone.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace privateheap {

constexpr int kChunkShift = 22;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkShift;
// The user address space the table covers (x86-64 and AArch64: 47 or 48
// bits); a chunk beyond it belongs to no heap.
constexpr int kAddressBits = 48;
// Chunks per leaf of the owner table (a leaf covers 64 GiB).
constexpr int kLeafShift = 14;
constexpr std::size_t kLeafChunks = std::size_t{1} << kLeafShift;
constexpr std::size_t kLeaves = std::size_t{1} << (kAddressBits - kChunkShift - kLeafShift);
// Heap indexes run from 1; 0 marks a chunk no heap holds.
constexpr uint32_t kMaxHeaps = 65535;

struct OwnerLeaf {
  std::atomic<uint32_t> heap[kLeafChunks];
};
// The leaves of the owner table; null where no chunk was ever reserved.
extern std::atomic<OwnerLeaf*> g_ownerLeaves[kLeaves];
// Owner of every heap index ever used.
extern std::atomic<const void*> g_heapOwner[kMaxHeaps + 1];

// A new heap index for owner, or 0 when every index has been used.
uint32_t NewHeapIndex(const void* owner);
// Takes n fresh chunks for heap `index`, made read-write (reserving address
// space when what is reserved runs short): their address, or null when the
// system refuses the address space or the memory.
void* TakeChunks(std::size_t n, uint32_t index);
// Gives n chunks at address (taken by a live heap, which no longer uses
// them) back to the system whole: their entries read 0 from then on.
void ReturnChunks(void* address, std::size_t n);
// Gives the memory of every chunk of heap `index` back to the system and
// makes it inaccessible; the addresses stay reserved and recorded.
void RetireChunks(uint32_t index);
// Gives the memory of [address, address + length) back to the system; the
// pages stay read-write and read as zero when touched again. address and
// length are multiples of the page size.
void DecommitPages(void* address, std::size_t length);
// The system's page size.
std::size_t PageSize();
// Whether the process's address space is limited (RLIMIT_AS), as last seen:
// read again by every reservation and by RefreshAddressSpaceLimit. The
// heaps then give whole free chunks back to the system instead of keeping
// them reserved for reuse.
bool AddressSpaceLimited();
void RefreshAddressSpaceLimit();

// The heap index of the chunk holding address; 0 when no heap holds it.
inline uint32_t HeapIndexOf(const void* address) {
  const uintptr_t chunk = reinterpret_cast<uintptr_t>(address) >> kChunkShift;
  const uintptr_t leaf = chunk >> kLeafShift;
  if (leaf >= kLeaves) [[unlikely]] return 0;
  const OwnerLeaf* entries = g_ownerLeaves[leaf].load(std::memory_order_acquire);
  if (entries == nullptr) [[unlikely]] return 0;
  return entries->heap[chunk & (kLeafChunks - 1)].load(std::memory_order_relaxed);
}

}  // namespace privateheap
