// The memory manager on its real heap, without attaching it to the glue:
// allocation, release, ownership across the heap's lifetime, the test
// controls, and CompactMemory's probe on a heap the test provides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "platform/private_heap.h"

namespace {

// The process's manager with a fresh heap for each test (not attached).
class MemoryManager : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Manager().CreateHeap(), 1); }
  void TearDown() override {
    memSetHeapLimitForTesting(0);
    memFailAllocationForTesting(0);
    memFailAllAllocationsForTesting(0);
    memSetSystemFactsForTesting(0, 0);
    memCountBytesInUse(0);
    Manager().DestroyHeap();
  }
  static memMemoryManagerClass& Manager() { return GetMemoryManager(); }
};

void Fill(void* block, std::size_t size, unsigned seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7);
}
bool Holds(const void* block, std::size_t size, unsigned seed) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<unsigned char>(seed + i * 7)) return false;
  }
  return true;
}

TEST_F(MemoryManager, SizeZeroGivesNullAndOddSizesGetTheirEvenByte) {
  EXPECT_EQ(Manager().Allocate(0, 0, 0, nullptr), nullptr);
  // Many 5-byte blocks, each filled with 6 bytes: none may overlap another.
  std::vector<void*> blocks;
  for (unsigned i = 0; i < 500; ++i) {
    void* block = Manager().Allocate(5, 0, 0, u"owner");
    ASSERT_NE(block, nullptr);
    Fill(block, 6, i);
    blocks.push_back(block);
  }
  for (unsigned i = 0; i < blocks.size(); ++i) EXPECT_TRUE(Holds(blocks[i], 6, i)) << i;
  for (void* block : blocks) Manager().Free(block);
  Manager().Free(nullptr);
  Manager().ReservedA(-1);
  Manager().ReservedB(12345);
}

TEST_F(MemoryManager, BlocksOfEverySizeKeepTheirContent) {
  const uint32_t sizes[] = {1, 2, 15, 16, 17, 100, 255, 256, 257, 1000, 4096, 5000, 65536, 200000,
                            262144, 262145, 1 << 20, 5 << 20};
  std::vector<void*> blocks;
  for (unsigned i = 0; i < std::size(sizes); ++i) {
    void* block = Manager().Allocate(sizes[i], 0, 0, nullptr);
    ASSERT_NE(block, nullptr) << sizes[i];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * sizeof(void*)), 0u) << sizes[i];
    Fill(block, sizes[i], i);
    blocks.push_back(block);
  }
  for (unsigned i = 0; i < std::size(sizes); ++i) EXPECT_TRUE(Holds(blocks[i], sizes[i], i)) << sizes[i];
  for (void* block : blocks) Manager().Free(block);
}

TEST_F(MemoryManager, OwnsItsBlocksBeforeAndAfterTheHeapIsGone) {
  void* mine = Manager().Allocate(64, 0, 0, nullptr);
  void* big = Manager().Allocate(3 << 20, 0, 0, nullptr);
  void* standard = std::malloc(64);
  int32_t local = 0;
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(Manager().OwnsBlock(mine), 1);
  EXPECT_EQ(Manager().OwnsBlock(big), 1);
  EXPECT_EQ(Manager().OwnsBlock(standard), 0);
  EXPECT_EQ(Manager().OwnsBlock(&local), 0);
  EXPECT_EQ(Manager().OwnsBlock(nullptr), 0);

  Manager().DestroyHeap();
  EXPECT_EQ(Manager().Allocate(64, 0, 0, nullptr), nullptr);  // no heap
  EXPECT_EQ(Manager().OwnsBlock(mine), 1);
  EXPECT_EQ(Manager().OwnsBlock(big), 1);

  // A new heap: the old blocks are still recognised, and releasing one is
  // ignored instead of reaching the new heap.
  ASSERT_EQ(Manager().CreateHeap(), 1);
  Manager().Free(mine);
  Manager().Free(big);
  EXPECT_EQ(Manager().OwnsBlock(mine), 1);
  void* fresh = Manager().Allocate(64, 0, 0, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, mine);
  Manager().Free(fresh);

  // The standard heap never lands where a destroyed heap was.
  std::vector<void*> later;
  bool claimed = false;
  for (int i = 0; i < 2000; ++i) {
    void* block = std::malloc(static_cast<std::size_t>(16 + (i % 7) * 4000));
    claimed = claimed || Manager().OwnsBlock(block) != 0;
    later.push_back(block);
  }
  for (void* block : later) std::free(block);
  std::free(standard);
  EXPECT_FALSE(claimed);
}

// The live heap owns the addresses it handed out, not the addresses inside
// them: the same answers on every platform, for small, medium and big blocks.
TEST_F(MemoryManager, AnAddressInsideABlockIsNotABlock) {
  for (const uint32_t size : {16u, 100u, 4096u, 70000u, 300000u, 5000000u}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<char*>(Manager().Allocate(size, 0, 0, nullptr));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Manager().OwnsBlock(block), 1);
    EXPECT_EQ(Manager().OwnsBlock(block + 8), 0);
    EXPECT_EQ(Manager().OwnsBlock(block + size - 8), 0);
    Manager().Free(block);
  }
}

