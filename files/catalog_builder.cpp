// fmgCatalogBuilderClass: specifications and the save.
#include "files/catalog_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "files/catalog_content.h"
#include "glue/messages.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/filesystem.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

// Collects source specifications and turns them into one catalog file. AddSourceFile keeps a
// record for each accepted specification and finds duplicates through a hash table of record
// indices. SaveCatalog hands the records to a Save object, which sizes the sources, finds equal
// contents, assigns offsets, gathers extensions and then writes. That order matters: offsets count
// from the start of the data area, and the table size that turns them into file positions is
// complete once the extensions are known. Plan items and records share indices, so records found
// missing are removed after the save has run.
struct fmgCatalogBuilderClass::Record {
  char16_t* pszSpecification;  // upper case, as added
  char16_t* pszSource;         // the path before the first comma, as added (its case kept for opening)
  int32_t nLevels;             // the number after the comma, 0 without one
  int32_t nLength;             // characters in pszSpecification
};

namespace {

// Must equal what WriteTable puts before the first record: four 16-bit units of magic (8 bytes),
// two 16-bit fields (4) and three 32-bit fields (12).
constexpr int32_t kHeaderBytes = 24;
// A stored name of this many characters would need a length field of 260
// bytes (with its terminator), which a loader refuses.
constexpr int32_t kMaxStoredName = 129;

// The decimal integer at text, as the run-time's wide atoi reads it: blanks,
// a sign, digits; 0 when there are none. Saturates instead of overflowing.
int32_t ReadLevels(const char16_t* text) {
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    // Further digits are still consumed once the limit is reached, but no longer added. For
    // 99999999999 the value stops at 9999999999, which fits in 64 bits, and is then cut to
    // 2147483647.
    if (value < 0x7FFFFFFF) value = value * 10 + (*text - u'0');
  }
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int32_t>(negative ? -value : value);
}

// Bytes of the table, buffered and written to the descriptor in blocks.
class TableWriter {
 public:
  explicit TableWriter(int32_t fd) : m_nDescriptor(fd) {}
  // Stores the low 32 bits, least significant byte first whatever the host's byte order. The total
  // checked in CollectExtensions keeps the sizes and offsets passed here within range.
  void Int32(int64_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Bytes(bytes, 4);
  }
  void Int16(uint16_t v) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    Bytes(bytes, 2);
  }
  // The text's byte length with the terminator, then the text and terminator.
  void Text(const char16_t* text) {
    const int32_t length = StringLength(text);
    // For "AB" this writes 6, then three 16-bit units, the last being the terminator.
    Int32((length + 1) * 2);
    for (int32_t i = 0; i <= length; ++i) Int16(text[i]);
  }
  // A failed write is remembered in m_bOk and stops later writes, so callers can ignore errors
  // until the end. The destructor does not flush, so the last block depends on an explicit call.
  bool Flush() {
    if (m_nUsed > 0 && m_bOk && FileWrite(m_nDescriptor, m_bytes, m_nUsed) != m_nUsed) m_bOk = false;
    // Reset even after a failure, so that Bytes still has room to copy into.
    m_nUsed = 0;
    return m_bOk;
  }

 private:
  void Bytes(const unsigned char* bytes, int32_t n) {
    // Callers pass at most 4 bytes, so an emptied buffer has room for them.
    if (m_nUsed + n > static_cast<int32_t>(sizeof(m_bytes))) Flush();
    std::memcpy(m_bytes + m_nUsed, bytes, n);
    m_nUsed += n;
  }
  int32_t m_nDescriptor;
  int32_t m_nUsed = 0;
  bool m_bOk = true;
  unsigned char m_bytes[32768];
};

}  // namespace

fmgCatalogBuilderClass::fmgCatalogBuilderClass() = default;

// The builder owns its records; the list holds bare pointers.
fmgCatalogBuilderClass::~fmgCatalogBuilderClass() {
  for (int32_t i = 0; i < m_Records.Count(); ++i) Destroy(m_Records[i]);
}

// Leaves m_Records and m_Table alone. A caller destroying a listed record must also take it out of
// the list and rebuild the index, as DropMissing does.
void fmgCatalogBuilderClass::Destroy(Record* record) {
  FreeString(&record->pszSpecification);
  FreeString(&record->pszSource);
  delete record;
}

