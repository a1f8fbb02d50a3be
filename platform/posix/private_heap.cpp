// The POSIX private heap.
//
// Blocks up to 256 KiB come from 56 size classes (16-byte steps to 256,
// then four steps per doubling). The heap's memory is chunks of 4 MiB
// (platform/posix/private_heap_region.h) cut into pages of 64 KiB that all
// classes share (platform/posix/private_heap_pages.h): a class carves its
// blocks from spans of 1 to 16 pages, taken from the heap's free pages as it
// needs them, so a class holds no more than its blocks and the rest of the
// span it carves from. The class of a block is read from the table of its
// chunk.
//
// Every thread keeps a cache per class: a list of up to B free blocks and a
// few full batches of exactly B blocks (B and the number of batches fall as
// the class grows, so that a cache holds up to some 1 MiB per class).
// Allocation and release touch only that cache. Whole batches move between
// the cache and the class's free lists, which are split into stripes, each
// under a spin lock of its own: a thread hands its batches to its own stripe
// and takes from it first, then from the others, so that threads rarely meet
// on a lock and memory freed by one thread still serves the others. Fresh
// blocks are carved from the class's newest span under the class's carving
// lock.
//
// Bigger blocks take a span of their own (up to 63 pages), the biggest runs
// of whole chunks; freed runs are kept for reuse (up to a budget still
// backed by memory) until compaction gives their memory back. Compaction
// also gives back the spans of a class whose every block is free, whose
// pages then serve any class or block, and the whole pages inside big free
// blocks. An allocation that finds no memory (the system's or the test
// cap's) compacts the heap and tries once more, so that memory one class
// freed serves another before the heap says no.
//
// A thread's cache serves one heap at a time; it is handed back to its heap
// when the thread turns to another heap and when the thread ends.
#include "platform/private_heap.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/posix/private_heap_pages.h"
#include "platform/posix/private_heap_region.h"

using namespace privateheap;

namespace {

constexpr std::size_t kMaxSmall = 256 * 1024;
constexpr int kClasses = 56;
static_assert(kClasses <= kPageBig, "a page's mark holds every class");
// Stripes of every class's free lists.
constexpr uint32_t kStripes = 8;
// The largest block asked for that is tried at all.
constexpr std::size_t kMaxBlock = std::size_t{1} << 46;

constexpr std::size_t ClassSize(int cls) {
  if (cls < 16) return static_cast<std::size_t>(cls + 1) * 16;
  const int top = 8 + (cls - 16) / 4;
  const int sub = (cls - 16) % 4;
  return static_cast<std::size_t>(5 + sub) << (top - 2);
}

// Blocks in a batch: about 64 KiB of them (16 KiB of the smallest), 2 to
// 1024. Big batches keep the blocks a thread works with close together and
// make trips to the shared lists rare.
constexpr uint32_t ClassBatch(int cls) {
  return static_cast<uint32_t>(std::clamp<std::size_t>((64 * 1024) / ClassSize(cls), 2, 1024));
}

// Full batches a thread's cache keeps: about 1 MiB of them, at least one. A
// thread that keeps a thousand 1 KiB blocks alive cycles them through its own
// cache; with less, every round trip of a batch through the shared lists
// comes back with blocks gone cold, which on many threads cost several times
// the trip itself.
constexpr uint32_t ClassCachedBatches(int cls) {
  return static_cast<uint32_t>(std::clamp<std::size_t>((1024 * 1024) / (ClassBatch(cls) * ClassSize(cls)), 1, 128));
}

// Pages of a class's span: room for at least eight blocks, 1 to 16 pages.
constexpr uint32_t ClassSpanPages(int cls) {
  uint32_t pages = 1;
  while (pages < 16 && pages * kPageSize < 8 * ClassSize(cls)) pages *= 2;
  return pages;
}

struct ClassTables {
  uint32_t size[kClasses];
  uint32_t batch[kClasses];
  uint32_t cachedBatches[kClasses];
  uint32_t spanPages[kClasses];
};
constexpr ClassTables MakeTables() {
  ClassTables t{};
  for (int i = 0; i < kClasses; ++i) {
    t.size[i] = static_cast<uint32_t>(ClassSize(i));
    t.batch[i] = ClassBatch(i);
    t.cachedBatches[i] = ClassCachedBatches(i);
    t.spanPages[i] = ClassSpanPages(i);
  }
  return t;
}
constexpr ClassTables kTables = MakeTables();
static_assert(ClassSize(kClasses - 1) == kMaxSmall, "the classes end at the small-block limit");

inline int ClassOf(std::size_t size) {
  if (size <= 256) [[likely]] return static_cast<int>((size - (size != 0)) >> 4);
  const std::size_t s = size - 1;
  const int top = static_cast<int>(std::bit_width(s)) - 1;
  const int sub = static_cast<int>((s >> (top - 2)) & 3);
  return 16 + (top - 8) * 4 + sub;
}

// Free blocks are linked through their first word; the first block of a
// batch on a stack links the next batch through its second word. A Link
// reads or writes one such word.
class Link {
 public:
  explicit Link(void** word) : m_word(word) {}
  HEAP_UNCHECKED operator void*() const { return *m_word; }
  HEAP_UNCHECKED Link& operator=(void* value) {
    *m_word = value;
    return *this;
  }