TEST_F(MemoryManager, AnotherManagerDoesNotOwnTheseBlocks) {
  static memMemoryManagerClass& other = *new memMemoryManagerClass();  // the glue may ask it later
  ASSERT_EQ(other.CreateHeap(), 1);
  void* mine = Manager().Allocate(100, 0, 0, nullptr);
  void* theirs = other.Allocate(100, 0, 0, nullptr);
  EXPECT_EQ(Manager().OwnsBlock(theirs), 0);
  EXPECT_EQ(other.OwnsBlock(mine), 0);
  EXPECT_EQ(other.OwnsBlock(theirs), 1);
  other.Free(theirs);
  other.DestroyHeap();
  EXPECT_EQ(Manager().OwnsBlock(theirs), 0);
  EXPECT_EQ(other.OwnsBlock(theirs), 1);
  Manager().Free(mine);
}

TEST_F(MemoryManager, TheHeapLimitMakesAllocationFailUntilBlocksComeBack) {
  const std::size_t before = PrivateHeapFootprint(Manager().Heap());
  memSetHeapLimitForTesting(before + (1 << 20));
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) {
    void* block = Manager().Allocate(64 * 1024, 0, 0, nullptr);
    if (block == nullptr) break;
    blocks.push_back(block);
  }
  EXPECT_GE(blocks.size(), 8u);
  EXPECT_LE(blocks.size(), 16u);
  EXPECT_EQ(Manager().Allocate(64 * 1024, 0, 0, nullptr), nullptr);
  EXPECT_EQ(Manager().Allocate(4 << 20, 0, 0, nullptr), nullptr);
  for (void* block : blocks) Manager().Free(block);
  void* again = Manager().Allocate(64 * 1024, 0, 0, nullptr);
  EXPECT_NE(again, nullptr);
  Manager().Free(again);
  memSetHeapLimitForTesting(0);
  void* big = Manager().Allocate(4 << 20, 0, 0, nullptr);
  EXPECT_NE(big, nullptr);
  Manager().Free(big);
}

