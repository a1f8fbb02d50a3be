// fmgCatalogClass::Load: reading and checking a catalog file.
//
// The table is read front to back through one buffer of positioned reads
// (one system call per buffer, not per field). Nothing read from the file
// decides an allocation on its own: the arrays are reserved for at most the
// records the rest of the file could hold, and the texts go into a pool that
// grows with what was actually read.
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

int32_t Int32At(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Uint16At(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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
  // The next n bytes (at most the buffer's size) in one piece, or null when
  // the file ends (or a read fails) before them. Skip(n) then moves past.
  const unsigned char* Peek(int32_t n) {
    if (m_nFilled - m_nNext >= n) return m_buffer + m_nNext;
    const int32_t rest = m_nFilled - m_nNext;
    std::memmove(m_buffer, m_buffer + m_nNext, rest);
    m_nBufferStart += m_nNext;
    m_nNext = 0;
    m_nFilled = rest;
    while (m_nFilled < n) {
      const int32_t got = FileReadAt(m_nDescriptor, m_buffer + m_nFilled, static_cast<int32_t>(sizeof(m_buffer)) - m_nFilled,
                                     m_nBufferStart + m_nFilled);
      if (got <= 0) return nullptr;
      m_nFilled += got;
    }
    return m_buffer;
  }
  void Skip(int32_t n) { m_nNext += n; }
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
    const int32_t got = FileReadAt(m_nDescriptor, m_buffer, sizeof(m_buffer), m_nBufferStart);
    if (got <= 0) return false;
    m_nFilled = got;
    return true;
  }

  int32_t m_nDescriptor;
  int64_t m_nBufferStart = 0;  // file position of m_buffer[0]
  int32_t m_nNext = 0;
  int32_t m_nFilled = 0;
  unsigned char m_buffer[32768];
};

// The steps of Load, with access to the catalog's fields.
class fmgCatalogLoader {
 public:
  fmgCatalogLoader(fmgCatalogClass& catalog, const char16_t* path, int32_t descriptor)
      : m_catalog(catalog), m_path(path), m_reader(descriptor) {}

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
    MarkShared();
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

  // Decodes a name of `bytes` bytes at p (its length already checked) into
  // the pool, upper case: its length, -1 when it has no terminator, -2 when
  // memory runs out.
  int32_t StoreName(const unsigned char* p, int32_t bytes, char16_t** stored) {
    char16_t* out = m_storage->texts.Reserve(m_bLegacy ? bytes : bytes / 2);
    if (out == nullptr) return -2;
    int32_t n = 0;
    if (m_bLegacy) {
      const void* end = std::memchr(p, 0, bytes);
      if (end == nullptr) return -1;
      n = AnsiToWide(reinterpret_cast<const char*>(p), static_cast<int32_t>(static_cast<const unsigned char*>(end) - p),
                     out, bytes);
      for (int32_t k = 0; k < n; ++k) {
        if (out[k] >= u'a' && out[k] <= u'z') out[k] = static_cast<char16_t>(out[k] - (u'a' - u'A'));
      }
    } else {
      // One branch-free pass the compiler can vectorise: every unit decoded
      // and upper-cased, and the first terminator found as a minimum.
      const int32_t units = bytes / 2;
      int32_t first = units;
      for (int32_t k = 0; k < units; ++k) {
        const char16_t c = static_cast<char16_t>(p[2 * k] | p[2 * k + 1] << 8);
        out[k] = static_cast<char16_t>(c - (static_cast<uint16_t>(c - u'a') < 26 ? (u'a' - u'A') : 0));
        const int32_t zero = c == 0 ? k : units;
        first = zero < first ? zero : first;
      }
      if (first == units) return -1;
      n = first;
    }
    if (n > 259) n = 259;
    out[n] = u'\0';
    m_storage->texts.Commit(n + 1);
    *stored = out;
    return n;
  }

