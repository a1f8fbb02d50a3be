// The interface registry: lookups from the cursor, exact tags, use counts,
// pending entries and the unload callback, removal, every report by text and
// entry point, running out of memory, and many threads at once.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/interface_manager.h"
#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "tests/support/recording_debug.h"
#include "tests/support/fake_memory_manager.h"
#include "util/wide_string.h"

namespace {

using Lines = std::vector<std::pair<int32_t, std::u16string>>;

// The shared recorder (its storage never goes through the memory manager,
// so it also records while a failing one is attached), its lines as (kind,
// text) pairs.
class PairRecorder : public RecordingDebug {
 public:
  std::vector<std::pair<int32_t, std::u16string>> Pairs() {
    std::vector<std::pair<int32_t, std::u16string>> out;
    for (const Line& line : RecordingDebug::Lines()) out.emplace_back(line.kind, line.text);
    return out;
  }
};


kvModuleHandle Module(uintptr_t n) { return reinterpret_cast<kvModuleHandle>(n * 0x1000); }

// The unload callbacks, recording which one was called with which module.
std::vector<std::pair<char, kvModuleHandle>> s_unloads;
void UnloadA(kvModuleHandle owner) { s_unloads.emplace_back('A', owner); }
void UnloadB(kvModuleHandle owner) { s_unloads.emplace_back('B', owner); }

// An unload callback that does what a module's exit code does: unregisters
// the module's tag and gives back an interface it held, on the same thread,
// while the registry still holds its lock.
intIInterfaceManagerClass* s_reentered = nullptr;
void UnloadByReentering(kvModuleHandle owner) {
  s_unloads.emplace_back('R', owner);
  s_reentered->UnregisterInterface(u"SND");
  void* held = &s_unloads;
  s_reentered->ReleaseInterface(u"APP", &held);
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pDebug = &m_debug;
    m_registry = InitInterfaceManager();
    m_manager = static_cast<intInterfaceManagerClass*>(m_registry);
    m_debug.Clear();
    s_unloads.clear();
  }
  void TearDown() override {
    DeinitInterfaceManager();
    g_pDebug = nullptr;
    g_pMemoryManager = nullptr;
  }

  // The entry registered under tag, or null (a walk of its own: the
  // registry's cursor is not moved).
  const intInterfaceEntry* Entry(const char16_t* tag) const {
    for (const CursorListNode* node = m_manager->Entries().m_pHead; node; node = node->pNext) {
      const auto* entry = static_cast<const intInterfaceEntry*>(node->pItem);
      if (entry != nullptr && EqualStrings(entry->pszTag, tag, 1)) return entry;
    }
    return nullptr;
  }
  int32_t UseCount(const char16_t* tag) const { return Entry(tag)->nUseCount; }
  // The tag under the cursor ("" for none) and the cursor's index.
  std::pair<std::u16string, int32_t> Cursor() const {
    const auto* entry = static_cast<const intInterfaceEntry*>(m_manager->Entries().CurrentItem());
    return {entry != nullptr ? entry->pszTag : u"", m_manager->Entries().m_nIndex};
  }
  void RegisterAll(std::initializer_list<const char16_t*> tags, kvModuleHandle owner = nullptr) {
    for (const char16_t* tag : tags) ASSERT_EQ(m_registry->RegisterInterface(tag, &m_objects, owner), 1);
  }
  void* Get(const char16_t* tag) {
    void* iface = nullptr;
    EXPECT_EQ(m_registry->GetInterface(tag, &iface), 1) << "get";
    return iface;
  }

  PairRecorder m_debug;
  intIInterfaceManagerClass* m_registry = nullptr;
  intInterfaceManagerClass* m_manager = nullptr;
  int m_objects[4] = {};
};

TEST_F(Registry, InitAndDeinitReport) {
  m_registry->RegisterInterface(u"DBG", &m_objects[0], nullptr);
  Get(u"DBG");
  Get(u"DBG");
  DeinitInterfaceManager();
  EXPECT_EQ(m_manager->Entries().m_nCount, 0);
  EXPECT_EQ(InitInterfaceManager(), m_registry);  // always the one manager
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindWarning, u"...Interface DBG has reference count of 2."},
                                    {dbgKindInfo, u"Interface Manager deinitialized..."},
                                    {dbgKindInfo, u"Interface Manager initialized..."}}));
}