TEST_F(MemoryManager, AllocationFailsOnDemand) {
  memFailAllocationForTesting(3);
  void* first = Manager().Allocate(10, 0, 0, nullptr);
  void* second = Manager().Allocate(10, 0, 0, nullptr);
  void* third = Manager().Allocate(10, 0, 0, nullptr);
  void* fourth = Manager().Allocate(10, 0, 0, nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  memFailAllAllocationsForTesting(1);
  EXPECT_EQ(Manager().Allocate(10, 0, 0, nullptr), nullptr);
  EXPECT_EQ(Manager().Allocate(1 << 20, 0, 0, nullptr), nullptr);
  memFailAllAllocationsForTesting(0);
  void* fifth = Manager().Allocate(10, 0, 0, nullptr);
  EXPECT_NE(fifth, nullptr);
  for (void* block : {first, second, fourth, fifth}) Manager().Free(block);
}

TEST_F(MemoryManager, CompactionGivesFreedMemoryBack) {
  platformPrivateHeap* heap = Manager().Heap();
  memSetHeapLimitForTesting(1ull << 30);  // far away; it makes every platform count
  const std::size_t before = PrivateHeapFootprint(heap);
  std::vector<void*> blocks;
  for (int i = 0; i < 4000; ++i) blocks.push_back(Manager().Allocate(1000, 0, 0, nullptr));
  void* kept = Manager().Allocate(300, 0, 0, nullptr);
  Fill(kept, 300, 9);
  EXPECT_GE(PrivateHeapFootprint(heap), before + 4000 * 1000);
  for (void* block : blocks) Manager().Free(block);
  // Small facts keep the probe cheap: 8 MiB of memory, a 4 MiB probe.
  memSetSystemFactsForTesting(8 << 20, 4096);
  Manager().CompactMemory();
  EXPECT_LT(PrivateHeapFootprint(heap), before + 100 * 1000);
  EXPECT_TRUE(Holds(kept, 300, 9));
  Manager().Free(kept);
  void* after = Manager().Allocate(1000, 0, 0, nullptr);
  EXPECT_NE(after, nullptr);
  Manager().Free(after);
}

// The figures of a long run: the bytes of the live blocks, counted through
// every way back (Free, FreeIfOwned), and the memory the heap holds after
// compaction, with and without many small blocks and one big one.
TEST_F(MemoryManager, CountsTheBytesInUseAndTheMemoryHeldAfterCompaction) {
  EXPECT_EQ(memBytesInUse(), -1);
  memCountBytesInUse(1);
  EXPECT_EQ(memBytesInUse(), 0);
  const uint64_t heldBefore = Manager().HeldBytesAfterCompaction();
  std::vector<void*> small;
  for (int i = 0; i < 2000; ++i) small.push_back(Manager().Allocate(101, 0, 0, nullptr));
  const int64_t smallBytes = memBytesInUse();
  EXPECT_GE(smallBytes, 2000 * 102);
  EXPECT_LE(smallBytes, 2000 * 160);
  void* big = Manager().Allocate(4 << 20, 0, 0, nullptr);
  ASSERT_NE(big, nullptr);
  Fill(big, 4 << 20, 3);
  EXPECT_GE(memBytesInUse(), smallBytes + (4 << 20));
  EXPECT_GE(Manager().HeldBytesAfterCompaction(), heldBefore + (4 << 20));

  Manager().Free(big);
  EXPECT_EQ(memBytesInUse(), smallBytes);
  for (size_t i = 0; i < small.size(); ++i) {
    if (i % 2 == 0) {
      Manager().Free(small[i]);
    } else {
      EXPECT_EQ(Manager().FreeIfOwned(small[i]), 1);
    }
  }
  EXPECT_EQ(memBytesInUse(), 0);
  EXPECT_LT(Manager().HeldBytesAfterCompaction(), heldBefore + (1 << 20));
  memCountBytesInUse(0);
  EXPECT_EQ(memBytesInUse(), -1);
}

// A heap for the probe: records what is asked of it, supplies blocks up to
// a size from a buffer of its own.
class ProbeHeap final : public memCompactionHeap {
 public:
  explicit ProbeHeap(uint32_t largest) : m_largest(largest), m_buffer(largest == 0 ? 1 : largest, 0) {}
  void Compact() override { ++compactions; }
  void* Allocate(uint32_t size) override {
    tried.push_back(size);
    if (size > m_largest) return nullptr;
    return m_buffer.data();
  }
  void Free(void* block) override { freed.push_back(block); }

  const std::vector<unsigned char>& Buffer() const { return m_buffer; }
  int compactions = 0;
  std::vector<uint32_t> tried;
  std::vector<void*> freed;

 private:
  uint32_t m_largest;
  std::vector<unsigned char> m_buffer;
};

TEST(CompactMemoryProbe, HalvesFromTheSmallerOfMemoryAndTheCeiling) {
  {
    ProbeHeap heap(6 << 20);
    memCompactAndTouch(heap, 96ull << 20, 4096);  // a 96 MiB machine
    EXPECT_EQ(heap.compactions, 1);
    EXPECT_EQ(heap.tried, (std::vector<uint32_t>{48 << 20, 24 << 20, 12 << 20, 6 << 20}));
    EXPECT_EQ(heap.freed.size(), 1u);
  }
  {
    ProbeHeap heap(64 << 20);
    memCompactAndTouch(heap, 16ull << 30, 4096);
    EXPECT_EQ(heap.tried, std::vector<uint32_t>{64 << 20});
  }
}

TEST(CompactMemoryProbe, WithoutAnyBlockOnlyTheCompactionHappens) {
  ProbeHeap heap(0);
  memCompactAndTouch(heap, 128ull << 20, 4096);
  EXPECT_EQ(heap.compactions, 1);
  ASSERT_EQ(heap.tried.size(), 27u);  // 64 MiB down to 1 byte; 0 is not tried
  EXPECT_EQ(heap.tried.front(), 64u << 20);
  EXPECT_EQ(heap.tried.back(), 1u);
  EXPECT_TRUE(heap.freed.empty());

  ProbeHeap none(0);
  memCompactAndTouch(none, 1, 4096);
  EXPECT_EQ(none.compactions, 1);
  EXPECT_TRUE(none.tried.empty());
}

TEST(CompactMemoryProbe, TouchesOneByteOfEveryPageBelowTheLastByte) {
  struct Case {
    uint64_t physical;
    uint32_t page;
    std::vector<uint32_t> touched;  // offsets incremented once
  };
  const Case cases[] = {
      {2 * 8192, 4096, {0, 4096}},           // 8192 bytes: two pages
      {2 * 4097, 4096, {0}},                 // 4097 bytes: 4096 is the last byte itself
      {2 * 4098, 4096, {0, 4096}},           // 4098 bytes: 4096 lies below the last byte
      {2 * 10, 4, {0, 4, 8}},                // small pages
      {2 * 1, 4096, {}},                     // one byte: it is the last byte
  };
  for (const Case& c : cases) {
    const uint32_t size = static_cast<uint32_t>(c.physical / 2);
    ProbeHeap heap(size);
    memCompactAndTouch(heap, c.physical, c.page);
    ASSERT_EQ(heap.tried, std::vector<uint32_t>{size});
    std::vector<uint32_t> touched;
    for (uint32_t i = 0; i < size; ++i) {
      if (heap.Buffer()[i] == 1) touched.push_back(i);
      EXPECT_LE(heap.Buffer()[i], 1) << i;
    }
    EXPECT_EQ(touched, c.touched) << size << " bytes, page " << c.page;
    EXPECT_EQ(heap.freed.size(), 1u);
  }
}

}  // namespace
