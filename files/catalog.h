#pragma once
// fmgCatalogClass: one loaded ".cat" catalog, a file that packs many member
// files behind a table of names.
//
// File layout (all integers little-endian, offsets from the start of the file):
//   version 1: CatalogHeader (24 bytes: "CAT" in UTF-16 with its terminator,
//     version 1, reserved, file count, extension count, data size), then per
//     member offset, size, name length in bytes (with the 2-byte terminator,
//     below 260) and the UTF-16 name; then per extension its length and
//     UTF-16 text; then the member data.
//   legacy: "CAT" as 8-bit text in a 16-byte magic area, then file count,
//     extension count and data size (28 bytes); members have no size field
//     (sizes come from the offsets) and names are 8-bit ANSI text.
//
// Loading reads the table through one buffer, upper-cases every name once and
// builds the name index (its answers are those of the classic insertion-order
// search tree: among records of one name, the one that tree inserted first)
// and the directory list. The descriptor stays open for the catalog's life;
// member data is read with positioned reads, so reads on distinct open members
// never disturb one another.
//
// Memory: names live in one pool and records in one array, both sized from
// what the file holds, never from its counts alone; every allocation goes
// through the module allocation functions and may fail, which fails the load
// with its report. Failures go to dbgPrintError with the texts given below.
//
// Threads: a catalog has no lock. Load, Close, FindMember, OpenCurrentMember,
// OpenMember, CloseMember, the enumeration and the listing must be serialised
// by the owner (the file manager holds its lock). ReadMember and SeekMember
// change only the record they are given, so reads of different open members
// may run on several threads at once.
#include <cstdint>

#include "files/file_manager_record.h"
#include "interfaces/fmg_file_manager.h"

class strBufferClass;

// The header as read. The legacy layout fills the three counts (its magic
// area's first bytes stay in szMagic); its reserved word is 0.
struct CatalogHeader {
  char16_t szMagic[4];
  uint16_t nVersion;
  uint16_t nReserved;
  int32_t nFileCount;
  int32_t nExtensionCount;
  int32_t nDataSize;
};

// Flags of a member record.
enum fmgCatalogFlags : uint32_t {
  fmgCatalogShared = 1u,   // the data is that of an earlier member
  fmgCatalogMissing = 2u,  // builder only: the source could not be opened
};

// One member record. pszName is upper case, at most 259 characters, owned by
// the catalog (valid until Close).
struct CatalogFileHeader {
  int32_t nOffset;
  int32_t nSize;
  uint32_t nFlags;
  int32_t nNameLength;  // characters in pszName
  const char16_t* pszName;
};

class fmgCatalogClass {
 public:
  // An empty, closed catalog.
  fmgCatalogClass();
  // Creates the catalog and loads path at once; IsOpen() tells the outcome.
  explicit fmgCatalogClass(const char16_t* path);
  // Close(). A catalog destroyed with members still open reports "Catalog
  // file %s is still in use! (OpenFileCount = %d)" and is released anyway:
  // the owner must keep it alive until its members are closed.
  ~fmgCatalogClass();
  fmgCatalogClass(const fmgCatalogClass&) = delete;
  fmgCatalogClass& operator=(const fmgCatalogClass&) = delete;

  // Loads the catalog file at path (closing an open one first; while its
  // members are open that close is refused and Load gives 0, changing
  // nothing): 1 on success. On failure the catalog stays closed, nothing stays allocated or
  // open, and the reason was reported, in the order the checks run:
  //   "Unable to open catalog file %s!"
  //   "Error reading CatalogHeader for %s!"          (header cut short)
  //   "%s is not a correct version! (%d)"            (version 1 magic, other version)
  //   "%s is not a catalog file!"
  //   "Error while reading catalog %s: invalid filename length %d!"
  //       (a length of 260 or more, 0 or less, odd in version 1, or a name
  //       without its terminator)
  //   "Error while reading catalog %s: unable to read filename %d!"
  //       (the file ends inside record %d)
  //   "Unable to allocate memory for catalog header!"
  //   "Unable to append new file header to the header list!"
  //       (no memory, or 65,535 or more records)
  //   "Error while reading catalog %s: invalid extension length %d!"
  //   "Error while reading catalog %s: unable to read extension %d!"
  //   "Unable to allocate memory for catalog extension!"
  //   "Unable to append new extension to the extension list!"
  //   "Unable to allocate memory for the index of catalog %s!"
  //       (the name index and directory list grow as records are read)
  // The %s is path as passed. A catalog whose records are only inconsistent
  // (offsets or sizes past the end of the file, negative, overlapping) loads;
  // reads never leave a member or the file.
  int32_t Load(const char16_t* path);

  // Releases everything: 1. Refused while members are open: "Catalog file %s
  // is still in use! (OpenFileCount = %d)", nothing changes, 0. A closed
  // catalog gives 1.
  int32_t Close();

  int32_t IsOpen() const { return m_nDescriptor >= 0 ? 1 : 0; }
  // The path as passed to Load (at most 259 characters); "" when closed.
  const char16_t* Path() const { return m_szPath; }
  const CatalogHeader& Header() const { return m_Header; }
  // Length of the catalog file when it was loaded.
  int64_t FileLength() const { return m_nFileLength; }
  // Where the member data begins: the end of the table.
  int64_t TableEnd() const { return m_nTableEnd; }
  int32_t OpenFileCount() const { return m_nOpenFileCount; }

