// fmgCatalogClass: finding a member by the tail of a requested path.
#include <cstring>

#include "files/catalog.h"
#include "files/catalog_internal.h"

// Resolves a requested path to a member index in the loaded catalog. FindMember drives the search:
// it normalises the request, requires a known extension, then tries the first listed directory
// that ends the request's directory, and finally the bare file name. Lookup does the name matching
// for both attempts. The directory and extension helpers scan their lists in order until the
// matching hash table has been created. A hit is left in m_nCurrent, which the member-opening
// methods use.
int32_t fmgCatalogClass::Lookup(const char16_t* key, int32_t length) const {
  const Storage& s = *m_pStorage;
  return s.names.Find(fmgCatalogHashName(key, length), [&](int32_t v) {
    const CatalogFileHeader& h = s.headers[v];
    return fmgCatalogSameText(h.pszName, h.nNameLength, key, length);
  });
}

int32_t fmgCatalogClass::FirstDirectoryTail(const char16_t* dir, int32_t length) const {
  const Storage& s = *m_pStorage;
  if (!s.directoryTable.IsCreated()) {
    for (int32_t i = 0; i < m_nDirectories; ++i) {
      const fmgCatalogText& d = s.directories[i];
      // The length test must come first, or the subtraction would point before dir. With dir
      // "A\B\C" and entry "B\C", the comparison starts at offset 5 - 3 = 2.
      if (d.nLength <= length &&
          std::memcmp(dir + (length - d.nLength), d.pszText, sizeof(char16_t) * d.nLength) == 0) {
        return i;
      }
    }
    return -1;
  }
  // Every tail of dir, shortest first; the entry that comes first in the
  // list wins whatever its length.
  int32_t best = -1;
  fmgCatalogTailHash hash;
  for (int32_t start = length; start-- > 0;) {
    // The hash grows by one character per step, from the end backwards, so even tails skipped
    // below must be added or every longer tail would hash wrongly.
    hash.Add(dir[start]);
    const int32_t tail = length - start;
    if (tail > 255) break;
    // One bit per length spares a table probe when no bit is set: tail 37 tests word 1, bit 5. The
    // 255 cutoff keeps the word index at 7 or below.
    if ((s.directoryLengths[tail >> 5] & (1u << (tail & 31))) == 0) continue;
    const int32_t found = s.directoryTable.Find(hash.Value(), [&](int32_t v) {
      const fmgCatalogText& d = s.directories[v];
      return fmgCatalogSameText(d.pszText, d.nLength, dir + start, tail);
    });
    if (found >= 0 && (best < 0 || found < best)) best = found;
  }
  return best;
}

bool fmgCatalogClass::HasExtensionRecord(const char16_t* ext, int32_t length) const {
  const Storage& s = *m_pStorage;
  if (!s.extensionTable.IsCreated()) {
    for (int32_t i = 0; i < m_nExtensions; ++i) {
      const fmgCatalogText& e = s.extensions[i];
      if (fmgCatalogSameText(e.pszText, e.nLength, ext, length)) return true;
    }
    return false;
  }
  return s.extensionTable.Find(fmgCatalogTailHash::Of(ext, length), [&](int32_t v) {
           const fmgCatalogText& e = s.extensions[v];
           return fmgCatalogSameText(e.pszText, e.nLength, ext, length);
         }) >= 0;
}

bool fmgCatalogClass::HasDirectoryEntry(const char16_t* dir, int32_t length) const {
  const Storage& s = *m_pStorage;
  if (!s.directoryTable.IsCreated()) {
    for (int32_t i = 0; i < m_nDirectories; ++i) {
      const fmgCatalogText& d = s.directories[i];
      if (fmgCatalogSameText(d.pszText, d.nLength, dir, length)) return true;
    }
    return false;
  }
  return s.directoryTable.Find(fmgCatalogTailHash::Of(dir, length), [&](int32_t v) {
           const fmgCatalogText& d = s.directories[v];
           return fmgCatalogSameText(d.pszText, d.nLength, dir, length);
         }) >= 0;
}

// Returns 1 on a match and 0 otherwise; m_nCurrent changes only on a match.
int32_t fmgCatalogClass::FindMember(const char16_t* name, const char16_t* extension) {
  if (!IsOpen() || m_pStorage == nullptr) return 0;
  char16_t ext[260];
  const int32_t extLength = fmgCatalogUpperCopy(extension, ext, 260);
  if (extLength == 0 || !HasExtensionRecord(ext, extLength)) return 0;

  char16_t request[260];
  const int32_t length = fmgCatalogUpperCopy(name, request, 260);
  int32_t slash = length;
  while (slash > 0 && request[slash - 1] != u'\\') --slash;
  const char16_t* base = request + slash;  // after the last backslash
  const int32_t baseLength = length - slash;

  int32_t found = -1;
  if (m_nDirectories > 0) {
    // The request's directory: before its last backslash, or ".\".
    static const char16_t kCurrent[] = u".\\";
    const char16_t* dir = slash > 0 ? request : kCurrent;
    // Leaves out the last backslash: "DATA\MAPS\A.TXT" gives slash 10, a directory of 9 characters
    // and a base of 5.
    const int32_t dirLength = slash > 0 ? slash - 1 : 2;
    const int32_t entry = FirstDirectoryTail(dir, dirLength);
    if (entry >= 0) {
      const fmgCatalogText& d = m_pStorage->directories[entry];
      char16_t joined[260];
      int32_t n = 0;
      for (int32_t i = 0; i < d.nLength && n < 259; ++i) joined[n++] = d.pszText[i];
      // An entry "MAPS" needs the separator to become "MAPS\A.TXT"; one already ending in a
      // backslash does not. The 259 limit leaves room for the terminator.
      if (d.nLength > 0 && d.pszText[d.nLength - 1] != u'\\' && baseLength > 0 && n < 259) joined[n++] = u'\\';
      for (int32_t i = 0; i < baseLength && n < 259; ++i) joined[n++] = base[i];
      joined[n] = u'\0';
      found = Lookup(joined, n);
    }
  }
  // Also reached when a directory matched but the joined name is not in the catalog.
  if (found < 0) found = Lookup(base, baseLength);
  if (found < 0) return 0;
  m_nCurrent = found;
  return 1;
}
