// The glue's allocation functions with the real memory manager attached:
// where blocks come from and go back to across InitMemoryManager and
// DeinitMemoryManager.
//
// While the manager is attached every allocation of the process goes to its
// heap, the test framework's included, and a destroyed heap takes its blocks
// with it. So the tests only record results while attached and check them
// after detaching.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/memory_manager.h"
#include "glue/allocation.h"
#include "glue/module_variables.h"

namespace {

// Stores a pointer where the optimiser cannot see it, so that an allocation
// paired with its release is not optimised away.
void* volatile g_sink = nullptr;

class GlueWithMemoryManager : public ::testing::Test {
 protected:
  void TearDown() override {
    memFailAllAllocationsForTesting(0);
    memSetHeapLimitForTesting(0);
    DeinitMemoryManager();
    g_pMemoryManager = nullptr;
    g_pszOwnerName = nullptr;
  }
};

TEST_F(GlueWithMemoryManager, InitAttachesAndDeinitDetaches) {
  InitMemoryManager();
  memIMemoryManagerClass* attached = g_pMemoryManager;
  auto* block = new int32_t(7);
  g_sink = block;
  const int32_t owned = GetMemoryManager().OwnsBlock(block);
  delete block;
  DeinitMemoryManager();
  EXPECT_EQ(attached, &GetMemoryManager());
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(g_pMemoryManager, nullptr);
  EXPECT_EQ(GetMemoryManager().Heap(), nullptr);
}

TEST_F(GlueWithMemoryManager, AStandardHeapBlockGoesBackThereWhileTheManagerIsAttached) {
  // Under the sanitizers a block never freed shows as a leak, and one freed
  // to the wrong heap as a bad free.
  char* early = new char[10];
  std::memcpy(early, "standard", 9);
  InitMemoryManager();
  const int32_t owned = GetMemoryManager().OwnsBlock(early);
  delete[] early;
  char* late = new char[10];  // the private heap now
  const int32_t lateOwned = GetMemoryManager().OwnsBlock(late);
  delete[] late;
  DeinitMemoryManager();
  EXPECT_EQ(owned, 0);
  EXPECT_EQ(lateOwned, 1);
}

TEST_F(GlueWithMemoryManager, APrivateHeapBlockReleasedAfterDeinitIsLeftAlone) {
  InitMemoryManager();
  char* block = new char[40];
  g_sink = block;
  const volatile uintptr_t address = reinterpret_cast<uintptr_t>(block);
  void* text = GlueAllocate(32);
  DeinitMemoryManager();
  // The heap is gone with the blocks; releasing them must not reach the
  // standard heap (which would crash or corrupt it).
  delete[] block;
  GlueFree(text);
  EXPECT_EQ(GetMemoryManager().OwnsBlock(reinterpret_cast<const void*>(address)), 1);
  // And a new heap ignores them too.
  InitMemoryManager();
  delete[] static_cast<char*>(g_sink);
  auto* fresh = new int64_t(1);
  const bool distinct = reinterpret_cast<uintptr_t>(fresh) != address;
  delete fresh;
  DeinitMemoryManager();
  EXPECT_TRUE(distinct);
}

// Forwards to the real manager and records the owner names it is handed.
class OwnerRecorder final : public memIMemoryManagerClass {
 public:
  void* Allocate(uint32_t size, int32_t a, int32_t b, const char16_t* owner) override {
    const int32_t at = m_count.fetch_add(1);
    if (at < kSlots) m_owners[at] = owner;
    return GetMemoryManager().Allocate(size, a, b, owner);
  }
  void Free(void* block) override { GetMemoryManager().Free(block); }
  void ReservedA(intptr_t) override {}
  void CompactMemory() override {}
  void ReservedB(int32_t) override {}
  int32_t OwnsBlock(const void* block) override { return GetMemoryManager().OwnsBlock(block); }

  void Clear() { m_count.store(0); }
  int32_t Count() const { return m_count.load() < kSlots ? m_count.load() : kSlots; }
  const char16_t* Owner(int32_t i) const { return m_owners[i]; }

 private:
  static constexpr int32_t kSlots = 64;
  std::atomic<int32_t> m_count{0};
  const char16_t* m_owners[kSlots] = {};
};

OwnerRecorder& Recorder() {
  static OwnerRecorder& recorder = *new OwnerRecorder();  // the glue may ask it until the end
  return recorder;
}

TEST_F(GlueWithMemoryManager, EveryAllocationCarriesTheModulesOwnerName) {
  static const char16_t kModule[] = u"Terrain";
  Recorder().Clear();  // made on the standard heap, before the private one exists
  InitMemoryManager();
  g_pMemoryManager = &Recorder();
  g_pszOwnerName = kModule;
  auto* one = new int32_t(1);
  auto* many = new int32_t[20];
  void* text = GlueAllocate(16);
  g_sink = one;
  g_sink = many;
  const int32_t owned = GetMemoryManager().OwnsBlock(many);
  delete one;
  delete[] many;
  GlueFree(text);
  g_pszOwnerName = nullptr;
  auto* shells = new int32_t(2);
  g_sink = shells;
  delete shells;
  g_pMemoryManager = &GetMemoryManager();
  DeinitMemoryManager();

  EXPECT_EQ(owned, 1);
  ASSERT_EQ(Recorder().Count(), 4);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Recorder().Owner(i), kModule) << i;
  EXPECT_EQ(Recorder().Owner(3), nullptr);  // the shell's owner name is null
}

TEST_F(GlueWithMemoryManager, AFailingHeapMakesTheAllocationFunctionsFail) {
  InitMemoryManager();
  memFailAllAllocationsForTesting(1);
  void* text = GlueAllocate(100);
  char* nothrow = new (std::nothrow) char[100];
  bool threw = false;
  try {
    g_sink = new char[100];
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  memFailAllAllocationsForTesting(0);
  void* works = GlueAllocate(100);
  GlueFree(works);
  DeinitMemoryManager();
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(nothrow, nullptr);
  EXPECT_TRUE(threw);
  EXPECT_NE(works, nullptr);
}

TEST_F(GlueWithMemoryManager, StandardLibraryContainersLiveOnThePrivateHeap) {
  InitMemoryManager();
  bool intact = true;
  {
    std::u16string text;
    for (int i = 0; i < 1000; ++i) text += u"block ";
    intact = text.size() == 6000 && GetMemoryManager().OwnsBlock(text.data()) == 1;
  }
  DeinitMemoryManager();
  EXPECT_TRUE(intact);
}

}  // namespace
