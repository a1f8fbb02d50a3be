#pragma once
// What a loaded fmgCatalogClass keeps behind its one pointer (internal to
// files/catalog*.cpp).
#include <cstdint>
#include <cstring>

#include "files/catalog.h"
#include "files/catalog_index.h"
#include "files/catalog_storage.h"

// A text kept in the pool, with its length in characters.
struct fmgCatalogText {
  const char16_t* pszText;
  int32_t nLength;
};

struct fmgCatalogClass::Storage {
  // Up to this many extensions or directories a lookup compares them one by
  // one; above it, it asks a hash table.
  static constexpr int32_t kLinearLimit = 8;

  fmgCatalogArray<CatalogFileHeader> headers;   // the HeaderList, file order
  fmgCatalogArray<fmgCatalogText> extensions;   // upper case, file order
  fmgCatalogArray<fmgCatalogText> directories;  // upper case, first appearance order
  fmgCatalogTextPool texts;                     // names, extensions, directories
  fmgCatalogNameTable names;                    // name -> record (first of the tree's order)
  fmgCatalogNameTable directoryTable;           // directory -> entry (tail hash)
  fmgCatalogNameTable extensionTable;           // extension -> entry
  uint32_t directoryLengths[8] = {};            // bit L: a directory of L characters is listed
};

// Exact equality of two texts of known length: four characters at a time,
// the last four read again where the length is not a multiple of four. The
// differences are gathered without an early exit, so that the only branches
// depend on the length.
[[gnu::always_inline]] inline bool fmgCatalogSameText(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength) {
  if (aLength != bLength) return false;
  if (aLength < 4) {
    for (int32_t i = 0; i < aLength; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  auto differ = [a, b](int32_t i) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, sizeof(x));
    std::memcpy(&y, b + i, sizeof(y));
    return x ^ y;
  };
  uint64_t difference = differ(0) | differ(aLength - 4);
  for (int32_t i = 4; i + 4 < aLength; i += 4) difference |= differ(i);
  return difference == 0;
}

// Copies text (cut to size - 1 characters) into out and upper-cases it:
// the length.
int32_t fmgCatalogUpperCopy(const char16_t* text, char16_t* out, int32_t size);
