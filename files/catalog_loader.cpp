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
  unsigned char m_buffer[16384];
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
    if (!BuildIndexes()) {
      dbgPrintError(u"Unable to allocate memory for the index of catalog %s!", m_path);
      return false;
    }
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

  bool ReadMembers() {
    const int32_t count = m_catalog.m_Header.nFileCount;
    const int32_t minBytes = m_bLegacy ? 8 + 1 : 12 + 2;
    auto& headers = m_storage->headers;
    // A failed reservation leaves the array to grow as appends need.
    headers.Reserve(count, Justified(count, minBytes));
    for (int32_t i = 0; i < count; ++i) {
      CatalogFileHeader record{};
      int32_t nameBytes = 0;
      if (!m_reader.ReadInt32(&record.nOffset) || (!m_bLegacy && !m_reader.ReadInt32(&record.nSize)) ||
          !m_reader.ReadInt32(&nameBytes)) {
        dbgPrintError(u"Error while reading catalog %s: unable to read filename %d!", m_path, i);
        return false;
      }
      char16_t name[260];
      int32_t length = 0;
      const int32_t result = ReadText(nameBytes, name, 259, &length);
      if (result == 1) {
        dbgPrintError(u"Error while reading catalog %s: invalid filename length %d!", m_path, nameBytes);
        return false;
      }
      if (result == 2) {
        dbgPrintError(u"Error while reading catalog %s: unable to read filename %d!", m_path, i);
        return false;
      }
      record.pszName = m_storage->texts.Store(name, length);
      record.nNameLength = length;
      if (record.pszName == nullptr) {
        dbgPrintError(u"Unable to allocate memory for catalog header!");
        return false;
      }
      if (!headers.Append(record)) {
        dbgPrintError(u"Unable to append new file header to the header list!");
        return false;
      }
    }
    m_catalog.m_nMembers = headers.Count();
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

  bool BuildIndexes() { return BuildNameIndex() && BuildDirectories() && BuildExtensionTable(); }

  // Records go in in the classic tree's insertion order; the first of equal
  // names stays.
  bool BuildNameIndex() {
    const auto& headers = m_storage->headers;
    auto& names = m_storage->names;
    const int32_t n = headers.Count();
    if (!names.Create(n)) return false;
    return fmgCatalogInsertionOrder(n, [&](int32_t index) {
      const CatalogFileHeader& record = headers[index];
      names.InsertFirst(fmgCatalogHashName(record.pszName, record.nNameLength), index, [&](int32_t v) {
        const CatalogFileHeader& other = headers[v];
        return fmgCatalogSameText(other.pszName, other.nNameLength, record.pszName, record.nNameLength);
      });
    });
  }

  // The distinct directories of the records (the text before a name's last
  // backslash, cut to 255 characters), in order of first appearance; names
  // without a directory, or with an empty one, add nothing.
  bool BuildDirectories() {
    const auto& headers = m_storage->headers;
    auto& directories = m_storage->directories;
    auto& table = m_storage->directoryTable;
    const int32_t n = headers.Count();
    // A table for the distinct directories: at most one per record.
    if (!table.Create(n)) return false;
    if (!directories.Reserve(-1, 0)) return false;
    for (int32_t i = 0; i < n; ++i) {
      const CatalogFileHeader& record = headers[i];
      int32_t length = record.nNameLength;
      while (length > 0 && record.pszName[length - 1] != u'\\') --length;
      if (length <= 1) continue;  // no backslash, or an empty directory
      --length;                   // the backslash itself
      if (length > kListChars) length = kListChars;
      const char16_t* dir = record.pszName;
      if (length == 2 && dir[0] == u'.' && dir[1] == u'\\') continue;  // ".\"
      const uint32_t hash = fmgCatalogTailHash::Of(dir, length);
      const int32_t next = directories.Count();
      const int32_t kept = table.InsertFirst(hash, next, [&](int32_t v) {
        const fmgCatalogText& d = directories[v];
        return fmgCatalogSameText(d.pszText, d.nLength, dir, length);
      });
      if (kept != next) continue;  // already listed
      const fmgCatalogText entry{m_storage->texts.Store(dir, length), length};
      if (entry.pszText == nullptr || !directories.Append(entry)) return false;
    }
    m_catalog.m_nDirectories = directories.Count();
    if (m_catalog.m_nDirectories <= fmgCatalogClass::Storage::kLinearLimit) table.Clear();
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
      table.InsertFirst(fmgCatalogTailHash::Of(e.pszText, e.nLength), j, [&](int32_t v) {
        const fmgCatalogText& other = extensions[v];
        return fmgCatalogSameText(other.pszText, other.nLength, e.pszText, e.nLength);
      });
    }
    return true;
  }

  fmgCatalogClass& m_catalog;
  const char16_t* m_path;
  fmgCatalogReader m_reader;
  fmgCatalogClass::Storage* m_storage = nullptr;
  int64_t m_nFileLength = 0;
  bool m_bLegacy = false;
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
