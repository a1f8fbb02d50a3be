// What crosses a module's boundary: its allocations carry its owner name,
// and standard strings and vectors built on one side are grown and freed on
// the other without fault (both sides allocate from the one memory
// manager). Under AddressSanitizer a block freed to the wrong heap stops the
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/modules/module_host.h"

namespace {

using ModuleBoundary = ModuleTest;

TEST_F(ModuleBoundary, EachModulesAllocationsCarryItsOwnerName) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstBeta"), 1);
  tstIProbeClass* alpha = World().Probe(u"TSA");
  tstIProbeClass* beta = World().Probe(u"TB2");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);

  World().Memory().Clear();
  const uint32_t sum = alpha->Churn(60);
  EXPECT_GT(World().Memory().AllocationsOf(u"Alpha"), 60);
  EXPECT_EQ(World().Memory().AllocationsOf(u"Beta"), 0);
  EXPECT_EQ(beta->Churn(60), sum);  // the same code in another module
  EXPECT_GT(World().Memory().AllocationsOf(u"Beta"), 60);
  std::vector<std::u16string> owners = World().Memory().Owners();
  std::sort(owners.begin(), owners.end());
  EXPECT_EQ(owners, (std::vector<std::u16string>{u"Alpha", u"Beta"}));

  World().Release(u"TSA", &alpha);
  World().Release(u"TB2", &beta);
  EXPECT_EQ(Libraries().UnloadModule(u"TstBeta"), 1);
  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
}

TEST_F(ModuleBoundary, StringsAndVectorsGrowAndDieOnEitherSide) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstBeta"), 1);
  tstIProbeClass* alpha = World().Probe(u"TSA");
  tstIProbeClass* beta = World().Probe(u"TB1");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);

  // Ours first, then Alpha's code grows our vector (freeing our buffer on
  // the way) and adds its strings; Beta's code frees all of them.
  std::vector<std::u16string> items;
  for (int32_t i = 0; i < 5; ++i) items.push_back(u"a text of the loading program, long enough for a block");
  alpha->AppendItems(&items, 200);
  ASSERT_EQ(items.size(), 205u);
  EXPECT_EQ(items[5].substr(0, 5), u"item0");
  EXPECT_EQ(items[204].substr(0, 7), u"item199");
  int32_t total = 0;
  for (const std::u16string& item : items) total += static_cast<int32_t>(item.size());
  items.push_back(u"and one more of ours, after the module's");
  total += static_cast<int32_t>(items.back().size());
  EXPECT_EQ(beta->ConsumeItems(&items), total);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(items.capacity(), 0u);

  // A string made by Alpha outlives Alpha.
  std::u16string* copy = alpha->Copy(u"made by a module that is about to go away");
  alpha->AppendItems(&items, 3);
  World().Release(u"TSA", &alpha);
  World().Release(u"TB1", &beta);
  EXPECT_EQ(Libraries().UnloadModule(u"TstBeta"), 1);
  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
  ASSERT_TRUE(World().Loaded().empty());
  EXPECT_EQ(*copy, u"made by a module that is about to go away");
  copy->append(u", grown afterwards by the loading program");
  delete copy;
  items.resize(1000, u"grown after the module is gone, reallocating its buffer");
  EXPECT_EQ(items[2].substr(0, 5), u"item2");
}

}  // namespace
