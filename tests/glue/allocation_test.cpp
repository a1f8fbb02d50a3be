// The allocation operators and GlueAllocate/GlueFree: where blocks come from
// and where they go back, with and without a memory manager.
//
// While a fake is attached the tests do nothing but the calls under test
// (every allocation, the test framework's included, would go to the fake);
// they check the results after detaching.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "glue/allocation.h"
#include "glue/module_variables.h"
#include "tests/support/fake_memory_manager.h"

namespace {

FakeMemoryManager& First() {
  static FakeMemoryManager& fake = NewImmortalFake();
  return fake;
}
FakeMemoryManager& Second() {
  static FakeMemoryManager& fake = NewImmortalFake();
  return fake;
}

class GlueAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    First().ClearRecords();
    Second().ClearRecords();
  }
  void TearDown() override {
    g_pMemoryManager = nullptr;
    g_pszOwnerName = nullptr;
    First().FailAll(false);
    First().FailCall(0);
  }
  static void Attach(FakeMemoryManager& fake) { g_pMemoryManager = &fake; }
  static void Detach() { g_pMemoryManager = nullptr; }
};

struct Widget {
  int32_t value[3];
};

struct Refused {};  // thrown without allocating anything

struct Throwing {
  Throwing() { throw Refused{}; }
  int32_t value;
};

// A block's address kept as a number, to be compared after the block is
// released (through a volatile, so that the compiler does not take the use
// for a use of the released block).
class Address {
 public:
  explicit Address(const void* block) : m_value(reinterpret_cast<uintptr_t>(block)) {}
  const void* get() const { return reinterpret_cast<const void*>(m_value); }

 private:
  volatile uintptr_t m_value;
};

// Stores a pointer where the optimiser cannot see it, so that a new paired
// with its delete is not optimised away.
void* volatile g_sink = nullptr;
template <class T>
T* Keep(T* block) {
  g_sink = block;
  return block;
}

TEST_F(GlueAllocation, WithoutManagerBlocksComeFromAndGoBackToTheStandardHeap) {
  // The fake has been attached before (or is about to be), so the glue knows
  // it; it must neither serve nor be asked to free these blocks. A block
  // that is not freed shows as a leak under the sanitizers; one freed
  // anywhere but the standard heap as a bad free.
  Attach(First());
  Detach();
  char* text = Keep(new char[10]);
  Widget* widget = Keep(new Widget{});
  void* raw = ::operator new(24, std::nothrow);
  void* glue = GlueAllocate(10);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(raw, nullptr);
  ASSERT_NE(glue, nullptr);
  EXPECT_FALSE(First().OwnsBlock(text));
  EXPECT_FALSE(First().OwnsBlock(widget));
  delete[] text;
  delete widget;
  ::operator delete(raw, std::nothrow);
  GlueFree(glue);
  EXPECT_TRUE(First().Allocations().empty());
  EXPECT_TRUE(First().Frees().empty());
}

TEST_F(GlueAllocation, AttachedManagerServesEveryFormWithTheOwnerName) {
  static const char16_t kModule[] = u"Sound";
  for (const char16_t* owner : {static_cast<const char16_t*>(nullptr), kModule}) {
    SCOPED_TRACE(owner == nullptr ? "shell" : "module");
    First().ClearRecords();
    const std::size_t live = First().LiveBlocks();
    g_pszOwnerName = owner;
    Attach(First());
    void* blocks[6] = {Keep(new Widget{}), Keep(new char[7]), ::operator new(3, std::nothrow),
                       ::operator new[](5, std::nothrow), GlueAllocate(9), ::operator new(11)};
    int32_t owned = 0;
    for (void* block : blocks) owned += First().OwnsBlock(block);
    delete static_cast<Widget*>(blocks[0]);
    delete[] static_cast<char*>(blocks[1]);
    ::operator delete(blocks[2], std::nothrow);
    ::operator delete[](blocks[3], std::nothrow);
    GlueFree(blocks[4]);
    ::operator delete(blocks[5], std::size_t{11});
    Detach();
    g_pszOwnerName = nullptr;

    EXPECT_EQ(owned, 6);
    const auto allocations = First().Allocations();
    ASSERT_EQ(allocations.size(), 6u);
    const uint32_t sizes[6] = {sizeof(Widget), 7, 3, 5, 9, 11};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(allocations[i].size, sizes[i]) << i;
      EXPECT_EQ(allocations[i].owner, owner) << i;
      EXPECT_EQ(allocations[i].a, 0) << i;
      EXPECT_EQ(allocations[i].b, 0) << i;
      EXPECT_EQ(allocations[i].block, blocks[i]) << i;
    }
    const auto frees = First().Frees();
    ASSERT_EQ(frees.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frees[i], blocks[i]) << i;
    EXPECT_EQ(First().ForeignFrees(), 0);
    EXPECT_EQ(First().LiveBlocks(), live);
  }
}

