// fmgCatalogClass::Load: reading and checking a catalog file.
//
// The table is read front to back through one buffer of positioned reads
// (one system call per buffer, not per field). Nothing read from the file
// decides an allocation on its own: the arrays are reserved for at most the
// records the rest of the file could hold and never beyond the format's
// 65,534 records or extensions, and the texts go into a pool that grows
// with what was actually read.
#include <bit>
#include <cstdint>
#include <cstring>

#include "files/catalog.h"
#include "files/catalog_internal.h"
#include "glue/messages.h"
#include "platform/file.h"
#include "platform/text.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kHeaderBytes = 24;        // CatalogHeader
constexpr int32_t kLegacyHeaderBytes = 28;  // magic area, three counts
constexpr int32_t kMaxTextBytes = 260;      // name and extension lengths stay below
constexpr int32_t kListChars = 255;         // kept of an extension or a directory
constexpr int32_t kMaxEntries = 65534;      // records, extensions (and so directories)

// A count from the header, bounded by the format's cap: what the lists may
// hold (a larger count fails once the list is full).
int32_t Bounded(int32_t count) { return count > kMaxEntries ? kMaxEntries : count; }

int32_t Int32At(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Uint16At(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Eight UTF-16 units at a time, one per 16-bit lane (GCC and Clang vector
// types: SSE2 where the target has it, plain code where it has not).
typedef uint16_t fmgUnits8 __attribute__((vector_size(16)));
typedef int16_t fmgLaneMasks8 __attribute__((vector_size(16)));
typedef int8_t fmgByteMasks8 __attribute__((vector_size(8)));

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The helpers take and give vectors by reference: a target without vector
// registers passes them by value differently, and says so.

// The eight UTF-16LE units at p.
void LoadUnits(const unsigned char* p, fmgUnits8* v) {
  std::memcpy(v, p, sizeof(*v));
  if constexpr (!kLittleEndian) *v = (*v << 8) | (*v >> 8);
}

void StoreUnits(char16_t* out, const fmgUnits8& v) {
  if constexpr (kLittleEndian) {
    std::memcpy(out, &v, sizeof(v));
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char16_t>(v[i]);
  }
}

// Bit 8 k + 7 (with the rest of byte k) set for every lane k that is set.
uint64_t MaskBits(const fmgLaneMasks8& lanes) {
  const fmgByteMasks8 bytes = __builtin_convertvector(lanes, fmgByteMasks8);
  uint64_t bits = 0;
  if constexpr (kLittleEndian) {
    std::memcpy(&bits, &bytes, sizeof(bits));
  } else {
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  }
  return bits;
}

// MaskBits of two lane masks at once.
void MaskBits2(const fmgLaneMasks8& a, const fmgLaneMasks8& b, uint64_t* aBits, uint64_t* bBits) {
  typedef int8_t fmgBytes16 __attribute__((vector_size(16)));
  typedef uint64_t fmgWords2 __attribute__((vector_size(16)));
  if constexpr (kLittleEndian) {
    // A lane's bytes are equal: one of each, a's lanes then b's.
    const fmgWords2 words = reinterpret_cast<fmgWords2>(
        __builtin_shufflevector(reinterpret_cast<fmgBytes16>(a), reinterpret_cast<fmgBytes16>(b), 0, 2, 4, 6, 8, 10, 12,
                                14, 16, 18, 20, 22, 24, 26, 28, 30));
    *aBits = words[0];
    *bBits = words[1];
  } else {
    *aBits = MaskBits(a);
    *bBits = MaskBits(b);
  }
}

// Every lane holding 'a' to 'z' turned to upper case, the others unchanged.
// Shifted by 0x8000 - 'a', exactly those lanes are the 26 smallest signed
// values.
void UpperUnits(const fmgUnits8& v, fmgUnits8* upper) {
  const fmgLaneMasks8 shifted = reinterpret_cast<fmgLaneMasks8>(v + static_cast<uint16_t>(0x8000 - u'a'));
  const fmgLaneMasks8 lower = shifted < static_cast<int16_t>(-0x8000 + 26);
  *upper = v - (reinterpret_cast<fmgUnits8>(lower) & static_cast<uint16_t>(u'a' - u'A'));
}

// The two words of a block of eight characters as fmgCatalogNameHash takes
// them (character j of the word in bits 16 j and up).
void BlockWords(const fmgUnits8& v, uint64_t* low, uint64_t* high) {
  typedef uint64_t fmgWords2 __attribute__((vector_size(16)));
  if constexpr (kLittleEndian) {
    const fmgWords2 words = reinterpret_cast<fmgWords2>(v);
    *low = words[0];
    *high = words[1];
  } else {
    *low = *high = 0;
    for (int i = 0; i < 4; ++i) {
      *low |= static_cast<uint64_t>(v[i]) << (16 * i);
      *high |= static_cast<uint64_t>(v[i + 4]) << (16 * i);
    }
  }
}

// kLanesBefore[n]: the lanes before lane n set.
constexpr fmgUnits8 kLanesBefore[8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0},
};

// The decoded name's length (the index of its terminator), its last
// backslash before that (-1: none) and its hash (fmgCatalogHashName).
struct fmgDecodedName {
  int32_t length;
  int32_t slash;
  uint32_t hash;
};

// Decodes `units` UTF-16LE units at p into out, upper-casing 'a' to 'z', up
// to the first terminator, and hashes the decoded text on the way. False
// when the units hold no terminator. The work goes eight units at a time:
// p must be readable, and out writable, for DecodeSpan(units) units (what
// lies past `units` is read but never counts as part of the name). out
// then holds the decoded text in its first name->length characters, and
// anything after them.
[[gnu::always_inline]] inline bool DecodeWideName(const unsigned char* p, int32_t units, char16_t* out, uint64_t seed,
                                                  fmgDecodedName* name) {
  fmgCatalogNameHash hash(seed);
  int32_t slashBlock = 0;  // the last block with a backslash before the terminator
  uint64_t slashLanes = 0;  // and its lanes that hold one (MaskBits)
  for (int32_t k = 0; k < units; k += 8) {
    fmgUnits8 v;
    LoadUnits(p + 2 * k, &v);
    fmgUnits8 upper;
    UpperUnits(v, &upper);
    StoreUnits(out + k, upper);
    uint64_t zeros;
    uint64_t slashes;
    MaskBits2(v == static_cast<uint16_t>(0), v == static_cast<uint16_t>(u'\\'), &zeros, &slashes);
    if (zeros == 0 && k + 8 <= units) {
      if (slashes != 0) {
        slashBlock = k;
        slashLanes = slashes;
      }
      uint64_t low;
      uint64_t high;
      BlockWords(upper, &low, &high);
      hash.Block(low, high);
      continue;
    }
    if (units - k < 8) zeros &= (uint64_t{1} << (8 * (units - k))) - 1;  // lanes past the units
    if (zeros == 0) return false;
    // The block of the terminator: its lanes from the terminator on count
    // neither for backslashes nor for the hash.
    slashes &= (zeros & (0 - zeros)) - 1;
    if (slashes != 0) {
      slashBlock = k;
      slashLanes = slashes;
    }
    const int32_t lane = std::countr_zero(zeros) / 8;
    uint64_t low;
    uint64_t high;
    BlockWords(upper & kLanesBefore[lane], &low, &high);
    name->length = k + lane;
    name->slash = slashLanes != 0 ? slashBlock + (63 - std::countl_zero(slashLanes)) / 8 : -1;
    name->hash = hash.Finish(low, high, k + lane);
    return true;
  }
  return false;
}

// Units DecodeWideName may read or write for a name of `units` units.
constexpr int32_t DecodeSpan(int32_t units) { return (units + 7) & ~7; }

}  // namespace

// Sequential reads through a buffer of positioned reads.
class fmgCatalogReader {
 public:
  explicit fmgCatalogReader(int32_t descriptor) : m_nDescriptor(descriptor) {}

  // Copies up to n bytes from the current position: the bytes obtained
  // (fewer at the end of the file or on a read error).
  int32_t Read(void* out, int32_t n) {
    unsigned char* to = static_cast<unsigned char*>(out);
    int32_t done = 0;
    while (done < n) {
      if (m_nNext == m_nFilled && !Fill()) break;
      int32_t take = m_nFilled - m_nNext;
      if (take > n - done) take = n - done;
      std::memcpy(to + done, m_buffer + m_nNext, take);
      m_nNext += take;
      done += take;
    }
    return done;
  }
  // Bytes past what Peek promises that may still be read (never used).
  static constexpr int32_t kSlack = 16;

  // The next n bytes (at most the buffer's size) in one piece, or null when
  // the file ends (or a read fails) before them; kSlack more bytes are
  // readable, of no defined value. Skip(n) then moves past.
  const unsigned char* Peek(int32_t n) {
    if (m_nFilled - m_nNext >= n) return m_buffer + m_nNext;
    const int32_t rest = m_nFilled - m_nNext;
    std::memmove(m_buffer, m_buffer + m_nNext, rest);
    m_nBufferStart += m_nNext;
    m_nNext = 0;
    m_nFilled = rest;
    while (m_nFilled < n) {
      const int32_t got = FileReadAt(m_nDescriptor, m_buffer + m_nFilled, kBufferBytes - m_nFilled,
                                     m_nBufferStart + m_nFilled);
      if (got <= 0) return nullptr;
      m_nFilled += got;
    }
    return m_buffer;
  }
  void Skip(int32_t n) { m_nNext += n; }
  // The bytes in the buffer from the current position (*available of them,
  // kSlack more readable), without reading; Skip moves past what was used.
  const unsigned char* Window(int32_t* available) const {
    *available = m_nFilled - m_nNext;
    return m_buffer + m_nNext;
  }
  bool ReadInt32(int32_t* value) {
    unsigned char bytes[4];
    if (Read(bytes, 4) != 4) return false;
    *value = Int32At(bytes);
    return true;
  }
  int64_t Position() const { return m_nBufferStart + m_nNext; }

 private:
  bool Fill() {
    m_nBufferStart += m_nFilled;
    m_nNext = m_nFilled = 0;
    const int32_t got = FileReadAt(m_nDescriptor, m_buffer, kBufferBytes, m_nBufferStart);
    if (got <= 0) return false;
    m_nFilled = got;
    return true;
  }

  static constexpr int32_t kBufferBytes = 32768;

  int32_t m_nDescriptor;
  int64_t m_nBufferStart = 0;  // file position of m_buffer[0]
  int32_t m_nNext = 0;
  int32_t m_nFilled = 0;
  // The reads fill the first kBufferBytes; the rest is slack, so that
  // whatever Peek gives may be read up to kSlack bytes past its end.
  unsigned char m_buffer[kBufferBytes + kSlack] = {};
};

// The steps of Load, with access to the catalog's fields.
class fmgCatalogLoader {
 public:
  fmgCatalogLoader(fmgCatalogClass& catalog, const char16_t* path, int32_t descriptor)
      : m_catalog(catalog), m_path(path), m_reader(descriptor) {
    std::memset(m_recentDirectories, 0xFF, sizeof(m_recentDirectories));
  }

  bool Run(int64_t fileLength) {
    m_nFileLength = fileLength;
    if (!ReadHeader()) return false;
    m_catalog.m_pStorage = new (std::nothrow) fmgCatalogClass::Storage;
    if (m_catalog.m_pStorage == nullptr) {
      dbgPrintError(u"Unable to allocate memory for catalog header!");
      return false;
    }
    m_storage = m_catalog.m_pStorage;
    // The pool needs no more than the table could hold (8-bit names widen).
    m_storage->texts.SetChunkSize(m_nFileLength);
    if (!ReadMembers()) return false;
    DeriveLegacySizes();
    if (!ReadExtensions()) return false;
    m_catalog.m_nTableEnd = m_reader.Position();
    if (!BuildIndexes()) return IndexFailed();
    return true;
  }

 private:
  bool ReadHeader() {
    unsigned char bytes[kLegacyHeaderBytes];
    if (m_reader.Read(bytes, kHeaderBytes) != kHeaderBytes) {
      dbgPrintError(u"Error reading CatalogHeader for %s!", m_path);
      return false;
    }
    CatalogHeader& header = m_catalog.m_Header;
    for (int i = 0; i < 4; ++i) header.szMagic[i] = static_cast<char16_t>(Uint16At(bytes + 2 * i));
    header.nVersion = Uint16At(bytes + 8);
    header.nReserved = Uint16At(bytes + 10);

    if (MagicIsWideCat(header.szMagic)) {
      if (header.nVersion != 1) {
        dbgPrintError(u"%s is not a correct version! (%d)", m_path, static_cast<int16_t>(header.nVersion));
        return false;
      }
      header.nFileCount = Int32At(bytes + 12);
      header.nExtensionCount = Int32At(bytes + 16);
      header.nDataSize = Int32At(bytes + 20);
      return true;
    }
    if (!MagicIsNarrowCat(bytes)) {
      dbgPrintError(u"%s is not a catalog file!", m_path);
      return false;
    }
    if (m_reader.Read(bytes + kHeaderBytes, kLegacyHeaderBytes - kHeaderBytes) !=
        kLegacyHeaderBytes - kHeaderBytes) {
      dbgPrintError(u"Error reading CatalogHeader for %s!", m_path);
      return false;
    }
    m_bLegacy = true;
    header.nReserved = 0;
    header.nFileCount = Int32At(bytes + 16);
    header.nExtensionCount = Int32At(bytes + 20);
    header.nDataSize = Int32At(bytes + 24);
    return true;
  }

  // The first 8 bytes as a terminated UTF-16 text equal "CAT" (any case).
  static bool MagicIsWideCat(const char16_t* magic) {
    char16_t text[5] = {magic[0], magic[1], magic[2], magic[3], u'\0'};
    return EqualStrings(text, u"CAT", 0) != 0;
  }
  // The first 8 bytes as a terminated 8-bit ANSI text equal "CAT" (any case).
  static bool MagicIsNarrowCat(const unsigned char* bytes) {
    int32_t length = 0;
    while (length < 8 && bytes[length] != 0) ++length;
    char16_t text[9];
    AnsiToWide(reinterpret_cast<const char*>(bytes), length, text, 9);
    return EqualStrings(text, u"CAT", 0) != 0;
  }

  // How many records of at least minBytes each the rest of the file could
  // hold: the most that is ever reserved.
  int32_t Justified(int32_t count, int32_t minBytes) const {
    if (count <= 0) return 0;
    int64_t room = (m_nFileLength - m_reader.Position()) / minBytes;
    if (room < 0) room = 0;
    return room < count ? static_cast<int32_t>(room) : count;
  }

  // Reads one length-prefixed text (the length is already read): its
  // upper-cased UTF-16 form, cut to keep characters, into out. 0 on success,
  // 1 when the length is invalid, 2 when the file ends inside it.
  int32_t ReadText(int32_t bytes, char16_t* out, int32_t keep, int32_t* length) {
    if (bytes <= 0 || bytes >= kMaxTextBytes || (!m_bLegacy && (bytes & 1) != 0)) return 1;
    unsigned char raw[kMaxTextBytes];
    if (m_reader.Read(raw, bytes) != bytes) return 2;
    char16_t wide[kMaxTextBytes];
    int32_t n = 0;
    if (m_bLegacy) {
      const unsigned char* end = static_cast<const unsigned char*>(std::memchr(raw, 0, bytes));
      if (end == nullptr) return 1;  // no terminator inside the length
      n = AnsiToWide(reinterpret_cast<const char*>(raw), static_cast<int32_t>(end - raw), wide, kMaxTextBytes);
    } else {
      const int32_t units = bytes / 2;
      while (n < units && Uint16At(raw + 2 * n) != 0) {
        wide[n] = static_cast<char16_t>(Uint16At(raw + 2 * n));
        ++n;
      }
      if (n == units) return 1;  // no terminator inside the length
      wide[n] = u'\0';
    }
    if (n > keep) n = keep;
    wide[n] = u'\0';
    *length = fmgCatalogUpperCopy(wide, out, keep + 1);
    return 0;
  }

  // Decodes a name of `bytes` bytes at p (its length already checked; p
  // readable for DecodeSpan of its units) into the pool, upper case, as
  // *stored. 0 on success (*name filled), -1 when it has no terminator, -2
  // when memory runs out.
  int32_t StoreName(const unsigned char* p, int32_t bytes, char16_t** stored, fmgDecodedName* name) {
    static_assert(2 * (DecodeSpan(kMaxTextBytes / 2) - kMaxTextBytes / 2) <= fmgCatalogReader::kSlack);
    char16_t* out = m_storage->texts.Reserve(m_bLegacy ? bytes : DecodeSpan(bytes / 2));
    if (out == nullptr) return -2;
    if (m_bLegacy) {
      const void* end = std::memchr(p, 0, bytes);
      if (end == nullptr) return -1;
      int32_t n = AnsiToWide(reinterpret_cast<const char*>(p),
                             static_cast<int32_t>(static_cast<const unsigned char*>(end) - p), out, bytes);
      for (int32_t k = 0; k < n; ++k) {
        if (out[k] >= u'a' && out[k] <= u'z') out[k] = static_cast<char16_t>(out[k] - (u'a' - u'A'));
      }
      if (n > 259) n = 259;
      name->length = n;
      name->slash = LastBackslash(out, n);
      name->hash = fmgCatalogHashNameSeeded(m_nSeed, out, n);
    } else if (!DecodeWideName(p, bytes / 2, out, m_nSeed, name)) {
      return -1;
    }
    out[name->length] = u'\0';
    m_storage->texts.Commit(name->length + 1);
    *stored = out;
    return 0;
  }

  static int32_t LastBackslash(const char16_t* text, int32_t length) {
    while (length > 0 && text[length - 1] != u'\\') --length;
    return length - 1;
  }

  bool ReadMembers() {
    const int32_t count = m_catalog.m_Header.nFileCount;
    const int32_t fieldBytes = m_bLegacy ? 8 : 12;
    auto& headers = m_storage->headers;
    // A failed reservation leaves the array to grow as appends need.
    const int32_t justified = Justified(Bounded(count), fieldBytes + (m_bLegacy ? 1 : 2));
    headers.Reserve(Bounded(count), justified);
    // Each record names at most one directory.
    m_storage->directories.Reserve(Bounded(count), 0);
    if (!m_storage->names.Create(justified) || !m_seenDirectories.Create(0)) return IndexFailed();
    m_hashes.Reserve(justified, justified);
    int64_t sharedEnd = -1;  // end of the last unshared record's data
    for (int32_t i = 0; i < count; ++i) {
      if (!m_bLegacy) {
        i = ReadBufferedRecords(i, count, &sharedEnd);
        if (i < 0) return false;
        if (i == count) break;
      }
      // A record across the end of the buffer, or one that fails.
      const unsigned char* p = m_reader.Peek(fieldBytes);
      if (p == nullptr) {
        dbgPrintError(u"Error while reading catalog %s: unable to read filename %d!", m_path, i);
        return false;
      }
      const int32_t offset = Int32At(p);
      const int32_t size = m_bLegacy ? 0 : Int32At(p + 4);
      const int32_t nameBytes = Int32At(p + fieldBytes - 4);
      m_reader.Skip(fieldBytes);
      if (nameBytes <= 0 || nameBytes >= kMaxTextBytes || (!m_bLegacy && (nameBytes & 1) != 0)) {
        dbgPrintError(u"Error while reading catalog %s: invalid filename length %d!", m_path, nameBytes);
        return false;
      }
      p = m_reader.Peek(nameBytes);
      if (p == nullptr) {
        dbgPrintError(u"Error while reading catalog %s: unable to read filename %d!", m_path, i);
        return false;
      }
      char16_t* name = nullptr;
      fmgDecodedName decoded;
      const int32_t result = StoreName(p, nameBytes, &name, &decoded);
      m_reader.Skip(nameBytes);
      if (result == -1) {
        dbgPrintError(u"Error while reading catalog %s: invalid filename length %d!", m_path, nameBytes);
        return false;
      }
      if (result == -2) {
        dbgPrintError(u"Unable to allocate memory for catalog header!");
        return false;
      }
      CatalogFileHeader* record = headers.AppendSlot();
      if (record == nullptr) {
        dbgPrintError(u"Unable to append new file header to the header list!");
        return false;
      }
      const uint32_t flags = m_bLegacy ? 0 : SharedFlag(offset, size, &sharedEnd);
      *record = CatalogFileHeader{offset, size, flags, decoded.length, name};
      if (!m_hashes.Append(decoded.hash) || !IndexDirectory(name, decoded.slash)) return IndexFailed();
    }
    m_catalog.m_nMembers = headers.Count();
    return IndexNames() || IndexFailed();
  }

  // Version 1: a record that starts before the end of the last unshared one
  // (*sharedEnd) holds an earlier member's data.
  static uint32_t SharedFlag(int32_t offset, int32_t size, int64_t* sharedEnd) {
    if (offset < *sharedEnd) return fmgCatalogShared;
    *sharedEnd = static_cast<int64_t>(offset) + size;
    return 0;
  }

  // Reads the version 1 records from record i on while one lies wholly in
  // the reader's buffer, fits the room the arrays and the pool have
  // already, and needs no report: the number of the first record left to
  // the general path (count when none is), -1 when the directory list ran
  // out of memory (reported).
  int32_t ReadBufferedRecords(int32_t i, int32_t count, int64_t* sharedEnd) {
    constexpr int32_t kFieldBytes = 12;
    constexpr int32_t kLongest = kFieldBytes + kMaxTextBytes;  // bytes of a record at most
    constexpr int32_t kLongestName = DecodeSpan(kMaxTextBytes / 2);  // characters a name may write
    m_reader.Peek(kLongest);  // refills when less is left (at the end, what is left stays)
    int32_t available = 0;
    const unsigned char* const start = m_reader.Window(&available);
    int32_t recordRoom = 0;
    int32_t hashRoom = 0;
    int32_t textRoom = 0;
    CatalogFileHeader* const records = m_storage->headers.Spare(&recordRoom);
    uint32_t* const hashes = m_hashes.Spare(&hashRoom);
    char16_t* text = m_storage->texts.Spare(&textRoom);
    int32_t room = count - i;
    if (room > recordRoom) room = recordRoom;
    if (room > hashRoom) room = hashRoom;
    const uint64_t seed = m_nSeed;
    int64_t shared = *sharedEnd;
    int32_t used = 0;      // bytes of the buffer
    int32_t textUsed = 0;  // characters of text
    int32_t n = 0;         // records read
    bool listed = true;
    for (; n < room && used + kLongest <= available && textUsed + kLongestName <= textRoom; ++n) {
      const unsigned char* p = start + used;
      const int32_t nameBytes = Int32At(p + 8);
      if (nameBytes <= 0 || nameBytes >= kMaxTextBytes || (nameBytes & 1) != 0) break;
      char16_t* name = text + textUsed;
      fmgDecodedName decoded;
      if (!DecodeWideName(p + kFieldBytes, nameBytes / 2, name, seed, &decoded)) break;
      name[decoded.length] = u'\0';
      textUsed += decoded.length + 1;
      const int32_t offset = Int32At(p);
      const int32_t size = Int32At(p + 4);
      records[n] = CatalogFileHeader{offset, size, SharedFlag(offset, size, &shared), decoded.length, name};
      hashes[n] = decoded.hash;
      used += kFieldBytes + nameBytes;
      int32_t length = 0;
      uint16_t* recent = nullptr;
      if (!DirectoryKnown(name, decoded.slash, &length, &recent)) {
        // Listing stores the directory's text in the pool, after the names
        // kept so far.
        m_storage->texts.Commit(textUsed);
        listed = ListDirectory(name, length, recent);
        text = m_storage->texts.Spare(&textRoom);
        textUsed = 0;
        if (!listed) {
          ++n;
          break;
        }
      }
    }
    m_storage->texts.Commit(textUsed);
    m_storage->headers.Extend(n);
    m_hashes.Extend(n);
    m_reader.Skip(used);
    *sharedEnd = shared;
    if (!listed) {
      IndexFailed();
      return -1;
    }
    return i + n;
  }

  // Every record enters the name index, by the hash its name got while it
  // was decoded. Of equal names the index keeps the record the classic tree
  // inserts first.
  bool IndexNames() {
    const int32_t n = m_catalog.m_nMembers;
    const auto& headers = m_storage->headers;
    const bool indexed = m_storage->names.InsertAll(
        m_hashes.Data(), n,
        [&](int32_t stored, int32_t v) {
          return fmgCatalogSameText(headers[stored].pszName, headers[stored].nNameLength, headers[v].pszName,
                                    headers[v].nNameLength);
        },
        [n](int32_t stored, int32_t v) { return fmgCatalogInsertionRank(n, v) < fmgCatalogInsertionRank(n, stored); },
        [&](int32_t v) { return fmgCatalogHashName(headers[v].pszName, headers[v].nNameLength); });
    m_hashes.Clear();
    return indexed;
  }

  bool IndexFailed() {
    dbgPrintError(u"Unable to allocate memory for the index of catalog %s!", m_path);
    return false;
  }

  // A record's directory (the text of its name before the last backslash,
  // at index slash, cut to 255 characters) joins the directory list when it
  // is new; names without a directory, with an empty one or with ".\", add
  // nothing.
  bool IndexDirectory(const char16_t* name, int32_t slash) {
    int32_t length = 0;
    uint16_t* recent = nullptr;
    return DirectoryKnown(name, slash, &length, &recent) || ListDirectory(name, length, recent);
  }

  // Whether the record's directory needs no listing: it has none, or it is
  // the entry cached for it. Otherwise *length is the directory's and
  // *recent its cache slot, for ListDirectory.
  [[gnu::always_inline]] bool DirectoryKnown(const char16_t* name, int32_t slash, int32_t* length, uint16_t** recent) {
    if (slash <= 0) return true;  // no backslash, or an empty directory
    int32_t n = slash;            // up to the backslash itself
    if (n > kListChars) n = kListChars;
    const char16_t* dir = name;
    if (n == 2 && dir[0] == u'.' && dir[1] == u'\\') return true;
    // A directory seen lately is usually in the cache; a miss (or a
    // mismatch) goes on to the table.
    uint16_t& cached = m_recentDirectories[RecentSlot(dir, n)];
    if (cached != kNoDirectory) {
      const fmgCatalogText& d = m_storage->directories[cached];
      if (fmgCatalogSameText(d.pszText, d.nLength, dir, n)) return true;
    }
    *length = n;
    *recent = &cached;
    return false;
  }

  // IndexDirectory for a directory not in the cache: listed when new, and
  // cached in *recent.
  [[gnu::noinline]] bool ListDirectory(const char16_t* dir, int32_t length, uint16_t* cached) {
    auto& directories = m_storage->directories;
    uint16_t& recent = *cached;
    const uint32_t hash = fmgCatalogHashNameSeeded(m_nSeed, dir, length);
    const int32_t next = directories.Count();
    const int32_t kept = m_seenDirectories.InsertFirst(
        hash, next,
        [&](int32_t v) {
          const fmgCatalogText& d = directories[v];
          return fmgCatalogSameText(d.pszText, d.nLength, dir, length);
        },
        [&](int32_t v) { return fmgCatalogHashName(directories[v].pszText, directories[v].nLength); });
    if (kept < 0) return false;
    if (kept != next) {  // already listed
      recent = static_cast<uint16_t>(kept);
      return true;
    }
    const fmgCatalogText entry{m_storage->texts.Store(dir, length), length};
    if (entry.pszText == nullptr || !directories.Append(entry)) return false;
    m_storage->directoryLengths[length >> 5] |= 1u << (length & 31);
    recent = static_cast<uint16_t>(next);
    return true;
  }

  // The cache slot of a directory: a quick unseeded hash of its first and
  // last characters. Only a hint (a hit is compared in full), so texts that
  // share a slot cost no more than the table's own path.
  static uint32_t RecentSlot(const char16_t* dir, int32_t length) {
    uint64_t first = 0;
    uint64_t last = 0;
    if (length >= 4) {
      std::memcpy(&first, dir, sizeof(first));
      std::memcpy(&last, dir + length - 4, sizeof(last));
    } else {
      first = static_cast<uint64_t>(dir[0]) | static_cast<uint64_t>(dir[length - 1]) << 16;
    }
    const uint64_t h = (first ^ (last << 29 | last >> 35) ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> (64 - kRecentBits));
  }

  // Legacy: contents lie back to back from the first offset; the last size
  // comes from the data size. 32-bit arithmetic, as the format has it.
  void DeriveLegacySizes() {
    if (!m_bLegacy) return;
    auto& headers = m_storage->headers;
    const int32_t n = headers.Count();
    if (n < 1) return;
    for (int32_t i = 0; i + 1 < n; ++i) {
      headers[i].nSize = static_cast<int32_t>(static_cast<uint32_t>(headers[i + 1].nOffset) -
                                              static_cast<uint32_t>(headers[i].nOffset));
    }
    const uint32_t span = static_cast<uint32_t>(headers[n - 1].nOffset) - static_cast<uint32_t>(headers[0].nOffset);
    headers[n - 1].nSize =
        static_cast<int32_t>(static_cast<uint32_t>(m_catalog.m_Header.nDataSize) - span);
  }

  bool ReadExtensions() {
    const int32_t count = m_catalog.m_Header.nExtensionCount;
    const int32_t minBytes = m_bLegacy ? 4 + 1 : 4 + 2;
    auto& extensions = m_storage->extensions;
    extensions.Reserve(Bounded(count), Justified(Bounded(count), minBytes));
    for (int32_t j = 0; j < count; ++j) {
      int32_t bytes = 0;
      if (!m_reader.ReadInt32(&bytes)) {
        dbgPrintError(u"Error while reading catalog %s: unable to read extension %d!", m_path, j);
        return false;
      }
      char16_t text[260];
      int32_t length = 0;
      const int32_t result = ReadText(bytes, text, kListChars, &length);
      if (result == 1) {
        dbgPrintError(u"Error while reading catalog %s: invalid extension length %d!", m_path, bytes);
        return false;
      }
      if (result == 2) {
        dbgPrintError(u"Error while reading catalog %s: unable to read extension %d!", m_path, j);
        return false;
      }
      const fmgCatalogText entry{m_storage->texts.Store(text, length), length};
      if (entry.pszText == nullptr) {
        dbgPrintError(u"Unable to allocate memory for catalog extension!");
        return false;
      }
      if (!extensions.Append(entry)) {
        dbgPrintError(u"Unable to append new extension to the extension list!");
        return false;
      }
    }
    m_catalog.m_nExtensions = extensions.Count();
    return true;
  }

  // The name index and the directory list grew with the records; what is
  // left is the extension table, and dropping the directory table when a
  // plain walk of the list is as quick.
  bool BuildIndexes() {
    m_seenDirectories.Clear();
    m_catalog.m_nDirectories = m_storage->directories.Count();
    return BuildDirectoryTable() && BuildExtensionTable();
  }

  // The directories by the hash of their tails (FindMember tries every tail
  // of a request's directory), when there are more than a walk handles well.
  bool BuildDirectoryTable() {
    const auto& directories = m_storage->directories;
    const int32_t n = directories.Count();
    if (n <= fmgCatalogClass::Storage::kLinearLimit) return true;
    auto& table = m_storage->directoryTable;
    if (!table.Create(n)) return false;
    for (int32_t j = 0; j < n; ++j) {
      const fmgCatalogText& d = directories[j];
      const int32_t kept = table.InsertFirst(
          fmgCatalogTailHash::Of(d.pszText, d.nLength), j, [](int32_t) { return false; },
          [&](int32_t v) { return fmgCatalogTailHash::Of(directories[v].pszText, directories[v].nLength); });
      if (kept < 0) return false;
    }
    return true;
  }

  bool BuildExtensionTable() {
    const auto& extensions = m_storage->extensions;
    const int32_t n = extensions.Count();
    if (n <= fmgCatalogClass::Storage::kLinearLimit) return true;
    auto& table = m_storage->extensionTable;
    if (!table.Create(n)) return false;
    for (int32_t j = 0; j < n; ++j) {
      const fmgCatalogText& e = extensions[j];
      const int32_t kept = table.InsertFirst(
          fmgCatalogTailHash::Of(e.pszText, e.nLength), j,
          [&](int32_t v) {
            const fmgCatalogText& other = extensions[v];
            return fmgCatalogSameText(other.pszText, other.nLength, e.pszText, e.nLength);
          },
          [&](int32_t v) { return fmgCatalogTailHash::Of(extensions[v].pszText, extensions[v].nLength); });
      if (kept < 0) return false;
    }
    return true;
  }

  fmgCatalogClass& m_catalog;
  const char16_t* m_path;
  fmgCatalogReader m_reader;
  fmgCatalogClass::Storage* m_storage = nullptr;
  int64_t m_nFileLength = 0;
  bool m_bLegacy = false;
  const uint64_t m_nSeed = fmgCatalogHashSeed();  // of fmgCatalogHashName
  fmgCatalogArray<uint32_t> m_hashes;          // the records' name hashes, until they are indexed
  fmgCatalogNameTable m_seenDirectories;       // directory -> entry, while loading
  static constexpr int kRecentBits = 11;
  static constexpr uint16_t kNoDirectory = 0xFFFF;  // above any entry (at most 65,534 records)
  uint16_t m_recentDirectories[1 << kRecentBits];   // directory entries by RecentSlot, kNoDirectory when empty
};

int32_t fmgCatalogClass::Load(const char16_t* path) {
  if (m_nDescriptor >= 0 && Close() == 0) return 0;
  Release();
  const int32_t descriptor = FileOpen(path, kOpenRead);
  if (descriptor < 0) {
    dbgPrintError(u"Unable to open catalog file %s!", path);
    return 0;
  }
  fmgCatalogLoader loader(*this, path, descriptor);
  const int64_t length = ::FileLength(descriptor);
  if (!loader.Run(length < 0 ? 0 : length)) {
    FileClose(descriptor);
    Release();
    return 0;
  }
  m_nFileLength = length < 0 ? 0 : length;
  CopyString(m_szPath, path, 260);
  m_nDescriptor = descriptor;
  return 1;
}