  bool ReadMembers() {
    const int32_t count = m_catalog.m_Header.nFileCount;
    const int32_t fieldBytes = m_bLegacy ? 8 : 12;
    auto& headers = m_storage->headers;
    // A failed reservation leaves the array to grow as appends need.
    const int32_t justified = Justified(count, fieldBytes + (m_bLegacy ? 1 : 2));
    headers.Reserve(count, justified);
    if (!m_storage->names.Create(justified) || !m_seenDirectories.Create(0)) return IndexFailed();
    for (int32_t i = 0; i < count; ++i) {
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
      const int32_t length = StoreName(p, nameBytes, &name);
      m_reader.Skip(nameBytes);
      if (length == -1) {
        dbgPrintError(u"Error while reading catalog %s: invalid filename length %d!", m_path, nameBytes);
        return false;
      }
      if (length == -2) {
        dbgPrintError(u"Unable to allocate memory for catalog header!");
        return false;
      }
      CatalogFileHeader* record = headers.AppendSlot();
      if (record == nullptr) {
        dbgPrintError(u"Unable to append new file header to the header list!");
        return false;
      }
      record->nOffset = offset;
      record->nSize = size;
      record->nFlags = 0;
      record->nNameLength = length;
      record->pszName = name;
      // The name enters the index a few records later, once its slot has
      // been fetched: the index is larger than a cache, and the records
      // reach it in no useful order.
      const uint32_t hash = fmgCatalogHashName(name, length);
      m_storage->names.Prefetch(hash);
      if (i >= kPending && !IndexName(i - kPending, m_pending[i % kPending], count)) return IndexFailed();
      m_pending[i % kPending] = hash;  // the slot of record i - kPending, now indexed
      if (!IndexDirectory(i)) return IndexFailed();
    }
    for (int32_t i = count > kPending ? count - kPending : 0; i < count; ++i) {
      if (!IndexName(i, m_pending[i % kPending], count)) return IndexFailed();
    }
    m_catalog.m_nMembers = headers.Count();
    return true;
  }

  bool IndexFailed() {
    dbgPrintError(u"Unable to allocate memory for the index of catalog %s!", m_path);
    return false;
  }

  // Record i enters the name index. Of equal names the index keeps the
  // record the classic tree inserts first (n records in all).
  bool IndexName(int32_t i, uint32_t hash, int32_t n) {
    const auto& headers = m_storage->headers;
    const CatalogFileHeader& record = headers[i];
    bool added = false;
    uint32_t slot = 0;
    const int32_t stored = m_storage->names.Insert(
        hash, i,
        [&](int32_t v) {
          const CatalogFileHeader& other = headers[v];
          return fmgCatalogSameText(other.pszName, other.nNameLength, record.pszName, record.nNameLength);
        },
        [&](int32_t v) { return fmgCatalogHashName(headers[v].pszName, headers[v].nNameLength); }, &added, &slot);
    if (stored < 0) return false;
    if (!added && fmgCatalogInsertionRank(n, i) < fmgCatalogInsertionRank(n, stored)) {
      m_storage->names.SetValue(slot, i);
    }
    return true;
  }

  // Record i's directory (the text before its name's last backslash, cut to
  // 255 characters) joins the directory list when it is new; names without
  // a directory, with an empty one or with ".\", add nothing.
  bool IndexDirectory(int32_t i) {
    const CatalogFileHeader& record = m_storage->headers[i];
    int32_t length = record.nNameLength;
    while (length > 0 && record.pszName[length - 1] != u'\\') --length;
    if (length <= 1) return true;  // no backslash, or an empty directory
    --length;                      // the backslash itself
    if (length > kListChars) length = kListChars;
    const char16_t* dir = record.pszName;
    if (length == 2 && dir[0] == u'.' && dir[1] == u'\\') return true;
    // Records of one folder usually come together.
    if (fmgCatalogSameText(m_pLastDirectory, m_nLastDirectory, dir, length)) return true;
    const uint32_t hash = fmgCatalogHashName(dir, length);
    m_pLastDirectory = dir;
    m_nLastDirectory = length;
    auto& directories = m_storage->directories;
    const int32_t next = directories.Count();
    const int32_t kept = m_seenDirectories.InsertFirst(
        hash, next,
        [&](int32_t v) {
          const fmgCatalogText& d = directories[v];
          return fmgCatalogSameText(d.pszText, d.nLength, dir, length);
        },
        [&](int32_t v) { return fmgCatalogHashName(directories[v].pszText, directories[v].nLength); });
    if (kept < 0) return false;
    if (kept != next) return true;  // already listed
    const fmgCatalogText entry{m_storage->texts.Store(dir, length), length};
    if (entry.pszText == nullptr || !directories.Append(entry)) return false;
    m_storage->directoryLengths[length >> 5] |= 1u << (length & 31);
    return true;
  }

  // Version 1: a record that starts before the end of the last unshared one
  // holds an earlier member's data.
  void MarkShared() {
    if (m_bLegacy) return;
    auto& headers = m_storage->headers;
    int64_t end = -1;
    for (int32_t i = 0; i < headers.Count(); ++i) {
      CatalogFileHeader& record = headers[i];
      if (record.nOffset < end) {
        record.nFlags |= fmgCatalogShared;
      } else {
        end = static_cast<int64_t>(record.nOffset) + record.nSize;
      }
    }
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
    extensions.Reserve(count, Justified(count, minBytes));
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
  static constexpr int32_t kPending = 8;
  uint32_t m_pending[kPending] = {};           // name hashes of the last records, not yet indexed
  fmgCatalogNameTable m_seenDirectories;       // directory -> entry, while loading
  const char16_t* m_pLastDirectory = nullptr;  // the directory last added or found
  int32_t m_nLastDirectory = 0;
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