TEST_F(Registry, RegisteringAPresentTagKeepsTheFirst) {
  EXPECT_EQ(m_registry->RegisterInterface(u"APP", &m_objects[0], nullptr), 1);
  EXPECT_EQ(m_registry->RegisterInterface(u"APP", &m_objects[1], Module(1)), 0);
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindWarning, u"Interface APP already registered."}}));
  EXPECT_EQ(Get(u"APP"), &m_objects[0]);
  EXPECT_EQ(Entry(u"APP")->hOwner, nullptr);
  EXPECT_EQ(m_manager->Entries().m_nCount, 1);
}

TEST_F(Registry, TagsCompareExactly) {
  ASSERT_EQ(m_registry->RegisterInterface(u"APP", &m_objects[0], nullptr), 1);
  const struct {
    const char16_t* tag;
    int32_t found;
  } cases[] = {{u"APP", 1}, {u"app", 0}, {u"App", 0}, {u"AP", 0}, {u"APPX", 0}, {u"", 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    void* iface = &m_objects[3];
    EXPECT_EQ(m_registry->GetInterface(c.tag, &iface), c.found) << (c.tag ? c.tag[0] : '-');
    EXPECT_EQ(iface, c.found ? static_cast<void*>(&m_objects[0]) : static_cast<void*>(&m_objects[3]));
  }
  EXPECT_EQ(UseCount(u"APP"), 1);
  const Lines lines = m_debug.Pairs();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (std::pair<int32_t, std::u16string>{dbgKindWarning, u"Unable to get Interface app!"}));
}

TEST_F(Registry, LookupsStartAtTheCursorAndWrapAround) {
  RegisterAll({u"DBG", u"MEM", u"DLL", u"FMG"});
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"FMG", 3}));  // appended last
  // Each lookup leaves the cursor on what it found, whatever side of the
  // cursor it lay on.
  const std::pair<const char16_t*, int32_t> walk[] = {
      {u"DBG", 0}, {u"DLL", 2}, {u"MEM", 1}, {u"MEM", 1}, {u"FMG", 3}, {u"DBG", 0}, {u"FMG", 3}};
  for (const auto& [tag, index] : walk) {
    Get(tag);
    EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{tag, index}));
  }
  // A failed lookup clears the cursor; the next one starts at the head.
  void* iface = nullptr;
  EXPECT_EQ(m_registry->GetInterface(u"XYZ", &iface), 0);
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"", -1}));
  EXPECT_EQ(m_manager->Entries().m_pCursor, nullptr);
  Get(u"DLL");
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"DLL", 2}));
  // An empty tag finds nothing and leaves the cursor alone.
  EXPECT_EQ(m_registry->GetInterface(u"", &iface), 0);
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"DLL", 2}));
}

TEST_F(Registry, ReleaseWithANullVariableDoesNothing) {
  RegisterAll({u"APP"});
  Get(u"APP");
  m_debug.Clear();
  void* none = nullptr;
  EXPECT_EQ(m_registry->ReleaseInterface(u"APP", &none), 0);
  EXPECT_EQ(m_registry->ReleaseInterface(u"APP", nullptr), 0);
  EXPECT_EQ(m_registry->ReleaseInterface(u"XYZ", &none), 0);  // not even looked up
  EXPECT_EQ(UseCount(u"APP"), 1);
  EXPECT_TRUE(m_debug.Pairs().empty());
}

TEST_F(Registry, CountsGoBelowZeroAndUnregisterWarnsWithTheCount) {
  RegisterAll({u"APP"});
  void* first = Get(u"APP");
  void* copy = first;
  EXPECT_EQ(m_registry->ReleaseInterface(u"APP", &first), 1);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(m_registry->ReleaseInterface(u"APP", &copy), 1);
  EXPECT_EQ(m_registry->ReleaseInterface(u"APP", &first), 0);  // already null
  EXPECT_EQ(UseCount(u"APP"), -1);
  EXPECT_EQ(m_registry->UnregisterInterface(u"APP"), 1);
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindWarning, u"Register count for Interface APP is non-zero (-1)!"},
                                    {dbgKindNote, u"Interface APP successfully unregistered."}}));
  EXPECT_EQ(m_manager->Entries().m_nCount, 0);
}

TEST_F(Registry, ShutdownWarnsOnlyForCountsAboveZero) {
  RegisterAll({u"DBG", u"MEM", u"DLL"});
  Get(u"MEM");
  Get(u"MEM");
  void* dll = Get(u"DLL");
  void* copy = dll;
  m_registry->ReleaseInterface(u"DLL", &dll);
  m_registry->ReleaseInterface(u"DLL", &copy);  // -1: no warning at shutdown
  m_debug.Clear();
  DeinitInterfaceManager();
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindWarning, u"...Interface MEM has reference count of 2."},
                                    {dbgKindInfo, u"Interface Manager deinitialized..."}}));
}