 private:
  void** m_word;
};
inline Link NextBlock(void* block) { return Link(static_cast<void**>(block)); }
inline Link NextBatch(void* block) { return Link(static_cast<void**>(block) + 1); }

// A lock for critical sections of a few instructions: spins (politely)
// rather than sleeping in the kernel, and yields when the wait goes on.
class SpinLock {
 public:
  void lock() {
    int spins = 0;
    while (m_locked.exchange(true, std::memory_order_acquire)) {
      while (m_locked.load(std::memory_order_relaxed)) {
        if (++spins < 128) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          sched_yield();
        }
      }
    }
  }
  void unlock() { m_locked.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_locked{false};
};

// One stripe of a class's free lists. The list heads are atomic only so
// that a thread may glance at them without the lock; they change under it.
struct alignas(64) Stripe {
  SpinLock lock;
  std::atomic<void*> batches{nullptr};  // stack of full batches
  std::atomic<void*> loose{nullptr};    // free blocks not in a batch
};

struct ClassState {
  Stripe stripes[kStripes];
  std::mutex carveLock;  // the carving position, the spans and their counts
  char* bump = nullptr;  // carving position in the newest span
  char* bumpEnd = nullptr;
  Span* bumpSpan = nullptr;
  Span* spans = nullptr;  // every span of the class
};

}  // namespace

struct platformPrivateHeap {
  explicit platformPrivateHeap(uint32_t heapIndex) : pages(heapIndex), index(heapIndex) {}
  // The pool first: index, read by every allocation and release, stays off
  // the first line of the record, which an allocator that aligns the record
  // to a system page would put in the cache set of every page-aligned block.
  PagePool pages;
  const uint32_t index;
  std::atomic<std::size_t> footprint{0};
  std::atomic<std::size_t> limit{0};
  ClassState classes[kClasses];
};