// The context is handed back unchanged in each call and must stay valid while saves run. A null
// function turns reports off.
void fmgCatalogBuilderClass::SetProgress(ProgressFunction function, void* context) {
  m_pProgress = function;
  m_pProgressContext = context;
}

// The table compares just 16 bits of the hash before asking, so length and text decide. Index 0 is
// a valid match, hence the test against 0 and not for a nonzero result.
bool fmgCatalogBuilderClass::IsAdded(const char16_t* upper, int32_t length, uint32_t hash) const {
  return m_Table.Find(hash, [&](int32_t v) {
           const Record* other = m_Records[v];
           return other->nLength == length &&
                  std::memcmp(other->pszSpecification, upper, sizeof(char16_t) * length) == 0;
         }) >= 0;
}

// The table asks for this again when it grows, so a record's upper-case text must not change while
// it is indexed.
uint32_t fmgCatalogBuilderClass::HashOf(int32_t index) const {
  const Record* record = m_Records[index];
  return fmgCatalogHashName(record->pszSpecification, record->nLength);
}

// Inserts without comparing texts: the equality functor answers false, so a duplicate would get a
// second entry. Callers must have ruled duplicates out first. Fails when the table cannot grow or
// the index exceeds its largest value.
bool fmgCatalogBuilderClass::Index(int32_t index) {
  if (m_Records[index]->nLength == 0) return true;  // empty specifications are never compared
  return m_Table.InsertFirst(HashOf(index), index, [](int32_t) { return false; },
                             [this](int32_t v) { return HashOf(v); }) >= 0;
}

void fmgCatalogBuilderClass::DropMissing(const bool* missing) {
  int32_t i = 0;
  // The counter i pairs each record with its flag, so this relies on records being visited in list
  // order.
  m_Records.Filter([&](Record* record) {
    if (!missing[i++]) return true;
    Destroy(record);
    return false;
  });
  m_nSources = m_Records.Count();
  // Removal shifts the later records down, which makes the stored indices stale. With record 1 of
  // 0, 1, 2 gone, the old record 2 becomes 1, so the index is rebuilt from nothing.
  m_Table.Clear();
  for (int32_t k = 0; k < m_Records.Count(); ++k) {
    if (!Index(k)) break;  // no memory: a later AddSourceFile reports
  }
}

// A duplicate returns 0 without a message, unlike the memory failures. On each failing path the
// new record is freed and the list keeps its former contents.
int32_t fmgCatalogBuilderClass::AddSourceFile(const char16_t* sourceSpec) {
  if (sourceSpec == nullptr) return 0;
  // The braces zero the pointers, so a record whose strings were not both obtained can still go to
  // Destroy.
  Record* record = new (std::nothrow) Record{};
  if (record != nullptr) {
    record->pszSpecification = DupString(sourceSpec);
    if (record->pszSpecification != nullptr) MakeUpper(record->pszSpecification);
    // The source path: the text before the first comma.
    int32_t comma = 0;
    while (sourceSpec[comma] != u'\0' && sourceSpec[comma] != u',') ++comma;
    char16_t source[260];
    // The size counts the terminator: in "ab,2" the comma is at 2, so 3 units hold "ab" and its
    // end. The cap keeps the copy within the array.
    CopyString(source, sourceSpec, comma + 1 < 260 ? comma + 1 : 260);
    record->pszSource = DupString(source);
    // Reads from the caller's text: "a,2" gives 2, while "a" and "a," both give 0.
    record->nLevels = sourceSpec[comma] == u',' ? ReadLevels(sourceSpec + comma + 1) : 0;
    if (record->pszSpecification == nullptr || record->pszSource == nullptr) {
      Destroy(record);
      record = nullptr;
    }
  }
  if (record == nullptr) {
    dbgPrintError(u"Unable to allcoate new header for %s!", sourceSpec);
    return 0;
  }
  record->nLength = StringLength(record->pszSpecification);
  const uint32_t hash = fmgCatalogHashName(record->pszSpecification, record->nLength);
  bool refused = false;
  // Empty specifications skip the check because Index leaves them out of the table, so several may
  // be listed.
  if (record->nLength > 0 && IsAdded(record->pszSpecification, record->nLength, hash)) {
    Destroy(record);
    return 0;
  }
  // The record is appended before it is indexed because Index looks it up by position. If indexing
  // fails, the append is undone so that the list does not keep a record about to be freed.
  if (!m_Records.Append(record)) {
    refused = true;
  } else if (!Index(m_Records.Count() - 1)) {
    m_Records.RemoveLast();
    refused = true;
  }
  if (refused) {
    dbgPrintError(u"Unable to add new header for %s to the file header list!", sourceSpec);
    Destroy(record);
    return 0;
  }
  m_nSources = m_Records.Count();
  return 1;
}