TEST_F(GlueAllocation, ExtraValuesAreHandedToTheManager) {
  Attach(First());
  char* text = Keep(new (5, -7) char[3]);
  Widget* widget = Keep(new (1, 2) Widget{});
  bool threw = false;
  try {
    new (3, 4) Throwing;  // the matching placement delete gives the block back
  } catch (const Refused&) {
    threw = true;
  }
  delete[] text;
  delete widget;
  Detach();

  EXPECT_TRUE(threw);
  const auto allocations = First().Allocations();
  ASSERT_EQ(allocations.size(), 3u);
  EXPECT_EQ(allocations[0].size, 3u);
  EXPECT_EQ(allocations[0].a, 5);
  EXPECT_EQ(allocations[0].b, -7);
  EXPECT_EQ(allocations[1].a, 1);
  EXPECT_EQ(allocations[1].b, 2);
  EXPECT_EQ(allocations[2].a, 3);
  EXPECT_EQ(allocations[2].b, 4);
  const auto frees = First().Frees();
  ASSERT_EQ(frees.size(), 3u);
  EXPECT_EQ(frees[0], allocations[2].block);  // freed while the constructor threw
  EXPECT_EQ(First().ForeignFrees(), 0);

  // Without a manager the same forms use the standard heap.
  char* plain = Keep(new (5, 7) char[3]);
  ASSERT_NE(plain, nullptr);
  delete[] plain;
  EXPECT_EQ(First().Allocations().size(), 3u);
}

TEST_F(GlueAllocation, ZeroBytesGiveDistinctBlocksToNewButNullToGlueAllocate) {
  for (bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "attached" : "standard heap");
    First().ClearRecords();
    if (attached) Attach(First());
    void* a = ::operator new(0);
    void* b = ::operator new[](0);
    void* c = ::operator new(0, std::nothrow);
    char* d = Keep(new char[0]);
    void* glue = GlueAllocate(0);
    ::operator delete(a);
    ::operator delete[](b);
    ::operator delete(c);
    delete[] d;
    Detach();

    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(glue, nullptr);
    if (attached) {
      const auto allocations = First().Allocations();
      ASSERT_EQ(allocations.size(), 4u);  // GlueAllocate(0) asks nobody
      for (const auto& allocation : allocations) EXPECT_EQ(allocation.size, 1u);
      EXPECT_EQ(First().Frees().size(), 4u);
    }
  }
}

TEST_F(GlueAllocation, StandardHeapBlockReleasedUnderAManagerGoesToTheStandardHeap) {
  Widget* widget = Keep(new Widget{});
  char* text = Keep(new char[40]);
  void* glue = GlueAllocate(12);
  Attach(First());
  delete widget;
  delete[] text;
  GlueFree(glue);
  Detach();
  EXPECT_TRUE(First().Frees().empty());
  EXPECT_EQ(First().ForeignFrees(), 0);
}

// A module's static objects are destroyed after it has detached: their
// blocks still go back to the manager that gave them (which leaves them
// alone once its heap is destroyed), never to the standard heap.
TEST_F(GlueAllocation, ManagerBlockReleasedAfterDetachGoesBackToItsManager) {
  Attach(First());
  Widget* widget = Keep(new Widget{});
  void* glue = GlueAllocate(12);
  Detach();
  const Address widgetAt(widget), glueAt(glue);
  delete widget;  // the fake's blocks sit at an offset: free() on them aborts
  GlueFree(glue);
  const auto frees = First().Frees();
  ASSERT_EQ(frees.size(), 2u);
  EXPECT_EQ(frees[0], widgetAt.get());
  EXPECT_EQ(frees[1], glueAt.get());
  EXPECT_FALSE(First().OwnsBlock(widgetAt.get()));
  EXPECT_EQ(First().ForeignFrees(), 0);
}

TEST_F(GlueAllocation, BlockOfAnEarlierManagerGoesBackToItUnderALaterOne) {
  Attach(First());
  Widget* early = Keep(new Widget{});
  Detach();
  Attach(Second());
  Widget* late = Keep(new Widget{});
  const Address earlyAt(early), lateAt(late);
  delete early;
  delete late;
  Detach();
  const auto firstFrees = First().Frees();
  ASSERT_EQ(firstFrees.size(), 1u);
  EXPECT_EQ(firstFrees[0], earlyAt.get());
  const auto frees = Second().Frees();
  ASSERT_EQ(frees.size(), 1u);
  EXPECT_EQ(frees[0], lateAt.get());
  EXPECT_EQ(First().ForeignFrees() + Second().ForeignFrees(), 0);
}

FakeMemoryManager* s_unfailOnNewHandler = nullptr;
int s_newHandlerCalls = 0;

void UnfailingNewHandler() {
  ++s_newHandlerCalls;
  s_unfailOnNewHandler->FailAll(false);
}

TEST_F(GlueAllocation, FailedAllocationThrowsGivesNullOrCallsTheNewHandler) {
  First().FailAll(true);
  Attach(First());
  bool threw = false;
  try {
    Widget* widget = Keep(new Widget{});
    delete widget;
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  bool threwExtra = false;
  try {
    char* text = Keep(new (1, 2) char[8]);
    delete[] text;
  } catch (const std::bad_alloc&) {
    threwExtra = true;
  }
  void* nothrow = ::operator new(8, std::nothrow);
  void* nothrowArray = ::operator new[](8, std::nothrow);
  void* glue = GlueAllocate(8);

  s_unfailOnNewHandler = &First();
  std::set_new_handler(UnfailingNewHandler);
  Widget* retried = Keep(new Widget{});
  std::set_new_handler(nullptr);
  delete retried;
  Detach();

  EXPECT_TRUE(threw);
  EXPECT_TRUE(threwExtra);
  EXPECT_EQ(nothrow, nullptr);
  EXPECT_EQ(nothrowArray, nullptr);
  EXPECT_EQ(glue, nullptr);
  EXPECT_EQ(s_newHandlerCalls, 1);
  ASSERT_NE(retried, nullptr);
  EXPECT_EQ(First().Frees().size(), 1u);
}

}  // namespace