  // The records in file order.
  int32_t MemberCount() const { return m_nMembers; }
  const CatalogFileHeader* Member(int32_t index) const;
  // The extension and directory lists (upper case), in their order.
  int32_t ExtensionCount() const { return m_nExtensions; }
  const char16_t* Extension(int32_t index) const;
  int32_t DirectoryCount() const { return m_nDirectories; }
  const char16_t* Directory(int32_t index) const;

  // Looks name up by the tail of its directory, then by its file name, after
  // rejecting an extension the catalog does not hold (see the member lookup
  // of the file manager's contract). name and extension are expected in
  // upper case (they are upper-cased here too); extension is name's
  // extension without its dot. 1 when found: the record becomes the current
  // member. 0 otherwise (the current member is kept).
  int32_t FindMember(const char16_t* name, const char16_t* extension);
  // Whether the data of the member at index lies wholly in the catalog
  // file, after its table: 0 when it does (or there is no such member). 1
  // when it is damaged, with why in reason (capacity characters, cut and
  // terminated; null writes nothing), in the order the checks run:
  //   "a negative size (%d)"
  //   "starts before the file (offset %d)"
  //   "ends at byte %d, past the end of the file (%d bytes)"
  //   "lies in the catalog's table (which ends at byte %d)"
  // An empty member lies anywhere inside the file. This is the one rule for
  // every reader that refuses such data (kestrova-cat verify, the copy of a
  // member to disk), so that they never disagree.
  int32_t MemberDamage(int32_t index, char16_t* reason, int32_t capacity) const;
  // The same rule for the bytes [offset, offset + size) of this catalog
  // file (an open member's record).
  int32_t DataDamage(int64_t offset, int64_t size, char16_t* reason, int32_t capacity) const;

  // Index of the current member, -1 before the first successful lookup.
  int32_t CurrentMember() const { return m_nCurrent; }
  // Size of the current member (0 when there is none).
  int32_t MemberSize() const;

  // A new open-member record for the current member (OpenCurrentMember) or
  // for the record at index (OpenMember): pCatalog this catalog, nHandle as
  // given (the file manager hands out member handles), nStart = nPosition =
  // the member's offset, nSize its size; OpenFileCount grows by one. Null,
  // nothing changed, when memory runs out, the catalog is closed or there is
  // no such member. The record is the caller's: give it back with
  // CloseMember.
  fmgFileHandleRecord* OpenCurrentMember(fmgFileHandle handle);
  fmgFileHandleRecord* OpenMember(int32_t index, fmgFileHandle handle);

  // Reads up to count bytes at the record's position: the bytes read (the
  // position advances by them), 0 at or past the member's end, before its
  // start, or outside the file, -1 when the system read fails. Never reads
  // outside [nStart, nStart + nSize) nor outside the file. Safe to call on
  // distinct records from several threads at once.
  int32_t ReadMember(fmgFileHandleRecord* record, void* buffer, uint32_t count) const;
  // Moves the record's position: origin 0 to nStart + offset, 1 by offset,
  // 2 to nStart + nSize + offset; any other origin leaves it. The result is
  // the new position, an absolute offset in the catalog file (kept within
  // the 32-bit range). Positions are not bounded here; reads clamp.
  int32_t SeekMember(fmgFileHandleRecord* record, int32_t offset, int32_t origin) const;
  // Gives one open member back (OpenFileCount drops by one while the catalog
  // is open) and deletes the record. Null does nothing.
  void CloseMember(fmgFileHandleRecord* record);

  // Members stored directly in directory with extension (both upper case,
  // compared without regard to case; the directory whole, no tail matching).
  // Nothing is selected unless the catalog is open, the extension is one of
  // its extensions and the directory one of its directories.
  int32_t CountMembers(const char16_t* directory, const char16_t* extension) const;
  // Appends the file names of those members (without extension when strip
  // is nonzero) to list, in record order; a name that does not fit is
  // skipped. Null list does nothing.
  void ListMembers(strBufferClass* list, const char16_t* directory, const char16_t* extension,
                   int32_t strip) const;

  // Writes the text listing to output as UTF-16LE with its byte-order mark,
  // lines ending in CR LF: the local time, the path, the three counts, a rule
  // of 42 dashes, the number of records and one line per record. 0 for an
  // empty path or when the file cannot be created or written (no report).
  int32_t WriteListing(const char16_t* output) const;

 private:
  struct Storage;
  friend class fmgCatalogLoader;

  // Frees the storage and resets every field (the descriptor must be closed).
  void Release();
  // The record stored under key (upper case, length characters), or -1.
  int32_t Lookup(const char16_t* key, int32_t length) const;
  // The first directory entry, in list order, that is a tail of dir, or -1.
  int32_t FirstDirectoryTail(const char16_t* dir, int32_t length) const;
  // Whether ext / dir (upper case) equals an extension record / directory entry.
  bool HasExtensionRecord(const char16_t* ext, int32_t length) const;
  bool HasDirectoryEntry(const char16_t* dir, int32_t length) const;
  // The members CountMembers selects: counted into *count and appended to
  // list, each when not null.
  void SelectMembers(strBufferClass* list, const char16_t* directory, const char16_t* extension, int32_t strip,
                     int32_t* count) const;

  char16_t m_szPath[260];
  CatalogHeader m_Header;
  int32_t m_nDescriptor;
  int32_t m_nOpenFileCount;
  int32_t m_nCurrent;
  int32_t m_nMembers;
  int32_t m_nExtensions;
  int32_t m_nDirectories;
  int64_t m_nFileLength;
  int64_t m_nTableEnd;
  Storage* m_pStorage;  // records, texts and indexes; null when closed
};