// One save: the per-record plan and the steps that fill and write it.
class fmgCatalogBuilderClass::Save {
 public:
  struct Item {
    // Owned by the item and freed by ~Save; stays null for a missing source.
    char16_t* pszStored;  // the member's name (upper case)
    int64_t nSize;
    // Set just for items whose size occurs more than once; the others are not hashed.
    uint64_t nHash;
    int32_t nSharedWith;  // index of the earlier item holding the data, or -1
    // Relative because the table in front of the data is still growing in size when offsets are
    // assigned.
    int32_t nOffset;      // from the start of the data area
    bool bMissing;
  };

  // Keeps the output pointer without copying the text, so it must outlive this object.
  Save(fmgCatalogBuilderClass& builder, const char16_t* output) : m_builder(builder), m_output(output) {}
  ~Save() {
    if (m_pItems != nullptr) {
      for (int32_t i = 0; i < m_nItems; ++i) FreeString(&m_pItems[i].pszStored);
    }
    delete[] m_pItems;
    delete[] m_pOrder;
  }

  bool Run() {
    m_nItems = m_builder.m_Records.Count();
    // The parentheses zero every item, so the destructor finds null names for items that sizing
    // did not reach.
    m_pItems = new (std::nothrow) Item[m_nItems > 0 ? m_nItems : 1]();
    m_pOrder = new (std::nothrow) int32_t[m_nItems > 0 ? m_nItems : 1];
    if (m_pItems == nullptr || m_pOrder == nullptr) {
      dbgPrintError(u"Unable to allocate enough memory for %s!", m_output);
      return false;
    }
    if (!SizeSources()) return false;
    // Set after the full pass, when every missing flag is known. A later step may fail and
    // SaveCatalog can still drop the missing sources; a failure during sizing drops none.
    m_bSized = true;
    return FindSharedContents() && AssignOffsets() && CollectExtensions() && Write();
  }

  // Whether the sources were sized, and which were missing.
  bool Sized() const { return m_bSized; }
  bool Missing(int32_t i) const { return m_pItems[i].bMissing; }
  int32_t Members() const { return m_nMembers; }
  int32_t Shared() const { return m_nShared; }
  int64_t DataSize() const { return m_nData; }

 private:
  const Record& RecordAt(int32_t i) const { return *m_builder.m_Records[i]; }

  // Opens every source once for its size and its stored name.
  bool SizeSources() {
    // Grows by the exact bytes WriteTable will emit for each record and extension. A change to the
    // layout there needs the same change in these sums.
    m_nTable = kHeaderBytes;
    for (int32_t i = 0; i < m_nItems; ++i) {
      const Record& record = RecordAt(i);
      Item& item = m_pItems[i];
      // Set before the early exits, since the zero from allocation would name item 0 as holder.
      item.nSharedWith = -1;
      m_builder.Report(0, i, record);
      const int32_t fd = FileOpen(record.pszSource, kOpenRead);
      if (fd < 0) {
        item.bMissing = true;
        continue;
      }
      item.nSize = FileLength(fd);
      FileClose(fd);
      if (item.nSize < 0) {
        item.bMissing = true;
        continue;
      }
      // Ends the whole save instead of dropping the source. It also keeps each size within the
      // 32-bit field of the table.
      if (item.nSize > 0x7FFFFFFF) return TooLarge();
      char16_t stored[260];
      char16_t upper[260];
      CopyString(upper, record.pszSource, 260);
      MakeUpper(upper);
      GetTailPath(upper, stored, 260, record.nLevels);
      const int32_t length = StringLength(stored);
      // 128 characters still pass: with the terminator they take 258 bytes.
      if (length >= kMaxStoredName) {
        dbgPrintError(u"Member name of %s is too long for a catalog!", record.pszSpecification);
        return false;
      }
      item.pszStored = DupString(stored);
      if (item.pszStored == nullptr) return OutOfMemory(record);
      // Offset, size and name length take 4 bytes each and the terminator 2, which makes 14.
      // "A.TXT" adds 10 more, for 24.
      m_nTable += 14 + 2 * static_cast<int64_t>(length);
    }
    return true;
  }

