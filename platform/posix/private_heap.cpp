// The POSIX private heap.
//
// Blocks up to 256 KiB come from 56 size classes (16-byte steps to 256,
// then four steps per doubling). Each class of a heap carves its blocks from
// chunks of its own (platform/posix/private_heap_region.h), so the class of a
// block is read from the header at the start of its chunk. Every thread keeps
// a cache per class: a list of up to B free blocks and a few full batches of
// exactly B blocks; allocation and release touch only that cache, and whole
// batches move between it and the class's central stack under the class's
// lock. Bigger blocks take runs of whole chunks; freed runs are kept for
// reuse (up to a budget still backed by memory) until compaction gives their
// memory back.
//
// A thread's cache serves one heap at a time; it is handed back to its heap
// when the thread turns to another heap and when the thread ends.
#include "platform/private_heap.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/posix/private_heap_region.h"

using namespace privateheap;

namespace {

constexpr std::size_t kMaxSmall = 256 * 1024;
constexpr int kClasses = 56;
// Chunk header size; blocks start after it, 16-byte aligned.
constexpr std::size_t kHeaderSize = 64;
// Full batches a thread keeps per class before handing one to the class.
constexpr uint32_t kCachedBatches = 4;
// Bytes of freed big-block runs kept backed by memory for reuse.
constexpr std::size_t kRetainedRunBytes = 128 * 1024 * 1024;

constexpr std::size_t ClassSize(int cls) {
  if (cls < 16) return static_cast<std::size_t>(cls + 1) * 16;
  const int top = 8 + (cls - 16) / 4;
  const int sub = (cls - 16) % 4;
  return static_cast<std::size_t>(5 + sub) << (top - 2);
}

constexpr uint32_t ClassBatch(int cls) {
  const std::size_t per = (32 * 1024) / ClassSize(cls);
  return static_cast<uint32_t>(std::clamp<std::size_t>(per, 2, 64));
}

struct ClassTables {
  uint32_t size[kClasses];
  uint32_t batch[kClasses];
};
constexpr ClassTables MakeTables() {
  ClassTables t{};
  for (int i = 0; i < kClasses; ++i) {
    t.size[i] = static_cast<uint32_t>(ClassSize(i));
    t.batch[i] = ClassBatch(i);
  }
  return t;
}
constexpr ClassTables kTables = MakeTables();
static_assert(ClassSize(kClasses - 1) == kMaxSmall, "the classes end at the small-block limit");

inline int ClassOf(std::size_t size) {
  if (size <= 256) return size == 0 ? 0 : static_cast<int>((size - 1) >> 4);
  const std::size_t s = size - 1;
  const int top = static_cast<int>(std::bit_width(s)) - 1;
  const int sub = static_cast<int>((s >> (top - 2)) & 3);
  return 16 + (top - 8) * 4 + sub;
}

// Free blocks are linked through their first word; the first block of a
// batch on a stack links the next batch through its second word.
inline void*& NextBlock(void* block) { return *static_cast<void**>(block); }
inline void*& NextBatch(void* block) { return static_cast<void**>(block)[1]; }

enum ChunkKind : uint32_t { kSmallChunk = 1, kBigBlock = 2, kFreeRun = 3 };

// At the start of every chunk run a heap holds.
struct alignas(16) ChunkHeader {
  uint32_t kind;
  uint32_t cls;          // small chunk: its class
  std::size_t chunks;    // length of the run in chunks
  std::size_t bytes;     // big block: its size
  uint32_t carved;       // small chunk: blocks carved from it
  uint32_t freeSeen;     // small chunk: scratch count of compaction
  ChunkHeader* next;     // small chunk: next of the class; free run: next free run
  uint32_t backed;       // free run: its pages still hold memory
};
static_assert(sizeof(ChunkHeader) <= kHeaderSize, "the header fits before the first block");

inline ChunkHeader* ChunkOf(const void* block) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(block) & ~(kChunkSize - 1));
}

struct alignas(64) ClassState {
  std::mutex lock;
  void* batches = nullptr;  // stack of full batches
  void* loose = nullptr;    // free blocks not in a batch
  uint32_t looseCount = 0;
  char* bump = nullptr;     // carving position in the newest chunk
  char* bumpEnd = nullptr;
  ChunkHeader* chunks = nullptr;
};

}  // namespace

