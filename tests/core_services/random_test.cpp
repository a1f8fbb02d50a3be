// The random-number table: its values for a seed, the position, the three
// value operations.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/random.h"

namespace {

// Checks the table behind the random numbers both directly and through the draws made from it.
// SeedRandom fills the table and puts the position back to 0; Entry reads a slot without moving
// the position, while the float, range and plain draws each take the next slot. A draw scales the
// stored fraction, so the results follow from the table and the seed alone.
TEST(RandomTable, SeedOneGivesTheGeneratorsKnownFirstOutputs) {
  rndRandomClass random;
  random.SeedRandom(1);
  // The first outputs of the 214013/2531011 generator for seed 1.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(random.Entry(i), expected[i] / 32768.0f) << "entry " << i;
  EXPECT_EQ(random.GetRandom(), 40);  // 41 * 32767 / 32768, truncated
  EXPECT_EQ(random.GetSeed(), 1u);
}

TEST(RandomTable, EveryEntryIsAFifteenBitFractionBelowOne) {
  rndRandomClass random;
  random.SeedRandom(0xDEADBEEF);
  for (uint32_t i = 0; i < rndRandomClass::kTableSize; ++i) {
    const float entry = random.Entry(i);
    ASSERT_GE(entry, 0.0f);
    ASSERT_LT(entry, 1.0f);
    // A fraction of 15 bits times 32768 is a whole number, and scaling by a power of two is exact
    // in float, so the round trip through int32_t must change nothing.
    ASSERT_EQ(entry * 32768.0f, static_cast<float>(static_cast<int32_t>(entry * 32768.0f)));
  }
}

TEST(RandomTable, ThePositionWrapsAfter4096Values) {
  rndRandomClass random;
  random.SeedRandom(7);
  const float first = random.GetRandomFloat(1.0f);
  const float second = random.GetRandomFloat(1.0f);
  for (uint32_t i = 2; i < rndRandomClass::kTableSize; ++i) random.GetRandom();
  // After a full pass the position equals the table size rather than 0; the next draw is the one
  // that starts over.
  EXPECT_EQ(random.Position(), rndRandomClass::kTableSize);
  EXPECT_EQ(random.GetRandomFloat(1.0f), first);  // the 4097th value
  EXPECT_EQ(random.GetRandomFloat(1.0f), second);
}

TEST(RandomTable, ReseedingRestartsTheSameSequence) {
  rndRandomClass random;
  random.SeedRandom(12345);
  int32_t before[16];
  for (int32_t& value : before) value = random.GetRandomRange(1000);
  for (int i = 0; i < 100; ++i) random.GetRandom();
  random.SeedRandom(54321);
  random.GetRandom();
  random.SeedRandom(12345);
  EXPECT_EQ(random.Position(), 0u);
  for (int32_t value : before) EXPECT_EQ(random.GetRandomRange(1000), value);
}

TEST(RandomTable, RangesCoverExactlyTheirValuesWhateverTheSign) {
  struct Case {
    int32_t range;
    int32_t low;
    int32_t high;
  };
  // Scaling truncates toward zero, so with -10 a fraction of 0.99 gives -9.9 and then -9; -10
  // itself is never reached.
  const Case cases[] = {{10, 0, 9}, {-10, -9, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    rndRandomClass random;
    random.SeedRandom(99);
    int32_t low = INT32_MAX;
    int32_t high = INT32_MIN;
    for (uint32_t i = 0; i < rndRandomClass::kTableSize; ++i) {
      const int32_t value = random.GetRandomRange(c.range);
      low = value < low ? value : low;
      high = value > high ? value : high;
    }
    EXPECT_EQ(low, c.low) << "range " << c.range;
    EXPECT_EQ(high, c.high) << "range " << c.range;
  }
}

TEST(RandomTable, ScaledValuesAndGetRandomStayInTheirIntervals) {
  rndRandomClass random;
  random.SeedRandom(3);
  float highest = 0.0f;
  for (uint32_t i = 0; i < rndRandomClass::kTableSize; ++i) {
    const float value = random.GetRandomFloat(2.0f);
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 2.0f);
    highest = value > highest ? value : highest;
  }
  // Needs an entry above 0.995, so the scale must reach nearly to 2.
  EXPECT_GT(highest, 1.99f);
  for (uint32_t i = 0; i < rndRandomClass::kTableSize; ++i) {
    const int32_t value = random.GetRandom();
    ASSERT_GE(value, 0);
    // The largest entry, 32767 / 32768, times 32767 is just above 32766 and truncates to it.
    ASSERT_LE(value, 32766);
  }
}

}  // namespace