  // Groups the kept records by size, then by content hash, and confirms
  // equal contents byte by byte. Within a group the first record of a
  // content holds it; every later equal one shares it.
  bool FindSharedContents() {
    int32_t n = 0;
    for (int32_t i = 0; i < m_nItems; ++i) {
      if (!m_pItems[i].bMissing) m_pOrder[n++] = i;
    }
    // The index breaks ties, which gives one definite order although std::sort is not stable, and
    // puts the earliest record first in each group.
    std::sort(m_pOrder, m_pOrder + n, [this](int32_t a, int32_t b) {
      if (m_pItems[a].nSize != m_pItems[b].nSize) return m_pItems[a].nSize < m_pItems[b].nSize;
      return a < b;
    });
    for (int32_t first = 0; first < n;) {
      int32_t last = first + 1;
      while (last < n && m_pItems[m_pOrder[last]].nSize == m_pItems[m_pOrder[first]].nSize) ++last;
      // A size that occurs once cannot have an equal, so its content is not read here. Sizes 5, 3,
      // 5 give the order 1, 0, 2, and just the last two are resolved.
      if (last - first > 1 && !ResolveSizeGroup(first, last)) return false;
      first = last;
    }
    return true;
  }

  // m_pOrder[first, last): records of one size, in record order.
  bool ResolveSizeGroup(int32_t first, int32_t last) {
    for (int32_t k = first; k < last; ++k) {
      Item& item = m_pItems[m_pOrder[k]];
      const int32_t result = m_content.Hash(RecordAt(m_pOrder[k]).pszSource, item.nSize, &item.nHash);
      // One file is involved, so it is passed as both first and second.
      if (result != 1) return Failed(result, RecordAt(m_pOrder[k]), RecordAt(m_pOrder[k]));
    }
    // Brings equal hashes together. They are just candidates; the byte comparison below decides.
    std::sort(m_pOrder + first, m_pOrder + last, [this](int32_t a, int32_t b) {
      if (m_pItems[a].nHash != m_pItems[b].nHash) return m_pItems[a].nHash < m_pItems[b].nHash;
      return a < b;
    });
    for (int32_t begin = first; begin < last;) {
      int32_t end = begin + 1;
      while (end < last && m_pItems[m_pOrder[end]].nHash == m_pItems[m_pOrder[begin]].nHash) ++end;
      // The holders of this size and hash so far, kept at the front of the
      // run: m_pOrder[begin, holders).
      int32_t holders = begin + 1;
      for (int32_t k = begin + 1; k < end; ++k) {
        const int32_t index = m_pOrder[k];
        int32_t shared = -1;
        // Compares with holders alone, stopping at the first match. Sharers need no comparison,
        // since their content is that of a holder.
        for (int32_t h = begin; h < holders && shared < 0; ++h) {
          const Record& holder = RecordAt(m_pOrder[h]);
          const int32_t equal = m_content.Compare(holder.pszSource, RecordAt(index).pszSource, m_pItems[index].nSize);
          if (equal < 0) return Failed(equal, holder, RecordAt(index));
          if (equal == 1) shared = m_pOrder[h];
        }
        if (shared >= 0) {
          // The target is a holder, not itself a sharer, so AssignOffsets follows a single step
          // and no chain.
          m_pItems[index].nSharedWith = shared;
        } else {
          // Moves the new holder to the front part and puts an already resolved sharer in its
          // place. In 2, 4, 6, 9 where 4 equals 2 and 6 differs, the run becomes 2, 6, 4, 9, and 9
          // is compared with 2 and 6. Entries after k stay in record order, so the earliest record
          // of a content becomes its holder.
          std::swap(m_pOrder[holders], m_pOrder[k]);
          ++holders;
        }
      }
      begin = end;
    }
    return true;
  }

