#pragma once
// The memory of one POSIX private heap: chunks cut into pages of 64 KiB,
// which every size class and the middle-sized blocks of the heap share, and
// runs of whole chunks for the biggest blocks.
//
// A paged chunk keeps its table in its first page: for every page the mark
// of the span it belongs to (a size class, a big block, free) and where that
// span starts, and for every span its description. A span is a run of pages
// of one chunk: a size class carves its blocks from spans of its own, and a
// middle-sized block takes one span. A span given back makes its pages free
// for any class or block. The class of a block is therefore found from its
// address alone: the chunk is the address rounded down to 4 MiB, the page
// the next six bits, its mark one byte of the chunk's mark line.
//
// Every run of chunks starts with a header of 4 KiB: its description, a
// paged chunk's table, and in its last 64 bytes the mark line, one cache
// line read by every release. The line lies where blocks rarely start (the
// blocks of the big power-of-two classes all start on the first line of a
// system page), so that a thread cycling through many such blocks does not
// push it out of the cache. A run that holds one big block has every mark
// kPageRun.
//
// The pool's lists change under its own lock; a chunk's marks of a span
// change only while no block of the span is out, so a thread that holds a
// block may read them without it.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/posix/private_heap_region.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under the address sanitizer free blocks are poisoned, so that a use after
// release is caught as it would be on the standard heap; the heap itself
// reads and writes their links unchecked.
#define HEAP_UNCHECKED __attribute__((no_sanitize_address, noinline))
#define HEAP_POISON(address, size) __asan_poison_memory_region((address), (size))
#define HEAP_UNPOISON(address, size) __asan_unpoison_memory_region((address), (size))
#else
#define HEAP_UNCHECKED
#define HEAP_POISON(address, size) static_cast<void>(0)
#define HEAP_UNPOISON(address, size) static_cast<void>(0)
#endif

namespace privateheap {

constexpr int kPageShift = 16;
constexpr std::size_t kPageSize = std::size_t{1} << kPageShift;
constexpr uint32_t kPagesPerChunk = 1u << (kChunkShift - kPageShift);
static_assert(kPagesPerChunk == 64, "a chunk's free pages fit one 64-bit mask");
// Every page of a paged chunk but the first, which holds the table.
constexpr uint64_t kUsablePages = ~uint64_t{1};
// The largest block one span holds: every usable page of a chunk.
constexpr std::size_t kMaxSpanBlock = (kPagesPerChunk - 1) * kPageSize;
// Bytes before the block of a run of chunks (its header).
constexpr std::size_t kRunHeaderSize = 4096;
// Where a run's mark line lies.
constexpr std::size_t kMarkLine = kRunHeaderSize - kPagesPerChunk;

// Page marks below kPageRun are size classes.
constexpr uint8_t kPageRun = 252;     // a run of chunks holding one block
constexpr uint8_t kPageBig = 253;     // the span of one block
constexpr uint8_t kPageHeader = 254;  // the chunk's table
constexpr uint8_t kPageFree = 255;

enum RunKind : uint32_t { kPagedChunk = 1, kBigRun = 2, kFreeRun = 3 };

// At the start of every run of chunks the heap holds.
struct alignas(16) RunHeader {
  uint32_t kind;
  uint32_t backed;     // free run: its pages still hold memory
  std::size_t chunks;  // length of the run in chunks
  std::size_t bytes;   // big run: its block's size
  RunHeader* next;     // free run: the next free run; paged chunk: the next paged chunk
};
static_assert(sizeof(RunHeader) <= kRunHeaderSize, "the header fits before the block");

struct Span {
  uint32_t pages;
  uint32_t carved;    // class span: blocks carved from it
  uint32_t freeSeen;  // class span: scratch count of compaction
  std::size_t bytes;  // big span: its block's size
  Span* next;         // class span: the class's next span
};

struct PagedChunk {
  RunHeader run;
  uint64_t freePages;   // bit i: page i is free
  uint64_t dirtyPages;  // bit i: free page i still holds memory
  uint8_t spanFirst[kPagesPerChunk];  // the first page of the page's span
  Span spans[kPagesPerChunk];         // valid at a span's first page
};
static_assert(sizeof(PagedChunk) <= kMarkLine, "the table fits before the mark line");

inline RunHeader* RunOf(const void* address) {
  return reinterpret_cast<RunHeader*>(reinterpret_cast<uintptr_t>(address) & ~(kChunkSize - 1));
}
inline uint32_t PageOf(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) >> kPageShift) & (kPagesPerChunk - 1);
}
// The mark line of the run that address lies in (its first chunk).
inline uint8_t* MarksOf(const void* address) { return reinterpret_cast<uint8_t*>(RunOf(address)) + kMarkLine; }
// The mark of the page address lies on: its class, or kPageRun, kPageBig,
// kPageHeader, kPageFree.
inline uint32_t MarkOf(const void* address) { return MarksOf(address)[PageOf(address)]; }
// The span of an address in a paged chunk.
inline Span* SpanOf(const void* address) {
  auto* chunk = reinterpret_cast<PagedChunk*>(RunOf(address));
  return &chunk->spans[chunk->spanFirst[PageOf(address)]];
}
// Where a span's memory starts.
inline char* SpanStart(const Span* span) {
  auto* chunk = reinterpret_cast<PagedChunk*>(RunOf(span));
  return reinterpret_cast<char*>(chunk) + (static_cast<std::size_t>(span - chunk->spans) << kPageShift);
}

class PagePool {
 public:
  explicit PagePool(uint32_t heapIndex) : m_heapIndex(heapIndex) {}
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // A span of pages (1 to kPagesPerChunk - 1) marked mark (a size class or
  // kPageBig), its description cleared: null when no memory is left.
  Span* TakeSpan(uint32_t pages, uint8_t mark);
  // Frees the pages of span: at once given back to the system (decommit),
  // or kept with their memory until the next compaction.
  void GiveSpan(Span* span, bool decommit);
  // A run of n chunks, its header's chunks set: null when none is left.
  RunHeader* TakeRun(std::size_t n);
  // Frees a run (its memory still there): kept for reuse while the budget
  // of such memory allows, else without its memory; under an address-space
  // limit given back to the system whole.
  void GiveRun(RunHeader* run);
  // Gives the memory of every free page and run back to the system, makes
  // chunks whose pages are all free free runs, and joins free runs that
  // touch; under an address-space limit the free runs go back whole.
  void Compact();

 private:
  RunHeader* TakeRunLocked(std::size_t n);
  void GiveRunLocked(RunHeader* run, bool backed);
  void JoinRuns();

  std::mutex m_lock;
  const uint32_t m_heapIndex;
  RunHeader* m_freeRuns = nullptr;
  std::size_t m_backedRunBytes = 0;  // bytes of free runs that still hold memory
  PagedChunk* m_chunks = nullptr;
};

}  // namespace privateheap