TEST_F(Registry, AbsentTagsAreReported) {
  RegisterAll({u"APP"});
  void* iface = &m_objects[2];
  EXPECT_EQ(m_registry->ReleaseInterface(u"XYZ", &iface), 0);
  EXPECT_EQ(iface, &m_objects[2]);
  EXPECT_EQ(m_registry->UnregisterInterface(u"XYZ"), 0);
  EXPECT_EQ(m_registry->GetInterface(u"XYZ", &iface), 0);
  EXPECT_EQ(iface, &m_objects[2]);
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindError, u"Unable to release Interface XYZ!"},
                                    {dbgKindWarning, u"Unable to unregister Interface XYZ."},
                                    {dbgKindWarning, u"Unable to get Interface XYZ!"}}));
  EXPECT_EQ(Entry(u"APP")->nUseCount, 0);
}

TEST_F(Registry, PendingEntryIsNotHandedOutButStillReleasedWithTheCallback) {
  RegisterAll({u"APP"});
  RegisterAll({u"INP"}, Module(1));
  void* first = Get(u"INP");
  void* second = Get(u"INP");
  void* third = first;
  Get(u"APP");
  EXPECT_EQ(m_registry->CanUnloadModule(Module(1), UnloadA), 0);
  EXPECT_EQ(Entry(u"INP")->bUnloadPending, 1);
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"INP", 1}));

  void* refused = &m_objects[3];
  EXPECT_EQ(m_registry->GetInterface(u"INP", &refused), 0);
  EXPECT_EQ(refused, &m_objects[3]);
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindWarning, u"Unable to get Interface INP!"}}));

  // Every release calls the callback, whatever the count becomes.
  EXPECT_EQ(m_registry->ReleaseInterface(u"INP", &first), 1);
  EXPECT_EQ(m_registry->ReleaseInterface(u"INP", &second), 1);
  EXPECT_EQ(m_registry->ReleaseInterface(u"INP", &third), 1);
  EXPECT_EQ(UseCount(u"INP"), -1);
  using Calls = std::vector<std::pair<char, kvModuleHandle>>;
  EXPECT_EQ(s_unloads, (Calls{{'A', Module(1)}, {'A', Module(1)}, {'A', Module(1)}}));

  // Nothing busy any more: 1, and the stored callback stays as it was.
  EXPECT_EQ(m_registry->CanUnloadModule(Module(1), UnloadB), 1);
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"", -1}));
  void* again = &m_objects[0];
  EXPECT_EQ(m_registry->ReleaseInterface(u"INP", &again), 1);
  EXPECT_EQ(s_unloads.back(), (std::pair<char, kvModuleHandle>{'A', Module(1)}));
  // A released entry that is not pending calls nothing.
  void* app = &m_objects[0];
  m_registry->ReleaseInterface(u"APP", &app);
  EXPECT_EQ(s_unloads.size(), 4u);
  EXPECT_EQ(Entry(u"APP")->bUnloadPending, 0);
}

TEST_F(Registry, UnloadCallbackMayCallBackIntoTheRegistry) {
  RegisterAll({u"APP"});
  RegisterAll({u"SND"}, Module(3));
  Get(u"APP");  // held by the module
  void* snd = Get(u"SND");
  ASSERT_EQ(m_registry->CanUnloadModule(Module(3), UnloadByReentering), 0);
  s_reentered = m_registry;
  m_debug.Clear();
  EXPECT_EQ(m_registry->ReleaseInterface(u"SND", &snd), 1);  // the entry is gone after the callback
  EXPECT_EQ(snd, nullptr);
  EXPECT_EQ(s_unloads.size(), 1u);
  EXPECT_EQ(Entry(u"SND"), nullptr);
  EXPECT_EQ(UseCount(u"APP"), 0);
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindNote, u"Interface SND successfully unregistered."}}));
}