namespace {

// The heap of every index that is alive; null once destroyed. Guarded by
// s_liveLock so that a thread handing its cache back cannot race the heap's
// destruction.
std::mutex s_liveLock;
platformPrivateHeap* s_liveHeaps[kMaxHeaps + 1];

// A thread's cache of every class, each field one array over the classes, so
// that the common paths reach a class's head and count by scaled indexing.
struct ThreadCache {
  uint32_t heapIndex;              // the heap the cache serves; 0 for none
  uint32_t stripe;                 // the thread's own stripe
  bool registered;                 // the thread-exit hook is set
  void* head[kClasses];            // up to B free blocks
  uint32_t count[kClasses];        // blocks in head
  void* batches[kClasses];         // stack of full batches
  uint32_t nBatches[kClasses];     // batches on the stack
};

// One class of a thread's cache.
struct ClassCache {
  void*& head;
  uint32_t& count;
  void*& batches;
  uint32_t& nBatches;
  void Clear() {
    head = batches = nullptr;
    count = nBatches = 0;
  }
};
inline ClassCache CacheOf(ThreadCache& tc, uint32_t cls) {
  return ClassCache{tc.head[cls], tc.count[cls], tc.batches[cls], tc.nBatches[cls]};
}

// Constant-initialised, so that access needs no guard; initial-exec, so that
// access is one %fs-relative address and no call (the heap is linked into
// programs, never into a library loaded at run time).
thread_local ThreadCache t_cache [[gnu::tls_model("initial-exec")]];

// Threads whose caches hand batches to each stripe (of every heap), so that
// a new thread takes a stripe of its own while there are stripes to spare.
std::atomic<uint32_t> s_stripeUsers[kStripes];
pthread_key_t s_exitKey;
std::once_flag s_exitKeyOnce;

bool TakeForFootprint(platformPrivateHeap* heap, std::size_t bytes) {
  const std::size_t limit = heap->limit.load(std::memory_order_relaxed);
  if (limit != 0 && heap->footprint.load(std::memory_order_relaxed) + bytes > limit) return false;
  heap->footprint.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

// --- Big blocks -----------------------------------------------------------

// A block of its own: a span of pages, or for the biggest a run of chunks
// with a header before the block.
void* AllocBig(platformPrivateHeap* heap, std::size_t size) {
  if (size > kMaxBlock || !TakeForFootprint(heap, size)) return nullptr;
  char* block = nullptr;
  if (size <= kMaxSpanBlock) {
    const auto pages = static_cast<uint32_t>((size + kPageSize - 1) >> kPageShift);
    if (Span* span = heap->pages.TakeSpan(pages, kPageBig)) {
      span->bytes = size;
      block = SpanStart(span);
    }
  } else if (RunHeader* run = heap->pages.TakeRun((size + kRunHeaderSize + kChunkSize - 1) >> kChunkShift)) {
    run->kind = kBigRun;
    run->bytes = size;
    std::memset(MarksOf(run), kPageRun, kPagesPerChunk);
    block = reinterpret_cast<char*>(run) + kRunHeaderSize;
  }
  if (block == nullptr) {
    heap->footprint.fetch_sub(size, std::memory_order_relaxed);
    return nullptr;
  }
  HEAP_UNPOISON(block, size);
  return block;
}

// The span of a block of its own (null for any other address of the span).
Span* BigSpanOf(void* block) {
  Span* span = SpanOf(block);
  return SpanStart(span) == block ? span : nullptr;
}

void FreeBigSpan(platformPrivateHeap* heap, Span* span) {
  HEAP_POISON(SpanStart(span), span->bytes);
  heap->footprint.fetch_sub(span->bytes, std::memory_order_relaxed);
  heap->pages.GiveSpan(span, false);
}

void FreeBigRun(platformPrivateHeap* heap, RunHeader* run) {
  HEAP_POISON(reinterpret_cast<char*>(run) + kRunHeaderSize, run->bytes);
  heap->footprint.fetch_sub(run->bytes, std::memory_order_relaxed);
  heap->pages.GiveRun(run);
}

// --- Classes --------------------------------------------------------------

// Cuts the first up to max blocks off *list: the number cut, the cut list
// (terminated) in *taken.
uint32_t CutList(void** list, uint32_t max, void** taken) {
  void* head = *list;
  void* last = head;
  uint32_t n = 1;
  while (n < max && NextBlock(last) != nullptr) {
    last = NextBlock(last);
    ++n;
  }
  *list = NextBlock(last);
  NextBlock(last) = nullptr;
  *taken = head;
  return n;
}

// Where a class's first block starts in a span: 0 to 15 cache lines in,
// after the span's page. The blocks of a power-of-two class would
// otherwise all begin on the same line of their system pages and compete
// for the few cache sets that line maps to; spread over sixteen lines, a
// thousand of them stay in the cache. The colour takes the span's spare
// bytes, or one block of a span that holds sixteen or more (its address
// space only: the memory of a part never carved is never touched).
std::size_t SpanColour(const Span* span, std::size_t size) {
  const std::size_t colour = (PageOf(SpanStart(span)) % 16) * 64;
  const std::size_t bytes = static_cast<std::size_t>(span->pages) << kPageShift;
  return colour <= bytes % size || bytes / size >= 16 ? colour : 0;
}

// Carves up to want blocks of class cls into a list: the number carved
// (0 when no memory is left), the list in *list.
uint32_t Carve(platformPrivateHeap* heap, int cls, uint32_t want, void** list) {
  ClassState& cs = heap->classes[cls];
  const std::size_t size = kTables.size[cls];
  std::size_t n = want;
  const std::size_t limit = heap->limit.load(std::memory_order_relaxed);
  if (limit != 0) {
    const std::size_t used = heap->footprint.load(std::memory_order_relaxed);
    n = used >= limit ? 0 : std::min(n, (limit - used) / size);
    if (n == 0) return 0;
  }
  std::lock_guard<std::mutex> hold(cs.carveLock);
  if (static_cast<std::size_t>(cs.bumpEnd - cs.bump) < size) {
    Span* span = heap->pages.TakeSpan(kTables.spanPages[cls], static_cast<uint8_t>(cls));
    if (span == nullptr) return 0;
    span->next = cs.spans;
    cs.spans = span;
    cs.bumpSpan = span;
    cs.bumpEnd = SpanStart(span) + (static_cast<std::size_t>(span->pages) << kPageShift);
    cs.bump = SpanStart(span) + SpanColour(span, size);
  }
  n = std::min<std::size_t>(n, static_cast<std::size_t>(cs.bumpEnd - cs.bump) / size);
  heap->footprint.fetch_add(n * size, std::memory_order_relaxed);
  char* first = cs.bump;
  HEAP_POISON(first, n * size);
  for (std::size_t i = 0; i + 1 < n; ++i) NextBlock(first + i * size) = first + (i + 1) * size;
  NextBlock(first + (n - 1) * size) = nullptr;
  cs.bump += n * size;
  cs.bumpSpan->carved += static_cast<uint32_t>(n);
  *list = first;
  return static_cast<uint32_t>(n);
}

// Takes one batch, or up to a batch of loose blocks, from a stripe: the
// number of blocks (0 when it has none).
uint32_t TakeFromStripe(Stripe& s, uint32_t batch, void** list) {
  if (s.batches.load(std::memory_order_relaxed) == nullptr && s.loose.load(std::memory_order_relaxed) == nullptr) {
    return 0;
  }
  std::lock_guard<SpinLock> hold(s.lock);
  if (void* top = s.batches.load(std::memory_order_relaxed)) {
    s.batches.store(NextBatch(top), std::memory_order_relaxed);
    *list = top;
    return batch;
  }
  void* loose = s.loose.load(std::memory_order_relaxed);
  if (loose == nullptr) return 0;
  const uint32_t n = CutList(&loose, batch, list);
  s.loose.store(loose, std::memory_order_relaxed);
  return n;
}

// Fills an empty head list of the cache: from the cache's own batches, the
// class's stripes (the thread's own first), or fresh memory. False when
// none is left.
bool Refill(platformPrivateHeap* heap, int cls, ClassCache c, uint32_t stripe) {
  const uint32_t batch = kTables.batch[cls];
  if (c.batches != nullptr) {
    c.head = c.batches;
    c.batches = NextBatch(c.head);
    --c.nBatches;
    c.count = batch;
    return true;
  }
  ClassState& cs = heap->classes[cls];
  for (uint32_t i = 0; i < kStripes; ++i) {
    c.count = TakeFromStripe(cs.stripes[(stripe + i) % kStripes], batch, &c.head);
    if (c.count != 0) return true;
  }
  c.count = Carve(heap, cls, batch, &c.head);
  return c.count != 0;
}

void PushBatch(platformPrivateHeap* heap, int cls, uint32_t stripe, void* batch) {
  Stripe& s = heap->classes[cls].stripes[stripe];
  std::lock_guard<SpinLock> hold(s.lock);
  NextBatch(batch) = s.batches.load(std::memory_order_relaxed);
  s.batches.store(batch, std::memory_order_relaxed);
}

// Puts a list of blocks on a stripe's loose list.
void PushLoose(platformPrivateHeap* heap, int cls, uint32_t stripe, void* list) {
  if (list == nullptr) return;
  void* last = list;
  while (NextBlock(last) != nullptr) last = NextBlock(last);
  Stripe& s = heap->classes[cls].stripes[stripe];
  std::lock_guard<SpinLock> hold(s.lock);
  NextBlock(last) = s.loose.load(std::memory_order_relaxed);
  s.loose.store(list, std::memory_order_relaxed);
}

// Hands every block of the cache back to heap (which is alive).
void FlushCache(platformPrivateHeap* heap, ThreadCache& tc) {
  for (int cls = 0; cls < kClasses; ++cls) {
    ClassCache c = CacheOf(tc, cls);
    PushLoose(heap, cls, tc.stripe, c.head);
    while (c.batches != nullptr) {
      void* batch = c.batches;
      c.batches = NextBatch(batch);
      PushBatch(heap, cls, tc.stripe, batch);
    }
    c.Clear();
  }
}

// Hands the cache back to the heap it serves, if that heap is still alive,
// and leaves it serving no heap.
void ReleaseCache(ThreadCache& tc) {
  if (tc.heapIndex != 0) {
    std::lock_guard<std::mutex> hold(s_liveLock);
    if (platformPrivateHeap* heap = s_liveHeaps[tc.heapIndex]) FlushCache(heap, tc);
  }
  for (uint32_t cls = 0; cls < kClasses; ++cls) CacheOf(tc, cls).Clear();
  tc.heapIndex = 0;
}

// pthread clears the key before calling this; a release during the rest of
// the thread's teardown binds the cache again and sets the key again, so the
// destructor runs once more.
void OnThreadExit(void*) {
  ReleaseCache(t_cache);
  s_stripeUsers[t_cache.stripe].fetch_sub(1, std::memory_order_relaxed);
  t_cache.registered = false;
}

// The stripe with the fewest threads, now counted as used once more.
uint32_t TakeStripe() {
  uint32_t best = 0;
  uint32_t fewest = UINT32_MAX;
  for (uint32_t i = 0; i < kStripes; ++i) {
    const uint32_t users = s_stripeUsers[i].load(std::memory_order_relaxed);
    if (users < fewest) {
      fewest = users;
      best = i;
    }
  }
  s_stripeUsers[best].fetch_add(1, std::memory_order_relaxed);
  return best;
}

// Turns the calling thread's cache to heap.
void BindCache(ThreadCache& tc, platformPrivateHeap* heap) {
  ReleaseCache(tc);
  tc.heapIndex = heap->index;
  if (!tc.registered) {
    tc.stripe = TakeStripe();
    // The value only has to be non-null for the destructor to run.
    pthread_setspecific(s_exitKey, &tc);
    tc.registered = true;
  }
}

// --- Compaction -----------------------------------------------------------

// Calls f on every free block in the class's stripes (locks held).
template <class F>
void ForEachFree(ClassState& cs, F&& f) {
  for (Stripe& s : cs.stripes) {
    for (void* batch = s.batches.load(std::memory_order_relaxed); batch != nullptr;) {
      void* nextBatch = NextBatch(batch);
      for (void* block = batch; block != nullptr;) {
        void* next = NextBlock(block);
        f(block);
        block = next;
      }
      batch = nextBatch;
    }
    for (void* block = s.loose.load(std::memory_order_relaxed); block != nullptr;) {
      void* next = NextBlock(block);
      f(block);
      block = next;
    }
  }
}

// Gives back the spans of a class whose every carved block is free (their
// pages then serve any class), and the whole pages inside the free blocks
// that remain. Called with every lock of the class held.
void CompactClass(platformPrivateHeap* heap, int cls) {
  ClassState& cs = heap->classes[cls];
  const std::size_t size = kTables.size[cls];
  const uint32_t batch = kTables.batch[cls];
  for (Span* span = cs.spans; span != nullptr; span = span->next) span->freeSeen = 0;
  ForEachFree(cs, [](void* block) { ++SpanOf(block)->freeSeen; });
  auto empty = [](const Span* span) { return span->carved != 0 && span->freeSeen == span->carved; };

  bool anyEmpty = false;
  for (Span* span = cs.spans; span != nullptr; span = span->next) anyEmpty = anyEmpty || empty(span);
  if (anyEmpty) {
    // Rebuild the free lists without the blocks of the empty spans, into
    // the first stripe.
    void* kept = nullptr;
    ForEachFree(cs, [&](void* block) {
      if (empty(SpanOf(block))) return;
      NextBlock(block) = kept;
      kept = block;
    });
    for (Stripe& s : cs.stripes) {
      s.batches.store(nullptr, std::memory_order_relaxed);
      s.loose.store(nullptr, std::memory_order_relaxed);
    }
    Stripe& first = cs.stripes[0];
    while (kept != nullptr) {
      void* taken;
      const uint32_t n = CutList(&kept, batch, &taken);
      if (n == batch) {
        NextBatch(taken) = first.batches.load(std::memory_order_relaxed);
        first.batches.store(taken, std::memory_order_relaxed);
      } else {
        void* last = taken;
        while (NextBlock(last) != nullptr) last = NextBlock(last);
        NextBlock(last) = first.loose.load(std::memory_order_relaxed);
        first.loose.store(taken, std::memory_order_relaxed);
      }
    }
    for (Span** link = &cs.spans; *link != nullptr;) {
      Span* span = *link;
      if (!empty(span)) {
        link = &span->next;
        continue;
      }
      *link = span->next;
      if (cs.bumpSpan == span) {
        cs.bump = cs.bumpEnd = nullptr;
        cs.bumpSpan = nullptr;
      }
      heap->footprint.fetch_sub(span->carved * size, std::memory_order_relaxed);
      heap->pages.GiveSpan(span, true);
    }
  }
  // Whole pages inside free blocks hold nothing; the first one keeps the links.
  const std::size_t page = PageSize();
  if (size >= 2 * page) {
    ForEachFree(cs, [&](void* block) {
      const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + 2 * sizeof(void*) + page - 1) & ~(page - 1);
      const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
      if (end > start) DecommitPages(reinterpret_cast<void*>(start), end - start);
    });
  }
}

// --- The paths beyond the thread's cache ----------------------------------

void* AllocFromHeap(platformPrivateHeap* heap, std::size_t size) {
  if (size > kMaxSmall) return AllocBig(heap, size);
  const int cls = ClassOf(size);
  ThreadCache& tc = t_cache;
  if (tc.heapIndex != heap->index) BindCache(tc, heap);
  ClassCache c = CacheOf(tc, cls);
  if (c.count == 0 && !Refill(heap, cls, c, tc.stripe)) return nullptr;
  void* block = c.head;
  c.head = NextBlock(block);
  --c.count;
  HEAP_UNPOISON(block, size);
  return block;
}

// Kept out of line so that the common paths stay short. When the heap has
// no memory for the block, what its classes hold free is given back first
// (compaction), and the block is tried once more.
[[gnu::noinline]] void* AllocSlow(platformPrivateHeap* heap, std::size_t size) {
  if (heap == nullptr) return nullptr;
  if (void* block = AllocFromHeap(heap, size)) return block;
  PrivateHeapCompact(heap);
  return AllocFromHeap(heap, size);
}

[[gnu::noinline]] void FreeSlow(platformPrivateHeap* heap, void* block) {
  const uint32_t mark = MarkOf(block);
  if (mark == kPageRun) {
    RunHeader* run = RunOf(block);
    if (run->kind == kBigRun && block == reinterpret_cast<char*>(run) + kRunHeaderSize) FreeBigRun(heap, run);
    return;
  }
  if (mark == kPageBig) {
    if (Span* span = BigSpanOf(block)) FreeBigSpan(heap, span);
    return;
  }
  if (mark >= kClasses) return;  // not a block: the chunk's table, a free page, inside a big block
  const int cls = static_cast<int>(mark);
  HEAP_POISON(block, kTables.size[cls]);
  ThreadCache& tc = t_cache;
  if (tc.heapIndex != heap->index) BindCache(tc, heap);
  ClassCache c = CacheOf(tc, cls);
  if (c.count >= kTables.batch[cls]) {
    // The full head list becomes a cached batch; beyond the cached batches
    // one goes to the thread's stripe.
    if (c.nBatches >= kTables.cachedBatches[cls]) {
      void* batch = c.batches;
      c.batches = NextBatch(batch);
      --c.nBatches;
      PushBatch(heap, cls, tc.stripe, batch);
    }
    NextBatch(c.head) = c.batches;
    c.batches = c.head;
    ++c.nBatches;
    c.head = nullptr;
    c.count = 0;
  }
  NextBlock(block) = c.head;
  c.head = block;
  ++c.count;
}

}  // namespace

