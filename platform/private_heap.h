#pragma once
// A private heap: growable, separate from the run-time library's standard
// heap, thread-safe, and released whole when it is destroyed.
//
// Win32: HeapCreate (growable, no initial size, no maximum, default options),
// HeapAlloc, HeapFree, HeapCompact, HeapDestroy.
// POSIX: a heap of our own (platform/posix/private_heap*.cpp) in chunks of
// address space reserved as the heaps grow (so that they work in a small
// address-space limit, `ulimit -v`): pages of 64 KiB shared by every size
// class and the middle-sized blocks, per-thread caches, the biggest blocks
// in runs of whole chunks, memory given back to the system by compaction.
//
// Ownership. Every heap is created for an owner, an identity its creator
// picks. PrivateHeapOwnerOf tells, for any address, the owner of the heap that
// gave it, also after that heap has been destroyed: the address space of a
// destroyed heap stays reserved for the rest of the process (its memory goes
// back to the system), so no later allocation of any allocator can land there
// and be mistaken for one of its blocks.
//
// A heap must not be used while, or after, it is destroyed; apart from that
// every function is safe from any thread.
#include <cstddef>
#include <cstdint>

struct platformPrivateHeap;

// Creates a heap belonging to owner (not null). Null when no heap can be
// made (the system refuses, or the process has made too many heaps).
platformPrivateHeap* PrivateHeapCreate(const void* owner);
// Releases the heap with every block still in it. Null is ignored. Every
// address range of the heap is recorded first, however many it has (one per
// big block on Win32); on Win32, when memory for that record cannot be had,
// the heap is kept instead (its memory stays taken, its blocks keep naming
// their owner) and must not be used again.
void PrivateHeapDestroy(platformPrivateHeap* heap);

// A block of at least size bytes, not zeroed, aligned for any fundamental
// type (16 bytes on 64-bit POSIX, 8 on 32-bit Windows). Null when heap is
// null or cannot supply the block (or the test limit would be exceeded); on
// POSIX only after the heap has compacted itself (PrivateHeapCompact) and
// tried again, so that memory freed in one size class serves another. A
// size of 0 gives a unique block of the smallest size.
void* PrivateHeapAlloc(platformPrivateHeap* heap, std::size_t size);
// Gives block back to heap. Null and blocks of heaps already destroyed are
// ignored; on POSIX any other foreign address is ignored too. On Win32 a
// block of another live heap or of the standard heap must not be passed.
void PrivateHeapFree(platformPrivateHeap* heap, void* block);
// Gives block back to heap when heap (alive) holds it: true then. False,
// with nothing done, for null and for any address heap does not hold (a
// block of another heap, alive or destroyed, or of no heap at all). Safe for
// any address on both systems; on POSIX two table reads decide, on Win32 one
// HeapValidate.
bool PrivateHeapFreeIfHeld(platformPrivateHeap* heap, void* block);
// Coalesces the free memory of heap and gives what no block uses back to the
// system (POSIX: memory of blocks held by the caches of other threads stays;
// pages no block uses serve every size class again, and under an
// address-space limit, RLIMIT_AS, whole free chunks go back as address
// space too).
void PrivateHeapCompact(platformPrivateHeap* heap);

// The owner of the heap that gave block: for a live heap, block must be
// where one of its blocks starts (an address inside a block is not one);
// for a destroyed heap, any address of the memory it held. Null for any
// other address. The same answers on both systems: on Win32 one
// HeapValidate per live heap, then a range check over destroyed heaps; on
// POSIX table reads under the lock that keeps heaps alive meanwhile.
const void* PrivateHeapOwnerOf(const void* block);

// For tests: caps the bytes the heap holds for blocks at limit (0: no cap).
// Beyond the cap PrivateHeapAlloc gives null. What counts: on Win32 the
// sizes of the live blocks allocated since a limit was first set (the
// counting starts then, so that the product pays nothing for it); on POSIX
// the memory taken for blocks (blocks freed into the heap's free lists
// still count until compaction releases them, which an allocation the cap
// refuses does first; big blocks stop counting when freed).
void PrivateHeapSetLimit(platformPrivateHeap* heap, std::size_t limit);
// The bytes counted against the cap (see PrivateHeapSetLimit).
std::size_t PrivateHeapFootprint(platformPrivateHeap* heap);

// The usable size of block, which heap (alive) gave out and which is not
// yet freed: at least the size asked for; the same value from the block's
// allocation to its release. Win32 HeapSize; POSIX the block's size class,
// or a big block's size. 0 for null and for a block of a heap already
// destroyed (on POSIX for any address the heap does not hold).
std::size_t PrivateHeapBlockSize(platformPrivateHeap* heap, const void* block);
// The bytes of system memory the heap holds for its blocks, in use or free
// in its own lists (call PrivateHeapCompact first for the figure after
// compaction). Win32: the committed bytes of its regions and its big
// blocks (HeapWalk); POSIX: the memory taken for blocks, as
// PrivateHeapFootprint counts it. 0 for null.
std::size_t PrivateHeapHeldBytes(platformPrivateHeap* heap);