TEST_F(Registry, BusyEntriesOfAModuleAreMarkedOneAtATime) {
  RegisterAll({u"DBG"});
  RegisterAll({u"NET"}, Module(2));  // another module's busy entry comes first
  RegisterAll({u"SND"}, Module(1));
  RegisterAll({u"OBJ"}, Module(1));  // registered but idle
  RegisterAll({u"MSN"}, Module(1));
  Get(u"DBG");
  Get(u"NET");
  void* snd = Get(u"SND");
  void* msn = Get(u"MSN");

  EXPECT_EQ(m_registry->CanUnloadModule(Module(1), UnloadA), 0);
  EXPECT_EQ(Entry(u"SND")->bUnloadPending, 1);
  EXPECT_EQ(Entry(u"MSN")->bUnloadPending, 0);
  EXPECT_EQ(Entry(u"NET")->bUnloadPending, 0);
  EXPECT_EQ(Entry(u"OBJ")->bUnloadPending, 0);
  void* msn2 = Get(u"MSN");  // still handed out
  EXPECT_EQ(m_registry->ReleaseInterface(u"SND", &snd), 1);
  ASSERT_EQ(s_unloads.size(), 1u);

  EXPECT_EQ(m_registry->CanUnloadModule(Module(1), UnloadB), 0);
  EXPECT_EQ(Entry(u"MSN")->bUnloadPending, 1);
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"MSN", 4}));
  m_registry->ReleaseInterface(u"MSN", &msn);
  m_registry->ReleaseInterface(u"MSN", &msn2);
  EXPECT_EQ(s_unloads.size(), 3u);
  EXPECT_EQ(s_unloads.back(), (std::pair<char, kvModuleHandle>{'B', Module(1)}));
  EXPECT_EQ(m_registry->CanUnloadModule(Module(1), UnloadA), 1);
  EXPECT_EQ(Entry(u"NET")->bUnloadPending, 0);
}

TEST_F(Registry, NullModuleIsNeverBusy) {
  RegisterAll({u"DBG", u"MEM"});
  Get(u"DBG");
  Get(u"MEM");
  EXPECT_EQ(m_registry->CanUnloadModule(nullptr, UnloadA), 1);
  EXPECT_EQ(Entry(u"DBG")->bUnloadPending, 0);
  EXPECT_EQ(Entry(u"MEM")->bUnloadPending, 0);
  Get(u"DBG");
  EXPECT_EQ(m_registry->CanUnloadModule(Module(7), UnloadA), 1);  // owns nothing
}

TEST_F(Registry, EmptyTagsAreAcceptedButNeverFound) {
  EXPECT_EQ(m_registry->RegisterInterface(u"", &m_objects[0], nullptr), 1);
  EXPECT_EQ(m_registry->RegisterInterface(u"", &m_objects[1], nullptr), 1);  // never found, so never present
  EXPECT_EQ(m_registry->RegisterInterface(nullptr, &m_objects[2], nullptr), 1);
  EXPECT_EQ(m_manager->Entries().m_nCount, 3);
  void* iface = nullptr;
  EXPECT_EQ(m_registry->GetInterface(u"", &iface), 0);
  EXPECT_EQ(m_registry->UnregisterInterface(u""), 0);
  EXPECT_EQ(iface, nullptr);
  EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindWarning, u"Unable to get Interface !"},
                                    {dbgKindWarning, u"Unable to unregister Interface ."}}));
  // DeinitInterfaceManager (TearDown) destroys all three: a leak would show
  // under the sanitizers.
}

TEST_F(Registry, RemovalMovesTheCursorToTheNextOrThePreviousEntry) {
  RegisterAll({u"DBG", u"MEM", u"DLL", u"FMG"});
  EXPECT_EQ(m_registry->UnregisterInterface(u"FMG"), 1);  // the tail
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"DLL", 2}));
  EXPECT_EQ(m_registry->UnregisterInterface(u"MEM"), 1);  // in the middle
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"DLL", 1}));
  EXPECT_EQ(m_registry->UnregisterInterface(u"DBG"), 1);  // the head
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"DLL", 0}));
  EXPECT_EQ(m_manager->Entries().m_pHead, m_manager->Entries().m_pTail);
  // Lookups go on working from wherever the cursor was left.
  RegisterAll({u"RND", u"CLK"});
  EXPECT_EQ(m_registry->UnregisterInterface(u"CLK"), 1);
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"RND", 1}));
  EXPECT_EQ(Get(u"DLL"), &m_objects);
  EXPECT_EQ(Get(u"RND"), &m_objects);
  EXPECT_EQ(m_registry->UnregisterInterface(u"DLL"), 1);
  EXPECT_EQ(m_registry->UnregisterInterface(u"RND"), 1);
  EXPECT_EQ(Cursor(), (std::pair<std::u16string, int32_t>{u"", -1}));
  EXPECT_EQ(m_manager->Entries().m_nCount, 0);
}