platformPrivateHeap* PrivateHeapCreate(const void* owner) {
  if (owner == nullptr) return nullptr;
  std::call_once(s_exitKeyOnce, [] { pthread_key_create(&s_exitKey, OnThreadExit); });
  void* storage = std::aligned_alloc(alignof(platformPrivateHeap), sizeof(platformPrivateHeap));
  if (storage == nullptr) return nullptr;
  const uint32_t index = NewHeapIndex(owner);
  if (index == 0) {
    std::free(storage);
    return nullptr;
  }
  auto* heap = new (storage) platformPrivateHeap(index);
  std::lock_guard<std::mutex> hold(s_liveLock);
  s_liveHeaps[index] = heap;
  return heap;
}

void PrivateHeapDestroy(platformPrivateHeap* heap) {
  if (heap == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(s_liveLock);
    s_liveHeaps[heap->index] = nullptr;
  }
  ThreadCache& tc = t_cache;
  if (tc.heapIndex == heap->index) {
    for (uint32_t cls = 0; cls < kClasses; ++cls) CacheOf(tc, cls).Clear();
    tc.heapIndex = 0;
  }
  RetireChunks(heap->index);
  heap->~platformPrivateHeap();
  std::free(heap);
}

void* PrivateHeapAlloc(platformPrivateHeap* heap, std::size_t size) {
  if (size <= kMaxSmall && heap != nullptr) [[likely]] {
    ThreadCache& tc = t_cache;
    if (tc.heapIndex == heap->index) [[likely]] {
      const int cls = ClassOf(size);
      if (void* block = tc.head[cls]) [[likely]] {
        tc.head[cls] = NextBlock(block);
        --tc.count[cls];
        HEAP_UNPOISON(block, size);
        return block;
      }
    }
  }
  return AllocSlow(heap, size);
}

