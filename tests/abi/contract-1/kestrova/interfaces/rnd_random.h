#pragma once
// rndIRandomClass ("RND"): pseudo-random values from a table of 4096 numbers
// in [0, 1) that a seed rebuilds, so that the same seed and the same order
// of draws give the same values in every process.
//
// Each value operation takes the entry at the position modulo 4096 and then
// advances the position. The object has no lock: threads that draw at once
// may get an entry twice or skip one. The order of the operations is part of
// the module contract.
#include <cstdint>

class rndIRandomClass {
 public:
  // Rebuilds the table from seed and starts again at its first entry.
  virtual void SeedRandom(uint32_t seed) = 0;
  // The last seed.
  virtual uint32_t GetSeed() = 0;
  // The next value times scale.
  virtual float GetRandomFloat(float scale) = 0;
  // The next value times range, truncated toward zero: 0 .. range - 1 for a
  // positive range, range + 1 .. 0 for a negative one, 0 for 0.
  virtual int32_t GetRandomRange(int32_t range) = 0;
  // The next value times 32767, truncated: 0 .. 32766.
  virtual int32_t GetRandom() = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(rndIRandomClass) == sizeof(void*));
