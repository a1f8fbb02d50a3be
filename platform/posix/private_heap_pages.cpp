// The pages and chunk runs of a POSIX private heap.
#include "platform/posix/private_heap_pages.h"

#include <bit>

namespace privateheap {

namespace {

// Bytes of freed runs kept with their memory for reuse.
constexpr std::size_t kRetainedRunBytes = 128 * 1024 * 1024;

uint64_t PageBits(uint32_t first, uint32_t pages) {
  const uint64_t ones = pages >= 64 ? ~uint64_t{0} : (uint64_t{1} << pages) - 1;
  return ones << first;
}

// The first page of the lowest run of n free pages in mask; -1 when none.
int FindFreePages(uint64_t mask, uint32_t n) {
  uint64_t starts = mask;
  for (uint32_t i = 1; i < n && starts != 0; ++i) starts &= mask >> i;
  return starts == 0 ? -1 : std::countr_zero(starts);
}

// Drops the memory of a run except its first system page (the header's).
void DecommitRun(RunHeader* run) {
  const std::size_t page = PageSize();
  DecommitPages(reinterpret_cast<char*>(run) + page, (run->chunks << kChunkShift) - page);
}

// Gives the memory of the pages of mask back to the system, one call per
// run of neighbouring pages.
void DecommitMasked(PagedChunk* chunk, uint64_t mask) {
  while (mask != 0) {
    const int first = std::countr_zero(mask);
    const int length = std::countr_one(mask >> first);
    DecommitPages(reinterpret_cast<char*>(chunk) + (static_cast<std::size_t>(first) << kPageShift),
                  static_cast<std::size_t>(length) << kPageShift);
    mask &= ~PageBits(static_cast<uint32_t>(first), static_cast<uint32_t>(length));
  }
}

// The free runs in address order (a merge sort of the list).
RunHeader* SortRuns(RunHeader* list) {
  if (list == nullptr || list->next == nullptr) return list;
  RunHeader* slow = list;
  for (RunHeader* fast = list->next; fast != nullptr && fast->next != nullptr; fast = fast->next->next) {
    slow = slow->next;
  }
  RunHeader* second = slow->next;
  slow->next = nullptr;
  RunHeader* a = SortRuns(list);
  RunHeader* b = SortRuns(second);
  RunHeader head{};
  RunHeader* tail = &head;
  while (a != nullptr && b != nullptr) {
    RunHeader*& lower = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? a : b;
    tail->next = lower;
    tail = lower;
    lower = lower->next;
  }
  tail->next = a != nullptr ? a : b;
  return head.next;
}

// Gives a free run back to the system whole.
void ReturnRun(RunHeader* run) {
  // Nothing of the sanitizer's marks may stay behind for whoever maps
  // these addresses next.
  HEAP_UNPOISON(run, run->chunks << kChunkShift);
  ReturnChunks(run, run->chunks);
}

}  // namespace

Span* PagePool::TakeSpan(uint32_t pages, uint8_t mark) {
  std::lock_guard<std::mutex> hold(m_lock);
  PagedChunk* chunk = m_chunks;
  int first = -1;
  for (; chunk != nullptr; chunk = reinterpret_cast<PagedChunk*>(chunk->run.next)) {
    if (static_cast<uint32_t>(std::popcount(chunk->freePages)) < pages) continue;
    first = FindFreePages(chunk->freePages, pages);
    if (first >= 0) break;
  }
  if (chunk == nullptr) {
    RunHeader* run = TakeRunLocked(1);
    if (run == nullptr) return nullptr;
    const bool backed = run->kind == kFreeRun && run->backed != 0;
    chunk = reinterpret_cast<PagedChunk*>(run);
    chunk->run.kind = kPagedChunk;
    chunk->freePages = kUsablePages;
    // Pages of a run that still held memory are given back at the next
    // compaction if no span takes them first.
    chunk->dirtyPages = backed ? kUsablePages : 0;
    uint8_t* marks = MarksOf(chunk);
    marks[0] = kPageHeader;
    chunk->spanFirst[0] = 0;
    for (uint32_t i = 1; i < kPagesPerChunk; ++i) marks[i] = kPageFree;
    chunk->run.next = m_chunks != nullptr ? &m_chunks->run : nullptr;
    m_chunks = chunk;
    first = FindFreePages(chunk->freePages, pages);
    if (first < 0) return nullptr;  // more pages than a chunk has
  }
  const uint64_t bits = PageBits(static_cast<uint32_t>(first), pages);
  chunk->freePages &= ~bits;
  chunk->dirtyPages &= ~bits;
  uint8_t* marks = MarksOf(chunk);
  for (uint32_t i = 0; i < pages; ++i) {
    marks[first + i] = mark;
    chunk->spanFirst[first + i] = static_cast<uint8_t>(first);
  }
  Span* span = &chunk->spans[first];
  *span = Span{pages, 0, 0, 0, nullptr};
  return span;
}

void PagePool::GiveSpan(Span* span, bool decommit) {
  auto* chunk = reinterpret_cast<PagedChunk*>(RunOf(span));
  const auto first = static_cast<uint32_t>(span - chunk->spans);
  if (decommit) DecommitPages(SpanStart(span), static_cast<std::size_t>(span->pages) << kPageShift);
  std::lock_guard<std::mutex> hold(m_lock);
  const uint64_t bits = PageBits(first, span->pages);
  for (uint32_t i = 0; i < span->pages; ++i) MarksOf(chunk)[first + i] = kPageFree;
  chunk->freePages |= bits;
  if (!decommit) chunk->dirtyPages |= bits;
}

RunHeader* PagePool::TakeRun(std::size_t n) {
  std::lock_guard<std::mutex> hold(m_lock);
  return TakeRunLocked(n);
}

// The smallest free run that holds n chunks is taken (and cut when
// longer), so that small requests leave the long runs whole for big
// blocks; else fresh chunks. The run keeps the kind and the backed flag it
// had (kFreeRun) or is fresh (kind 0).
RunHeader* PagePool::TakeRunLocked(std::size_t n) {
  RunHeader** best = nullptr;
  for (RunHeader** link = &m_freeRuns; *link != nullptr; link = &(*link)->next) {
    const std::size_t chunks = (*link)->chunks;
    if (chunks < n || (best != nullptr && chunks >= (*best)->chunks)) continue;
    best = link;
    if (chunks == n) break;
  }
  if (best != nullptr) {
    RunHeader* run = *best;
    *best = run->next;
    if (run->backed) m_backedRunBytes -= run->chunks << kChunkShift;
    HEAP_UNPOISON(run, run->chunks << kChunkShift);  // what a freed big block left
    if (run->chunks > n) {
      auto* rest = reinterpret_cast<RunHeader*>(reinterpret_cast<char*>(run) + (n << kChunkShift));
      rest->kind = kFreeRun;
      rest->chunks = run->chunks - n;
      rest->backed = run->backed;
      if (rest->backed) m_backedRunBytes += rest->chunks << kChunkShift;
      rest->next = m_freeRuns;
      m_freeRuns = rest;
    }
    run->chunks = n;
    return run;
  }
  auto* fresh = static_cast<RunHeader*>(TakeChunks(n, m_heapIndex));
  if (fresh != nullptr) {
    fresh->kind = 0;
    fresh->backed = 0;
    fresh->chunks = n;
  }
  return fresh;
}

void PagePool::GiveRun(RunHeader* run) {
  std::lock_guard<std::mutex> hold(m_lock);
  GiveRunLocked(run, true);
}

void PagePool::GiveRunLocked(RunHeader* run, bool backed) {
  if (AddressSpaceLimited()) {
    ReturnRun(run);
    return;
  }
  const std::size_t bytes = run->chunks << kChunkShift;
  if (backed && m_backedRunBytes + bytes > kRetainedRunBytes) {
    DecommitRun(run);
    backed = false;
  }
  run->kind = kFreeRun;
  run->backed = backed ? 1 : 0;
  if (backed) m_backedRunBytes += bytes;
  run->next = m_freeRuns;
  m_freeRuns = run;
}

// Joins the free runs that lie next to each other into one, so that a run
// once cut for a paged chunk serves a big block again when the pieces are
// free. Every run must be without memory (compaction decommits them first).
void PagePool::JoinRuns() {
  m_freeRuns = SortRuns(m_freeRuns);
  for (RunHeader* run = m_freeRuns; run != nullptr; run = run->next) {
    while (run->next != nullptr &&
           reinterpret_cast<char*>(run) + (run->chunks << kChunkShift) == reinterpret_cast<char*>(run->next)) {
      RunHeader* joined = run->next;
      run->chunks += joined->chunks;
      run->next = joined->next;
      // The joined header's page held memory; the run's first page keeps its own.
      DecommitPages(joined, PageSize());
    }
  }
}

void PagePool::Compact() {
  std::lock_guard<std::mutex> hold(m_lock);
  for (PagedChunk** link = &m_chunks; *link != nullptr;) {
    PagedChunk* chunk = *link;
    DecommitMasked(chunk, chunk->dirtyPages);
    chunk->dirtyPages = 0;
    if (chunk->freePages != kUsablePages) {
      link = reinterpret_cast<PagedChunk**>(&chunk->run.next);
      continue;
    }
    // Every page is free: the chunk becomes a free run, for a big block or
    // another paged chunk.
    *link = reinterpret_cast<PagedChunk*>(chunk->run.next);
    chunk->run.chunks = 1;
    GiveRunLocked(&chunk->run, false);
  }
  for (RunHeader* run = m_freeRuns; run != nullptr; run = run->next) {
    if (run->backed) {
      DecommitRun(run);
      run->backed = 0;
    }
  }
  m_backedRunBytes = 0;
  JoinRuns();
  if (AddressSpaceLimited()) {
    while (RunHeader* run = m_freeRuns) {
      m_freeRuns = run->next;
      ReturnRun(run);
    }
  }
}

}  // namespace privateheap