  // Offsets in record order: a holder takes the next bytes of the data
  // area, a sharer its holder's offset.
  bool AssignOffsets() {
    int64_t data = 0;
    for (int32_t i = 0; i < m_nItems; ++i) {
      Item& item = m_pItems[i];
      if (item.bMissing) continue;
      ++m_nMembers;
      if (item.nSharedWith >= 0) {
        // The holder has a smaller index, so its offset is already set.
        item.nOffset = m_pItems[item.nSharedWith].nOffset;
        ++m_nShared;
      } else {
        // The cap just keeps the cast in range. If the data grows past it, CollectExtensions
        // refuses the save before any offset is written.
        item.nOffset = static_cast<int32_t>(data < 0x7FFFFFFF ? data : 0x7FFFFFFF);
        data += item.nSize;
      }
    }
    m_nData = data;
    return true;
  }

  // The distinct extensions of the kept sources, in order of first
  // appearance.
  bool CollectExtensions() {
    for (int32_t i = 0; i < m_nItems; ++i) {
      if (m_pItems[i].bMissing) continue;
      Extension ext;
      GetExtension(RecordAt(i).pszSource, ext.text, 260);
      MakeUpper(ext.text);
      const int32_t length = StringLength(ext.text);
      const int32_t next = m_extensions.Count();
      // Entered under the index it will have once appended. Growth of the table hashes the stored
      // entries before this one goes in, so the callbacks do not read past the list.
      const int32_t kept = m_extensionTable.InsertFirst(
          fmgCatalogHashName(ext.text, length), next,
          [&](int32_t v) { return EqualStrings(m_extensions[v].text, ext.text, 0) != 0; },
          [&](int32_t v) { return fmgCatalogHashName(m_extensions[v].text, StringLength(m_extensions[v].text)); });
      if (kept < 0) {
        dbgPrintError(u"Unable to add new extension to the extension list!");
        return false;
      }
      // An earlier index came back: the extension is already listed and adds nothing to the table.
      if (kept != next) continue;
      if (!m_extensions.Append(ext)) {
        dbgPrintError(u"Unable to add new extension to the extension list!");
        return false;
      }
      // A 4-byte length and a 2-byte terminator besides the characters: "TXT" takes 12 bytes.
      m_nTable += 6 + 2 * static_cast<int64_t>(length);
    }
    // Can be tested here because both sums are now final. It bounds every file position, so the
    // 32-bit fields written later lose nothing.
    if (m_nTable + m_nData > 0x7FFFFFFF) return TooLarge();
    return true;
  }

  // The catalog under a temporary name beside output, then renamed over it
  // (platform/file_replace.h).
  bool Write() {
    platformFileReplacement replacement;
    if (FileReplaceBegin(m_output, 0, &replacement) == 0) {
      dbgPrintError(u"Unable to create catalog file %s!", m_output);
      return false;
    }
    if (!WriteTable(replacement.fd) || !WriteData(replacement.fd)) {
      FileReplaceCancel(&replacement);
      return false;
    }
    if (FileReplaceCommit(&replacement) == 0) {
      dbgPrintError(u"Unable to create catalog file %s!", m_output);
      return false;
    }
    return true;
  }

  bool WriteTable(int32_t fd) {
    // The writer contains its 32 KB buffer, which the heap holds instead of the stack.
    TableWriter* writer = new (std::nothrow) TableWriter(fd);
    if (writer == nullptr) {
      dbgPrintError(u"Unable to allocate enough memory for %s!", m_output);
      return false;
    }
    for (const char16_t c : u"CAT") writer->Int16(c);  // with the terminator
    writer->Int16(1);                                  // version
    writer->Int16(0);                                  // reserved
    writer->Int32(m_nMembers);
    writer->Int32(m_extensions.Count());
    writer->Int32(m_nData);
    for (int32_t i = 0; i < m_nItems; ++i) {
      const Item& item = m_pItems[i];
      if (item.bMissing) continue;
      // Turns the relative offset into a file position: offset 40 behind a table of 100 bytes
      // gives 140.
      writer->Int32(item.nOffset + m_nTable);
      writer->Int32(item.nSize);
      writer->Text(item.pszStored);
    }
    for (int32_t j = 0; j < m_extensions.Count(); ++j) writer->Text(m_extensions[j].text);
    // Write errors from all the calls above surface here, so the result must be checked.
    const bool ok = writer->Flush();
    delete writer;
    if (!ok) dbgPrintError(u"Unable to create catalog file %s!", m_output);
    return ok;
  }

