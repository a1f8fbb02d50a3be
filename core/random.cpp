/*
 * Fills a table of fractions from a seed and hands them out in order, so equal seeds repeat the
 * same sequence. The value calls share one position, so each advances the others.
 */
#include "core/random.h"

#include <algorithm>

#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"

namespace {

rndRandomClass s_Random;

}  // namespace

void rndRandomClass::SeedRandom(uint32_t seed) {
  m_uPosition = 0;
  m_uSeed = seed;
  uint32_t state = seed;
  for (float& entry : m_Table) {
    // Seed 1 gives state 2745024, whose upper half is 41, so the first entry is 41/32768.
    state = state * 214013u + 2531011u;
    const uint32_t r = (state >> 16) & 0x7FFFu;
    entry = std::clamp(static_cast<float>(r) * (1.0f / 32768.0f), 0.0f, 1.0f);
  }
}

uint32_t rndRandomClass::GetSeed() { return m_uSeed; }

float rndRandomClass::Next() {
  // The position wraps at 2^32, a multiple of the table size, so the cycle stays unbroken.
  const float value = m_Table[m_uPosition % kTableSize];
  ++m_uPosition;
  return value;
}

float rndRandomClass::GetRandomFloat(float scale) { return Next() * scale; }

int32_t rndRandomClass::GetRandomRange(int32_t range) {
  // Entries stay below 1, so range 100 yields 0 to 99.
  return static_cast<int32_t>(static_cast<double>(Next()) * static_cast<double>(range));
}

int32_t rndRandomClass::GetRandom() { return static_cast<int32_t>(static_cast<double>(Next()) * 32767.0); }

rndRandomClass& GetRandomObject() { return s_Random; }

int32_t RegisterRandom() {
  s_Random.SeedRandom(1);
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->RegisterInterface(u"RND", static_cast<rndIRandomClass*>(&s_Random), nullptr);
}

int32_t UnregisterRandom() {
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->UnregisterInterface(u"RND");
}
