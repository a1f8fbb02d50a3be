// The platform's private heap under load: many threads allocating and
// releasing blocks of mixed sizes, blocks handed between threads, caches of
// threads that end, and ownership once the heap is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/private_heap.h"
#include "platform/process.h"

namespace {

int g_ownerA;
int g_ownerB;

struct Block {
  unsigned char* data;
  std::size_t size;
  unsigned char mark;
};

// Sizes from 0 to beyond the small-block limit, skewed to the small ones.
std::size_t SizeFor(uint32_t r) {
  switch (r % 16) {
    case 15: return 256 * 1024 + r % (512 * 1024);
    case 14:
    case 13: return 4096 + r % 60000;
    default: return r % 1024;
  }
}

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void Mark(Block& b) { std::memset(b.data, b.mark, b.size); }
bool Intact(const Block& b) {
  for (std::size_t i = 0; i < b.size; ++i) {
    if (b.data[i] != b.mark) return false;
  }
  return true;
}

TEST(PrivateHeap, ThreadsAllocateAndReleaseEachOthersBlocks) {
  platformPrivateHeap* heap = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(heap, nullptr);
  constexpr int kThreads = 8;
  constexpr int kSteps = 20000;
  std::mutex exchangeLock;
  std::vector<Block> exchange;  // blocks handed to whichever thread takes them
  std::atomic<int> damaged{0};
  std::atomic<int> failed{0};
  std::atomic<int> misowned{0};

  auto worker = [&](int id) {
    uint32_t state = 12345u + static_cast<uint32_t>(id);
    std::vector<Block> mine;
    for (int step = 0; step < kSteps; ++step) {
      const uint32_t r = NextRandom(state);
      if (mine.size() < 64 && r % 3 != 0) {
        Block b{nullptr, SizeFor(NextRandom(state)), static_cast<unsigned char>(r)};
        b.data = static_cast<unsigned char*>(PrivateHeapAlloc(heap, b.size));
        if (b.data == nullptr) {
          ++failed;
          continue;
        }
        if (PrivateHeapOwnerOf(b.data) != &g_ownerA) ++misowned;
        Mark(b);
        mine.push_back(b);
      } else if (!mine.empty()) {
        Block b = mine[r % mine.size()];
        mine[r % mine.size()] = mine.back();
        mine.pop_back();
        if (r % 4 == 0) {
          std::lock_guard<std::mutex> hold(exchangeLock);
          exchange.push_back(b);
          continue;
        }
        if (!Intact(b)) ++damaged;
        PrivateHeapFree(heap, b.data);
      }
      if (r % 7 == 0) {
        std::lock_guard<std::mutex> hold(exchangeLock);
        if (!exchange.empty()) {
          mine.push_back(exchange.back());
          exchange.pop_back();
        }
      }
    }
    for (const Block& b : mine) {
      if (!Intact(b)) ++damaged;
      PrivateHeapFree(heap, b.data);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
  for (std::thread& t : threads) t.join();
  for (const Block& b : exchange) {
    if (!Intact(b)) ++damaged;
    PrivateHeapFree(heap, b.data);
  }
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(misowned.load(), 0);
  // Every block is back (the ended threads handed their caches over), so
  // compaction leaves the heap holding nothing.
  PrivateHeapCompact(heap);
  EXPECT_EQ(PrivateHeapFootprint(heap), 0u);
  PrivateHeapDestroy(heap);
}

// A round of a long run: a big block, small blocks of a size the heap has
// not served before (which take memory of their own from where the big one
// was), everything freed, the heap compacted. The memory of the first round
// serves every later one: the big block comes back at the same few places
// instead of ever new address space.
TEST(PrivateHeap, FreedMemoryServesTheNextRoundsAfterCompaction) {
  platformPrivateHeap* heap = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(heap, nullptr);
  std::vector<void*> places;
  for (int round = 0; round < 40; ++round) {
    void* big = PrivateHeapAlloc(heap, 9 << 20);
    ASSERT_NE(big, nullptr);
    if (std::find(places.begin(), places.end(), big) == places.end()) places.push_back(big);
    PrivateHeapFree(heap, big);
    std::vector<void*> small;
    for (int i = 0; i < 8; ++i) small.push_back(PrivateHeapAlloc(heap, 100000 + 16 * (round % 4)));
    for (void* block : small) PrivateHeapFree(heap, block);
    PrivateHeapCompact(heap);
  }
  EXPECT_LE(places.size(), 3u);
  PrivateHeapDestroy(heap);
}

TEST(PrivateHeap, OwnershipOutlivesTheHeapAndNeverSpreads) {
  platformPrivateHeap* a = PrivateHeapCreate(&g_ownerA);
  platformPrivateHeap* b = PrivateHeapCreate(&g_ownerB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  void* small = PrivateHeapAlloc(a, 24);
  void* big = PrivateHeapAlloc(a, 8 << 20);
  void* other = PrivateHeapAlloc(b, 24);
  EXPECT_EQ(PrivateHeapOwnerOf(small), &g_ownerA);
  EXPECT_EQ(PrivateHeapOwnerOf(big), &g_ownerA);
  EXPECT_EQ(PrivateHeapOwnerOf(other), &g_ownerB);
  EXPECT_EQ(PrivateHeapOwnerOf(nullptr), nullptr);
  PrivateHeapDestroy(a);
  EXPECT_EQ(PrivateHeapOwnerOf(small), &g_ownerA);
  EXPECT_EQ(PrivateHeapOwnerOf(big), &g_ownerA);
  // The other heap goes on working, with blocks the first heap's release
  // cannot have disturbed.
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) {
    void* block = PrivateHeapAlloc(b, static_cast<std::size_t>(i * 13 % 3000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PrivateHeapOwnerOf(block), &g_ownerB);
    blocks.push_back(block);
  }
  for (void* block : blocks) PrivateHeapFree(b, block);
  PrivateHeapFree(b, other);
  PrivateHeapDestroy(b);
  EXPECT_EQ(PrivateHeapOwnerOf(other), &g_ownerB);
}

// FreeIfHeld frees exactly the blocks of its own live heap: a small and a
// big block go back (and serve again); a block of another live heap, of a
// destroyed heap or of the standard heap, and null, are refused and left
// untouched.
TEST(PrivateHeap, FreeIfHeldTakesOnlyItsOwnHeapsBlocks) {
  platformPrivateHeap* a = PrivateHeapCreate(&g_ownerA);
  platformPrivateHeap* b = PrivateHeapCreate(&g_ownerB);
  platformPrivateHeap* gone = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(gone, nullptr);
  void* ofGone = PrivateHeapAlloc(gone, 40);
  PrivateHeapDestroy(gone);
  auto* ofB = static_cast<unsigned char*>(PrivateHeapAlloc(b, 40));
  auto* standard = static_cast<unsigned char*>(std::malloc(40));
  ASSERT_NE(ofB, nullptr);
  ASSERT_NE(standard, nullptr);
  std::memset(ofB, 0x5a, 40);
  std::memset(standard, 0xa5, 40);
  for (void* foreign : {static_cast<void*>(ofB), ofGone, static_cast<void*>(standard), static_cast<void*>(nullptr)}) {
    EXPECT_FALSE(PrivateHeapFreeIfHeld(a, foreign)) << foreign;
  }
  EXPECT_FALSE(PrivateHeapFreeIfHeld(nullptr, ofB));
  EXPECT_TRUE(std::all_of(ofB, ofB + 40, [](unsigned char c) { return c == 0x5a; }));
  EXPECT_TRUE(std::all_of(standard, standard + 40, [](unsigned char c) { return c == 0xa5; }));
  std::free(standard);
  for (std::size_t size : {std::size_t{40}, std::size_t{8} << 20}) {
    void* block = PrivateHeapAlloc(a, size);
    ASSERT_NE(block, nullptr);
    const std::size_t held = PrivateHeapFootprint(a);
    EXPECT_TRUE(PrivateHeapFreeIfHeld(a, block)) << size;
    // The freed memory serves the next block of that size: the heap does
    // not grow.
    void* again = PrivateHeapAlloc(a, size);
    EXPECT_LE(PrivateHeapFootprint(a), held) << size;
    EXPECT_TRUE(PrivateHeapFreeIfHeld(a, again)) << size;
  }
  EXPECT_TRUE(PrivateHeapFreeIfHeld(b, ofB));
  PrivateHeapDestroy(a);
  PrivateHeapDestroy(b);
}

// A heap destroyed with many big blocks alive (each its own address range
// on Win32) still names its owner for every one of them, so that none is
// ever taken for a block of the standard heap.
TEST(PrivateHeap, EveryBigBlockOfADestroyedHeapKeepsItsOwner) {
  platformPrivateHeap* heap = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(heap, nullptr);
  std::vector<void*> blocks;
  for (int i = 0; i < 300; ++i) {
    void* block = PrivateHeapAlloc(heap, 600 * 1024);
    ASSERT_NE(block, nullptr) << "block " << i;
    blocks.push_back(block);
  }
  PrivateHeapDestroy(heap);
  int named = 0;
  for (void* block : blocks) named += PrivateHeapOwnerOf(block) == &g_ownerA ? 1 : 0;
  EXPECT_EQ(named, 300);
}

TEST(PrivateHeap, AThreadsCacheGoesBackToItsHeapWhenTheThreadEnds) {
  platformPrivateHeap* heap = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(heap, nullptr);
  std::thread([heap] {
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; ++i) blocks.push_back(PrivateHeapAlloc(heap, 100));
    for (void* block : blocks) PrivateHeapFree(heap, block);
  }).join();
  PrivateHeapCompact(heap);
  EXPECT_EQ(PrivateHeapFootprint(heap), 0u);
  PrivateHeapDestroy(heap);
}

// Under a cap, each round fills the heap with blocks of one size until it
// says no, then frees them all: the memory one size held serves the next
// size in full, without a compaction asked for in between.
TEST(PrivateHeap, MemoryFreedInOneClassServesAnotherWithinTheCap) {
  constexpr std::size_t kCap = 4 << 20;
  platformPrivateHeap* heap = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(heap, nullptr);
  PrivateHeapSetLimit(heap, kCap);
  for (std::size_t size : {48, 3000, 300 * 1024, 100, 20000}) {
    SCOPED_TRACE(size);
    std::vector<void*> blocks;
    while (blocks.size() < 2 * kCap / size) {
      void* block = PrivateHeapAlloc(heap, size);
      if (block == nullptr) break;
      std::memset(block, 0x3c, size);
      blocks.push_back(block);
    }
    EXPECT_GE(blocks.size() * size, kCap * 3 / 4);
    EXPECT_LE(blocks.size() * size, kCap);
    for (void* block : blocks) PrivateHeapFree(heap, block);
  }
  PrivateHeapDestroy(heap);
}

// Run in a process of its own under `ulimit -v 128000` (the test starts
// itself again through the shell): blocks of every size class at once, and
// big ones, three times over, each time all freed and the heap compacted.
// The heap takes address space as it needs it, in pages every class shares.
TEST(PrivateHeap, ServesEveryClassInASmallAddressSpace) {
  const char* child = std::getenv("KESTROVA_HEAP_CHILD");
  if (child == nullptr) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory: its programs cannot start under ulimit -v";
#endif
    std::error_code e;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", e);
    if (e) GTEST_SKIP() << "an address-space limit (ulimit -v) is set for POSIX programs only";
    const std::string filter = "--gtest_filter=PrivateHeap.ServesEveryClassInASmallAddressSpace";
    platformProcess* process =
        ProcStart(u"/bin/sh", {u"-c", u"ulimit -v 128000 && exec \"$0\" \"$1\"", self.u16string(),
                               std::u16string(filter.begin(), filter.end())},
                  nullptr, {u"KESTROVA_HEAP_CHILD=1"});
    ASSERT_NE(process, nullptr);
    int32_t status = -1;
    EXPECT_EQ(ProcWait(process, 120000, &status), 1);
    EXPECT_EQ(status, 0) << "the run under the limit failed (its output is above)";
    ProcClose(process);
    return;
  }
  platformPrivateHeap* heap = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(heap, nullptr);
  // Every 16 bytes to 256, then four sizes per doubling to 256 KiB, and
  // beyond that one block each of a few big sizes.
  std::vector<std::size_t> sizes;
  for (std::size_t size = 16; size <= 256; size += 16) sizes.push_back(size);
  for (std::size_t step = 64; step <= 32 * 1024; step *= 2) {
    for (std::size_t k = 5; k <= 8; ++k) sizes.push_back(k * step);
  }
  for (std::size_t size : {300 * 1024, 1 << 20, 3 << 20, 9 << 20}) sizes.push_back(size);
  for (int round = 0; round < 3; ++round) {
    std::vector<Block> blocks;
    for (std::size_t size : sizes) {
      for (int i = 0; i < (size > 256 * 1024 ? 1 : 4); ++i) {
        Block b{static_cast<unsigned char*>(PrivateHeapAlloc(heap, size)), size,
                static_cast<unsigned char>(blocks.size())};
        ASSERT_NE(b.data, nullptr) << "round " << round << ", size " << size;
        Mark(b);
        blocks.push_back(b);
      }
    }
    for (const Block& b : blocks) {
      EXPECT_TRUE(Intact(b)) << b.size;
      PrivateHeapFree(heap, b.data);
    }
    PrivateHeapCompact(heap);
  }
  PrivateHeapDestroy(heap);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the heap poisons what it does not lend out, so
// that its blocks are checked as the standard heap's are.
TEST(PrivateHeapDeathTest, TheSanitizerSeesUseAfterReleaseAndOverruns) {
  platformPrivateHeap* heap = PrivateHeapCreate(&g_ownerA);
  ASSERT_NE(heap, nullptr);
  auto touchAfterRelease = [heap](std::size_t size) {
    auto* block = static_cast<volatile char*>(PrivateHeapAlloc(heap, size));
    block[0] = 1;
    PrivateHeapFree(heap, const_cast<char*>(block));
    block[size / 2] = 2;
  };
  EXPECT_DEATH(touchAfterRelease(40), "use-after-poison");
  EXPECT_DEATH(touchAfterRelease(1 << 20), "use-after-poison");
  EXPECT_DEATH(
      {
        auto* block = static_cast<volatile char*>(PrivateHeapAlloc(heap, 20));
        block[24] = 1;  // inside the 32-byte class block, beyond the 20 asked for
      },
      "use-after-poison");
  void* fine = PrivateHeapAlloc(heap, 20);
  std::memset(fine, 0, 20);
  PrivateHeapFree(heap, fine);
  PrivateHeapDestroy(heap);
}
#endif