  // Must visit holders in the same order as AssignOffsets, because each content lands wherever the
  // previous one ended.
  bool WriteData(int32_t fd) {
    int32_t written = 0;
    for (int32_t i = 0; i < m_nItems; ++i) {
      const Item& item = m_pItems[i];
      if (item.bMissing) continue;
      // Counts sharers too, though they write no data. The total passed by Report includes missing
      // sources, so the count may end below it.
      m_builder.Report(1, written++, RecordAt(i));
      if (item.nSharedWith >= 0) continue;
      const int32_t result = m_content.Copy(RecordAt(i).pszSource, item.nSize, fd);
      // Blames the output, while other failures name the source.
      if (result == fmgCatalogContent::kWriteFailed) {
        dbgPrintError(u"Unable to create catalog file %s!", m_output);
        return false;
      }
      if (result != 1) return Failed(result, RecordAt(i), RecordAt(i));
    }
    return true;
  }


  bool OutOfMemory(const Record& record) {
    dbgPrintError(u"Unable to allocate enough memory for %s!", record.pszSpecification);
    return false;
  }
  // Reports a failed content operation on first (and second, for a
  // comparison).
  bool Failed(int32_t result, const Record& first, const Record& second) {
    if (result == fmgCatalogContent::kNoMemory) return OutOfMemory(first);
    const Record& which = result == fmgCatalogContent::kSecondUnreadable ? second : first;
    dbgPrintError(u"Unable to read source file %s!", which.pszSpecification);
    return false;
  }
  bool TooLarge() {
    dbgPrintError(u"Catalog file %s would be larger than 2 GiB!", m_output);
    return false;
  }

  struct Extension {
    char16_t text[260];
  };

  fmgCatalogBuilderClass& m_builder;
  const char16_t* m_output;
  fmgCatalogContent m_content;
  Item* m_pItems = nullptr;
  // Indices of kept items, reordered by the grouping steps; entries past the kept count are not
  // meaningful.
  int32_t* m_pOrder = nullptr;
  fmgCatalogArray<Extension> m_extensions;
  // Maps an extension's text to its index in m_extensions.
  fmgCatalogNameTable m_extensionTable;
  int32_t m_nItems = 0;
  int32_t m_nMembers = 0;
  int32_t m_nShared = 0;
  bool m_bSized = false;
  int64_t m_nTable = 0;  // H: the header and the records and extensions kept
  int64_t m_nData = 0;   // D: the data area
};

void fmgCatalogBuilderClass::Report(int32_t phase, int32_t done, const Record& record) const {
  if (m_pProgress != nullptr) m_pProgress(m_pProgressContext, phase, done, m_Records.Count(), record.pszSpecification);
}

int32_t fmgCatalogBuilderClass::SaveCatalog(const char16_t* output) {
  // Cleared first, so a failed save leaves zeros and not the figures of an earlier one.
  m_nMembers = m_nShared = 0;
  m_nDataSize = 0;
  if (IsEmpty(output)) {
    dbgPrintError(u"Unable to create catalog file %s!", output);
    return 0;
  }
  Save save(*this, output);
  const bool saved = save.Run();
  // Applies to failed saves as well, once sizing has finished. If the flag array cannot be
  // allocated, the missing records stay listed for the next save.
  if (save.Sized()) {
    bool* missing = new (std::nothrow) bool[m_Records.Count() + 1];
    if (missing != nullptr) {
      for (int32_t i = 0; i < m_Records.Count(); ++i) missing[i] = save.Missing(i);
      DropMissing(missing);
      delete[] missing;
    }
  }
  if (!saved) return 0;
  m_nMembers = save.Members();
  m_nShared = save.Shared();
  m_nDataSize = save.DataSize();
  return 1;
}
