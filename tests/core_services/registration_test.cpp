// The four services in the registry: their tags, the published objects,
// the lines they report, and their behaviour without a registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/debug_system.h"
#include "core/interface_manager.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "glue/module_variables.h"
#include "interfaces/clk_clock.h"
#include "interfaces/rnd_random.h"
#include "platform/clock.h"
#include "tests/support/recording_debug.h"

namespace {

// Runs the core services through registration, lookup and removal, and checks the result codes,
// the published pointers and the recorded messages. The registry must be in g_pInterfaceManager
// before a Register call can succeed, and the services leave it before it is taken down. This
// filter keeps only lines that begin with the two service names, and appends each kind in the same
// step, so that texts and kinds stay paired by index.
std::vector<std::u16string> OurLines(const std::vector<RecordingDebug::Line>& lines, std::vector<int32_t>* kinds) {
  std::vector<std::u16string> ours;
  for (const auto& line : lines) {
    if (line.text.find(u"Debug System") == 0 || line.text.find(u"Memory Manager") == 0) {
      ours.push_back(line.text);
      kinds->push_back(line.kind);
    }
  }
  return ours;
}

TEST(CoreRegistration, EachServiceIsPublishedUnderItsTag) {
  RecordMessages messages;
  g_pInterfaceManager = InitInterfaceManager();
  ASSERT_NE(g_pInterfaceManager, nullptr);
  const int32_t periodsBefore = ClockPeriodRequests();

  // Moves the table away from seed 1 and its start, so that the checks after registration show
  // that registering reseeded it.
  GetRandomObject().SeedRandom(77);
  GetRandomObject().GetRandom();
  EXPECT_EQ(RegisterDebugSystem(), 1);
  EXPECT_EQ(RegisterMemoryManager(), 1);
  EXPECT_EQ(RegisterRandom(), 1);
  EXPECT_EQ(RegisterClock(), 1);
  EXPECT_EQ(RegisterRandom(), 0);  // the tag is taken

  struct Published {
    const char16_t* tag;
    void* object;
  };
  // The registry hands out void pointers, so each object is converted to its interface type first;
  // the address of a base can differ from that of the whole object.
  const Published published[] = {
      {u"DBG", static_cast<dbgIDebugClass*>(&GetDebugObject())},
      {u"MEM", static_cast<memIMemoryManagerClass*>(&GetMemoryManager())},
      {u"RND", static_cast<rndIRandomClass*>(&GetRandomObject())},
      {u"CLK", static_cast<clkIClockClass*>(&GetClockObject())},
  };
  for (const Published& p : published) {
    void* object = nullptr;
    ASSERT_EQ(g_pInterfaceManager->GetInterface(p.tag, &object), 1);
    EXPECT_EQ(object, p.object);
    EXPECT_EQ(g_pInterfaceManager->ReleaseInterface(p.tag, &object), 1);
  }
  // Registering seeded the table with 1 again.
  void* random = nullptr;
  ASSERT_EQ(g_pInterfaceManager->GetInterface(u"RND", &random), 1);
  EXPECT_EQ(static_cast<rndIRandomClass*>(random)->GetSeed(), 1u);
  // The first draw for seed 1, which also shows that the position went back to the start.
  EXPECT_EQ(static_cast<rndIRandomClass*>(random)->GetRandom(), 40);
  g_pInterfaceManager->ReleaseInterface(u"RND", &random);
  // The clock started on the platform's counter.
  EXPECT_EQ(GetClockObject().CounterAvailable(), 1);
  EXPECT_EQ(GetClockObject().TimerPeriod(), 1u);

  EXPECT_EQ(UnregisterClock(), 1);
  EXPECT_EQ(UnregisterRandom(), 1);
  EXPECT_EQ(UnregisterMemoryManager(), 1);
  EXPECT_EQ(UnregisterDebugSystem(), 1);
  EXPECT_EQ(UnregisterDebugSystem(), 0);  // already gone
  EXPECT_EQ(ClockPeriodRequests(), periodsBefore);  // every period given back (POSIX counts them)
  DeinitInterfaceManager();
  // The next test requires this pointer to be null when it begins.
  g_pInterfaceManager = nullptr;

  std::vector<int32_t> kinds;
  // Five lines for four successful calls: the second UnregisterDebugSystem returns 0 but still
  // reports its line, so that text appears twice at the end.
  EXPECT_EQ(OurLines(messages.Lines(), &kinds),
            (std::vector<std::u16string>{u"Debug System interface registered...", u"Memory Manager interface registered...",
                                         u"Memory Manager interface unregistered...", u"Debug System interface unregistered...",
                                         u"Debug System interface unregistered..."}));
  EXPECT_EQ(kinds, (std::vector<int32_t>{dbgKindSystem, dbgKindInfo, dbgKindInfo, dbgKindSystem, dbgKindSystem}));
}

TEST(CoreRegistration, WithoutARegistryNothingIsRegistered) {
  // Every call below depends on there being no registry, so a pointer left over from another test
  // stops this one here.
  ASSERT_EQ(g_pInterfaceManager, nullptr);
  EXPECT_EQ(RegisterDebugSystem(), 0);
  EXPECT_EQ(RegisterMemoryManager(), 0);
  EXPECT_EQ(RegisterRandom(), 0);
  EXPECT_EQ(GetRandomObject().GetSeed(), 1u);  // seeded all the same
  EXPECT_EQ(UnregisterRandom(), 0);
  EXPECT_EQ(UnregisterMemoryManager(), 0);
  EXPECT_EQ(UnregisterDebugSystem(), 0);
}

}  // namespace