TEST_F(Registry, EntriesComeFromTheModuleAllocationAndFailCleanly) {
  static FakeMemoryManager& heap = NewImmortalFake();
  // The entry, its tag and its list node: failing any one of them registers
  // nothing and gives back what was taken.
  for (int32_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    heap.ClearRecords();
    m_debug.Clear();
    const std::size_t live = heap.LiveBlocks();
    heap.FailCall(failing);
    g_pMemoryManager = &heap;
    const int32_t result = m_registry->RegisterInterface(u"APP", &m_objects[0], nullptr);
    g_pMemoryManager = nullptr;
    heap.FailCall(0);
    const auto allocations = heap.Allocations();
    if (failing <= 3) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(m_debug.Pairs(), (Lines{{dbgKindError, u"Unable to register Interface APP!"}}));
      EXPECT_EQ(m_manager->Entries().m_nCount, 0);
      EXPECT_EQ(allocations.size(), static_cast<std::size_t>(failing));
      EXPECT_EQ(heap.LiveBlocks(), live);
      EXPECT_EQ(heap.ForeignFrees(), 0);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(m_debug.Pairs().empty());
      ASSERT_EQ(allocations.size(), 3u);
      for (const auto& allocation : allocations) EXPECT_EQ(allocation.owner, nullptr);
      EXPECT_EQ(heap.LiveBlocks(), live + 3);
      g_pMemoryManager = &heap;
      m_registry->UnregisterInterface(u"APP");
      g_pMemoryManager = nullptr;
      EXPECT_EQ(heap.LiveBlocks(), live);
      EXPECT_EQ(heap.Frees().size(), 3u);
    }
  }
}

TEST_F(Registry, ManyThreadsRegisterGetAndReleaseAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  RegisterAll({u"APP"});
  std::vector<std::u16string> own, scratch;
  for (int t = 0; t < kThreads; ++t) {
    own.push_back(u"T" + std::u16string(1, static_cast<char16_t>(u'0' + t)));
    scratch.push_back(u"S" + std::u16string(1, static_cast<char16_t>(u'0' + t)));
  }
  // A gate of our own rather than std::latch: without a futex (Windows),
  // this C++ library's latch waits through a pool of its own, and this test
  // was seen to hang at the gate, in its first round, under load under Wine.
  std::atomic<int> registered{0};
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const char16_t* mine = own[t].c_str();
      const char16_t* neighbour = own[(t + 1) % kThreads].c_str();
      int& failed = failures[t];
      failed += m_registry->RegisterInterface(mine, &m_objects[t % 4], Module(t + 1)) != 1;
      registered.fetch_add(1);
      while (registered.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        // A tag that comes and goes, so that the list changes under the
        // other threads' lookups.
        failed += m_registry->RegisterInterface(scratch[t].c_str(), &m_objects[0], Module(t + 1)) != 1;
        void* app = nullptr;
        void* self = nullptr;
        void* other = nullptr;
        failed += m_registry->GetInterface(u"APP", &app) != 1;
        failed += m_registry->GetInterface(mine, &self) != 1;
        failed += m_registry->GetInterface(neighbour, &other) != 1;
        failed += self != &m_objects[t % 4];
        failed += m_registry->ReleaseInterface(neighbour, &other) != 1;
        failed += m_registry->ReleaseInterface(mine, &self) != 1;
        failed += m_registry->ReleaseInterface(u"APP", &app) != 1;
        failed += m_registry->UnregisterInterface(scratch[t].c_str()) != 1;
      }
      // Leave counts behind that show any lost update: one on "APP" per
      // thread, t + 1 on the thread's own tag.
      void* held = nullptr;
      failed += m_registry->GetInterface(u"APP", &held) != 1;
      for (int i = 0; i <= t; ++i) failed += m_registry->GetInterface(mine, &held) != 1;
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  EXPECT_EQ(m_manager->Entries().m_nCount, kThreads + 1);
  EXPECT_EQ(UseCount(u"APP"), kThreads);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(UseCount(own[t].c_str()), t + 1) << t;
    EXPECT_EQ(Entry(scratch[t].c_str()), nullptr);
  }
  EXPECT_EQ(m_debug.Count(dbgKindWarning), 0);
  EXPECT_EQ(m_debug.Count(dbgKindError), 0);
  EXPECT_EQ(m_debug.Count(dbgKindNote), kThreads * kRounds);
}

}  // namespace