struct platformPrivateHeap {
  uint32_t index = 0;
  std::mutex lock;  // free runs and big blocks
  ChunkHeader* freeRuns = nullptr;
  std::size_t backedRunBytes = 0;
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

struct ClassCache {
  void* head;         // up to B free blocks
  void* batches;      // stack of full batches
  uint32_t count;     // blocks in head
  uint32_t nBatches;  // batches on the stack
};

struct ThreadCache {
  uint32_t heapIndex;  // the heap the cache serves; 0 for none
  bool registered;     // the thread-exit hook is set
  ClassCache classes[kClasses];
};

// Constant-initialised, so that access needs no guard.
thread_local ThreadCache t_cache;

pthread_key_t s_exitKey;
std::once_flag s_exitKeyOnce;

bool TakeForFootprint(platformPrivateHeap* heap, std::size_t bytes) {
  const std::size_t limit = heap->limit.load(std::memory_order_relaxed);
  if (limit != 0 && heap->footprint.load(std::memory_order_relaxed) + bytes > limit) return false;
  heap->footprint.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

// --- Runs of chunks -------------------------------------------------------

// A run of n chunks for heap, from its free runs or fresh from the range.
// Called with heap->lock held.
ChunkHeader* TakeRun(platformPrivateHeap* heap, std::size_t n) {
  for (ChunkHeader** link = &heap->freeRuns; *link != nullptr; link = &(*link)->next) {
    ChunkHeader* run = *link;
    if (run->chunks < n) continue;
    *link = run->next;
    if (run->backed) heap->backedRunBytes -= run->chunks << kChunkShift;
    if (run->chunks > n) {
      auto* rest = reinterpret_cast<ChunkHeader*>(reinterpret_cast<char*>(run) + (n << kChunkShift));
      rest->kind = kFreeRun;
      rest->chunks = run->chunks - n;
      rest->backed = run->backed;
      if (rest->backed) heap->backedRunBytes += rest->chunks << kChunkShift;
      rest->next = heap->freeRuns;
      heap->freeRuns = rest;
    }
    run->chunks = n;
    return run;
  }
  auto* run = static_cast<ChunkHeader*>(TakeChunks(n, heap->index));
  if (run != nullptr) run->chunks = n;
  return run;
}

// Drops the memory of a run except its first page (which holds the header).
void DecommitRun(ChunkHeader* run) {
  const std::size_t page = PageSize();
  DecommitPages(reinterpret_cast<char*>(run) + page, (run->chunks << kChunkShift) - page);
}

// Puts a run on the heap's free list. Called with heap->lock held.
void GiveRun(platformPrivateHeap* heap, ChunkHeader* run, bool backed) {
  const std::size_t bytes = run->chunks << kChunkShift;
  if (backed && heap->backedRunBytes + bytes > kRetainedRunBytes) {
    DecommitRun(run);
    backed = false;
  }
  run->kind = kFreeRun;
  run->backed = backed ? 1 : 0;
  if (backed) heap->backedRunBytes += bytes;
  run->next = heap->freeRuns;
  heap->freeRuns = run;
}

// --- Big blocks -----------------------------------------------------------

void* AllocBig(platformPrivateHeap* heap, std::size_t size) {
  if (size > (std::size_t{1} << kRegionShift)) return nullptr;
  const std::size_t n = (size + kHeaderSize + kChunkSize - 1) >> kChunkShift;
  std::lock_guard<std::mutex> hold(heap->lock);
  if (!TakeForFootprint(heap, size)) return nullptr;
  ChunkHeader* run = TakeRun(heap, n);
  if (run == nullptr) {
    heap->footprint.fetch_sub(size, std::memory_order_relaxed);
    return nullptr;
  }
  run->kind = kBigBlock;
  run->bytes = size;
  return reinterpret_cast<char*>(run) + kHeaderSize;
}

void FreeBig(platformPrivateHeap* heap, ChunkHeader* run) {
  std::lock_guard<std::mutex> hold(heap->lock);
  heap->footprint.fetch_sub(run->bytes, std::memory_order_relaxed);
  GiveRun(heap, run, true);
}

// --- Classes --------------------------------------------------------------

// Carves up to want blocks of class cls into a list: the number carved
// (0 when no memory is left), the list in *list. Called with the class lock.
uint32_t Carve(platformPrivateHeap* heap, int cls, uint32_t want, void** list) {
  ClassState& cs = heap->classes[cls];
  const std::size_t size = kTables.size[cls];
  if (static_cast<std::size_t>(cs.bumpEnd - cs.bump) < size) {
    ChunkHeader* chunk;
    {
      std::lock_guard<std::mutex> hold(heap->lock);
      chunk = TakeRun(heap, 1);
    }
    if (chunk == nullptr) return 0;
    chunk->kind = kSmallChunk;
    chunk->cls = static_cast<uint32_t>(cls);
    chunk->carved = 0;
    chunk->next = cs.chunks;
    cs.chunks = chunk;
    cs.bump = reinterpret_cast<char*>(chunk) + kHeaderSize;
    cs.bumpEnd = reinterpret_cast<char*>(chunk) + kChunkSize;
  }
  std::size_t n = std::min<std::size_t>(want, static_cast<std::size_t>(cs.bumpEnd - cs.bump) / size);
  const std::size_t limit = heap->limit.load(std::memory_order_relaxed);
  if (limit != 0) {
    const std::size_t used = heap->footprint.load(std::memory_order_relaxed);
    n = used >= limit ? 0 : std::min(n, (limit - used) / size);
  }
  if (n == 0) return 0;
  heap->footprint.fetch_add(n * size, std::memory_order_relaxed);
  char* first = cs.bump;
  for (std::size_t i = 0; i + 1 < n; ++i) NextBlock(first + i * size) = first + (i + 1) * size;
  NextBlock(first + (n - 1) * size) = nullptr;
  cs.bump += n * size;
  ChunkOf(first)->carved += static_cast<uint32_t>(n);
  *list = first;
  return static_cast<uint32_t>(n);
}

// Fills an empty head list of the cache: from the cache's own batches, the
// class's batches, its loose blocks, or fresh memory. False when none is
// left.
bool Refill(platformPrivateHeap* heap, int cls, ClassCache& c) {
  const uint32_t batch = kTables.batch[cls];
  if (c.batches != nullptr) {
    c.head = c.batches;
    c.batches = NextBatch(c.head);
    --c.nBatches;
    c.count = batch;
    return true;
  }
  ClassState& cs = heap->classes[cls];
  std::lock_guard<std::mutex> hold(cs.lock);
  if (cs.batches != nullptr) {
    c.head = cs.batches;
    cs.batches = NextBatch(c.head);
    c.count = batch;
    return true;
  }
  if (cs.loose != nullptr) {
    void* head = cs.loose;
    void* last = head;
    uint32_t n = 1;
    while (n < batch && NextBlock(last) != nullptr) {
      last = NextBlock(last);
      ++n;
    }
    cs.loose = NextBlock(last);
    cs.looseCount -= n;
    NextBlock(last) = nullptr;
    c.head = head;
    c.count = n;
    return true;
  }
  c.count = Carve(heap, cls, batch, &c.head);
  return c.count != 0;
}

void PushBatch(platformPrivateHeap* heap, int cls, void* batch) {
  ClassState& cs = heap->classes[cls];
  std::lock_guard<std::mutex> hold(cs.lock);
  NextBatch(batch) = cs.batches;
  cs.batches = batch;
}

// Puts a list of blocks on the class's loose list.
void PushLoose(platformPrivateHeap* heap, int cls, void* list, uint32_t count) {
  if (list == nullptr) return;
  void* last = list;
  while (NextBlock(last) != nullptr) last = NextBlock(last);
  ClassState& cs = heap->classes[cls];
  std::lock_guard<std::mutex> hold(cs.lock);
  NextBlock(last) = cs.loose;
  cs.loose = list;
  cs.looseCount += count;
}

// Hands every block of the cache back to heap (which is alive).
void FlushCache(platformPrivateHeap* heap, ThreadCache& tc) {
  for (int cls = 0; cls < kClasses; ++cls) {
    ClassCache& c = tc.classes[cls];
    PushLoose(heap, cls, c.head, c.count);
    while (c.batches != nullptr) {
      void* batch = c.batches;
      c.batches = NextBatch(batch);
      PushBatch(heap, cls, batch);
    }
    c = ClassCache{};
  }
}

// Hands the cache back to the heap it serves, if that heap is still alive,
// and leaves it serving no heap.
void ReleaseCache(ThreadCache& tc) {
  if (tc.heapIndex != 0) {
    std::lock_guard<std::mutex> hold(s_liveLock);
    if (platformPrivateHeap* heap = s_liveHeaps[tc.heapIndex]) FlushCache(heap, tc);
  }
  for (ClassCache& c : tc.classes) c = ClassCache{};
  tc.heapIndex = 0;
}

// pthread clears the key before calling this; a release during the rest of
// the thread's teardown binds the cache again and sets the key again, so the
// destructor runs once more.
void OnThreadExit(void*) {
  ReleaseCache(t_cache);
  t_cache.registered = false;
}

// Turns the calling thread's cache to heap.
void BindCache(ThreadCache& tc, platformPrivateHeap* heap) {
  ReleaseCache(tc);
  tc.heapIndex = heap->index;
  if (!tc.registered) {
    // The value only has to be non-null for the destructor to run.
    pthread_setspecific(s_exitKey, &tc);
    tc.registered = true;
  }
}

// --- Compaction -----------------------------------------------------------

template <class F>
void ForEachFree(ClassState& cs, F&& f) {
  for (void* batch = cs.batches; batch != nullptr;) {
    void* nextBatch = NextBatch(batch);
    for (void* block = batch; block != nullptr;) {
      void* next = NextBlock(block);
      f(block);
      block = next;
    }
    batch = nextBatch;
  }
  for (void* block = cs.loose; block != nullptr;) {
    void* next = NextBlock(block);
    f(block);
    block = next;
  }
}

// Releases the chunks of a class whose every carved block is free, and the
// whole pages inside the free blocks that remain. Called with the class lock.
void CompactClass(platformPrivateHeap* heap, int cls) {
  ClassState& cs = heap->classes[cls];
  const std::size_t size = kTables.size[cls];
  const uint32_t batch = kTables.batch[cls];
  for (ChunkHeader* chunk = cs.chunks; chunk != nullptr; chunk = chunk->next) chunk->freeSeen = 0;
  ForEachFree(cs, [](void* block) { ++ChunkOf(block)->freeSeen; });

  bool anyEmpty = false;
  for (ChunkHeader* chunk = cs.chunks; chunk != nullptr; chunk = chunk->next) {
    if (chunk->carved != 0 && chunk->freeSeen == chunk->carved) anyEmpty = true;
  }
  if (anyEmpty) {
    // Rebuild the free lists without the blocks of the empty chunks.
    void* kept = nullptr;
    uint32_t keptCount = 0;
    ForEachFree(cs, [&](void* block) {
      ChunkHeader* chunk = ChunkOf(block);
      if (chunk->freeSeen == chunk->carved) return;
      NextBlock(block) = kept;
      kept = block;
      ++keptCount;
    });
    cs.batches = nullptr;
    cs.loose = nullptr;
    cs.looseCount = 0;
    while (kept != nullptr) {
      void* head = kept;
      void* last = head;
      uint32_t n = 1;
      while (n < batch && NextBlock(last) != nullptr) {
        last = NextBlock(last);
        ++n;
      }
      kept = NextBlock(last);
      if (n == batch) {
        NextBlock(last) = nullptr;
        NextBatch(head) = cs.batches;
        cs.batches = head;
      } else {
        NextBlock(last) = cs.loose;
        cs.loose = head;
        cs.looseCount += n;
      }
    }
    static_cast<void>(keptCount);
    for (ChunkHeader** link = &cs.chunks; *link != nullptr;) {
      ChunkHeader* chunk = *link;
      if (chunk->carved == 0 || chunk->freeSeen != chunk->carved) {
        link = &chunk->next;
        continue;
      }
      *link = chunk->next;
      if (ChunkOf(cs.bump) == chunk || (cs.bump != nullptr && cs.bump == reinterpret_cast<char*>(chunk) + kChunkSize)) {
        cs.bump = cs.bumpEnd = nullptr;
      }
      heap->footprint.fetch_sub(chunk->carved * size, std::memory_order_relaxed);
      chunk->chunks = 1;
      DecommitRun(chunk);
      std::lock_guard<std::mutex> hold(heap->lock);
      GiveRun(heap, chunk, false);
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

}  // namespace

platformPrivateHeap* PrivateHeapCreate(const void* owner) {
  if (owner == nullptr || !EnsureRegion()) return nullptr;
  std::call_once(s_exitKeyOnce, [] { pthread_key_create(&s_exitKey, OnThreadExit); });
  void* storage = std::aligned_alloc(alignof(platformPrivateHeap), sizeof(platformPrivateHeap));
  if (storage == nullptr) return nullptr;
  const uint32_t index = NewHeapIndex(owner);
  if (index == 0) {
    std::free(storage);
    return nullptr;
  }
  auto* heap = new (storage) platformPrivateHeap();
  heap->index = index;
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
    for (ClassCache& c : tc.classes) c = ClassCache{};
    tc.heapIndex = 0;
  }
  RetireChunks(heap->index);
  heap->~platformPrivateHeap();
  std::free(heap);
}

void* PrivateHeapAlloc(platformPrivateHeap* heap, std::size_t size) {
  if (heap == nullptr) return nullptr;
  if (size > kMaxSmall) return AllocBig(heap, size);
  const int cls = ClassOf(size);
  ThreadCache& tc = t_cache;
  if (tc.heapIndex != heap->index) [[unlikely]]
    BindCache(tc, heap);
  ClassCache& c = tc.classes[cls];
  if (c.count == 0) [[unlikely]] {
    if (!Refill(heap, cls, c)) return nullptr;
  }
  void* block = c.head;
  c.head = NextBlock(block);
  --c.count;
  return block;
}

void PrivateHeapFree(platformPrivateHeap* heap, void* block) {
  if (heap == nullptr || HeapIndexOf(block) != heap->index) return;
  ChunkHeader* chunk = ChunkOf(block);
  if (chunk->kind != kSmallChunk) {
    if (chunk->kind == kBigBlock && block == reinterpret_cast<char*>(chunk) + kHeaderSize) FreeBig(heap, chunk);
    return;
  }
  const int cls = static_cast<int>(chunk->cls);
  if (cls >= kClasses) [[unlikely]]
    return;  // not a chunk header: an address inside a big block
  ThreadCache& tc = t_cache;
  if (tc.heapIndex != heap->index) [[unlikely]]
    BindCache(tc, heap);
  ClassCache& c = tc.classes[cls];
  const uint32_t batch = kTables.batch[cls];
  if (c.count >= batch) [[unlikely]] {
    if (c.nBatches >= kCachedBatches) {
      void* oldest = c.batches;
      c.batches = NextBatch(oldest);
      --c.nBatches;
      PushBatch(heap, cls, oldest);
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

void PrivateHeapCompact(platformPrivateHeap* heap) {
  if (heap == nullptr) return;
  ThreadCache& tc = t_cache;
  if (tc.heapIndex == heap->index) {
    FlushCache(heap, tc);
  }
  for (int cls = 0; cls < kClasses; ++cls) {
    std::lock_guard<std::mutex> hold(heap->classes[cls].lock);
    CompactClass(heap, cls);
  }
  std::lock_guard<std::mutex> hold(heap->lock);
  for (ChunkHeader* run = heap->freeRuns; run != nullptr; run = run->next) {
    if (run->backed) {
      DecommitRun(run);
      run->backed = 0;
    }
  }
  heap->backedRunBytes = 0;
}

const void* PrivateHeapOwnerOf(const void* block) {
  const uint32_t index = HeapIndexOf(block);
  return index == 0 ? nullptr : g_heapOwner[index].load(std::memory_order_relaxed);
}

void PrivateHeapSetLimit(platformPrivateHeap* heap, std::size_t limit) {
  if (heap != nullptr) heap->limit.store(limit, std::memory_order_relaxed);
}

std::size_t PrivateHeapFootprint(platformPrivateHeap* heap) {
  return heap == nullptr ? 0 : heap->footprint.load(std::memory_order_relaxed);
}