namespace {

// The release of a block that heap holds: the thread's cache when it can
// take the block, else FreeSlow.
inline void FreeHeld(platformPrivateHeap* heap, void* block) {
  const uint32_t cls = MarkOf(block);
  ThreadCache& tc = t_cache;
  if (cls < kClasses && tc.heapIndex == heap->index) [[likely]] {
    ClassCache c = CacheOf(tc, cls);
    if (c.count < kTables.batch[cls]) [[likely]] {
      HEAP_POISON(block, kTables.size[cls]);
      NextBlock(block) = c.head;
      c.head = block;
      ++c.count;
      return;
    }
  }
  FreeSlow(heap, block);
}

}  // namespace

void PrivateHeapFree(platformPrivateHeap* heap, void* block) {
  if (heap == nullptr || HeapIndexOf(block) != heap->index) return;
  FreeHeld(heap, block);
}

bool PrivateHeapFreeIfHeld(platformPrivateHeap* heap, void* block) {
  if (heap == nullptr || HeapIndexOf(block) != heap->index) [[unlikely]] return false;
  FreeHeld(heap, block);
  return true;
}

void PrivateHeapCompact(platformPrivateHeap* heap) {
  if (heap == nullptr) return;
  RefreshAddressSpaceLimit();
  ThreadCache& tc = t_cache;
  if (tc.heapIndex == heap->index) FlushCache(heap, tc);
  for (int cls = 0; cls < kClasses; ++cls) {
    ClassState& cs = heap->classes[cls];
    std::lock_guard<std::mutex> carving(cs.carveLock);
    for (Stripe& s : cs.stripes) s.lock.lock();
    CompactClass(heap, cls);
    for (Stripe& s : cs.stripes) s.lock.unlock();
  }
  heap->pages.Compact();
}

