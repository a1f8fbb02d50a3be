#pragma once
// rndRandomClass: the process's one random-number table ("RND").
//
// SeedRandom fills the 4096 entries from the linear congruential generator
// state = state * 214013 + 2531011 (mod 2^32), entry = ((state >> 16) &
// 0x7FFF) / 32768 as a float. The value operations multiply the entry in
// double precision and truncate toward zero. No lock (see the interface).
#include <cstdint>

#include "interfaces/rnd_random.h"

class rndRandomClass : public rndIRandomClass {
 public:
  static constexpr uint32_t kTableSize = 4096;

  void SeedRandom(uint32_t seed) override;
  uint32_t GetSeed() override;
  float GetRandomFloat(float scale) override;
  int32_t GetRandomRange(int32_t range) override;
  int32_t GetRandom() override;

  // The entry i (0 .. 4095) of the table, for inspection.
  float Entry(uint32_t i) const { return m_Table[i % kTableSize]; }
  // Values handed out since the last seeding.
  uint32_t Position() const { return m_uPosition; }

 private:
  // The entry at the position, then one step on.
  float Next();

  float m_Table[kTableSize] = {};
  uint32_t m_uPosition = 0;
  uint32_t m_uSeed = 0;
};

// The process's random object.
rndRandomClass& GetRandomObject();
// Seeds the object with 1 and registers it as "RND" (null owner): the
// registry's result, 0 when there is no registry.
int32_t RegisterRandom();
// Unregisters "RND": the registry's result, 0 when there is no registry.
int32_t UnregisterRandom();
