// Hashes of the catalog's lookup tables.
#include "files/catalog_index.h"

#include <chrono>

namespace {

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

uint64_t MakeSeed() {
  // The time of the first load and where this process's stack and code were
  // placed: not known to whoever wrote a catalog file.
  int local = 0;
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed = Mix(seed ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&local)));
  seed = Mix(seed ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&MakeSeed)));
  return seed | 1;
}

}  // namespace

uint64_t fmgCatalogHashSeed() {
  static const uint64_t seed = MakeSeed();
  return seed;
}

namespace {

uint64_t Load64(const char16_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

}  // namespace

// Two lanes of 4 characters each per step; the last 1 to 8 characters are
// read with loads that may overlap the ones before, never past the text.
uint32_t fmgCatalogHashName(const char16_t* text, int32_t length) {
  static const uint64_t seed = fmgCatalogHashSeed();
  uint64_t a = seed ^ static_cast<uint64_t>(length);
  uint64_t b = Rotate(seed, 32) + 0x9E3779B97F4A7C15ull;
  int32_t i = 0;
  for (; i + 8 < length; i += 8) {
    a = Rotate((a ^ Load64(text + i)) * 0x87C37B91114253D5ull, 29);
    b = Rotate((b ^ Load64(text + i + 4)) * 0x4CF5AD432745937Full, 31);
  }
  const int32_t rest = length - i;  // 0 to 8
  uint64_t x = 0;
  uint64_t y = 0;
  if (rest >= 4) {
    x = Load64(text + i);
    y = Load64(text + length - 4);
  } else if (rest > 0) {
    x = static_cast<uint64_t>(text[i]) | static_cast<uint64_t>(text[i + rest / 2]) << 16 |
        static_cast<uint64_t>(text[length - 1]) << 32;
  }
  a = (a ^ x) * 0x87C37B91114253D5ull;
  b = (b ^ y) * 0x4CF5AD432745937Full;
  uint64_t h = a ^ Rotate(b, 27);
  h = (h ^ (h >> 31)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}