namespace {

// Whether block is where a block of the live heap it lies in starts (a
// class block on its span's grid, a big span's or a big run's block), as
// HeapValidate tells it on Win32. An address inside a block is none. The
// chunk's table is read: the heap must stay alive meanwhile.
bool IsBlockStart(const void* block) {
  const uint32_t mark = MarkOf(block);
  if (mark < kClasses) {
    const Span* span = SpanOf(block);
    const std::size_t size = kTables.size[mark];
    const char* first = SpanStart(span) + SpanColour(span, size);
    const char* end = SpanStart(span) + (static_cast<std::size_t>(span->pages) << kPageShift);
    const char* at = static_cast<const char*>(block);
    return at >= first && at + size <= end && static_cast<std::size_t>(at - first) % size == 0;
  }
  if (mark == kPageRun) {
    const RunHeader* run = RunOf(block);
    return run->kind == kBigRun && block == reinterpret_cast<const char*>(run) + kRunHeaderSize;
  }
  return mark == kPageBig && BigSpanOf(const_cast<void*>(block)) != nullptr;
}

}  // namespace

const void* PrivateHeapOwnerOf(const void* block) {
  const uint32_t index = HeapIndexOf(block);
  if (index == 0) return nullptr;
  const void* owner = g_heapOwner[index].load(std::memory_order_relaxed);
  // A destroyed heap's memory is gone: its whole range stays its owner's.
  std::lock_guard<std::mutex> hold(s_liveLock);
  if (s_liveHeaps[index] == nullptr) return owner;
  return IsBlockStart(block) ? owner : nullptr;
}

void PrivateHeapSetLimit(platformPrivateHeap* heap, std::size_t limit) {
  if (heap != nullptr) heap->limit.store(limit, std::memory_order_relaxed);
}

std::size_t PrivateHeapFootprint(platformPrivateHeap* heap) {
  return heap == nullptr ? 0 : heap->footprint.load(std::memory_order_relaxed);
}

std::size_t PrivateHeapBlockSize(platformPrivateHeap* heap, const void* block) {
  if (heap == nullptr || block == nullptr || HeapIndexOf(block) != heap->index) return 0;
  const uint32_t mark = MarkOf(block);
  if (mark < kClasses) return kTables.size[mark];
  if (mark == kPageRun) {
    const RunHeader* run = RunOf(block);
    return run->kind == kBigRun && block == reinterpret_cast<const char*>(run) + kRunHeaderSize ? run->bytes : 0;
  }
  const Span* span = mark == kPageBig ? BigSpanOf(const_cast<void*>(block)) : nullptr;
  return span != nullptr ? span->bytes : 0;
}

std::size_t PrivateHeapHeldBytes(platformPrivateHeap* heap) { return PrivateHeapFootprint(heap); }
