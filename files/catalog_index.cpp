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

uint32_t fmgCatalogHashName(const char16_t* text, int32_t length) {
  static const uint64_t seed = fmgCatalogHashSeed();
  return fmgCatalogHashNameSeeded(seed, text, length);
}
