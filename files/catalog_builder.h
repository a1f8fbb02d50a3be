#pragma once
// fmgCatalogBuilderClass: writes a version 1 catalog file from source files
// on disk.
//
// A source sourceSpec is a path, optionally followed by a comma and a
// decimal level count N: the member is stored under the file name of the path
// preceded by its N nearest parent folders ("A\B\F" for N = 2 and a path
// ending in A\B\F), upper case; without a comma N is 0 (the bare file name).
//
// Saving (SaveCatalog):
//   - sources that cannot be opened are dropped silently;
//   - a source whose content equals that of an earlier kept source is stored
//     once: both records carry the earlier one's offset and size. Equal
//     contents are found by size, then a content hash, then a byte
//     comparison of the candidates, so a save reads every file a bounded
//     number of times however many share a size. The result is byte for byte
//     what comparing each source with every earlier one of its size gives;
//   - the table is the header, the records in order, then every distinct
//     extension (upper case, without its dot) in order of first appearance;
//     the data of the unshared records follows in record order;
//   - member data is streamed through one buffer, never held whole;
//   - the catalog is written to a temporary file beside the output and
//     renamed over it only when complete: a failed save leaves the output
//     as it was and no temporary file behind.
//
// Messages (dbgPrintError): "Unable to allcoate new header for %s!", "Unable
// to add new header for %s to the file header list!", "Unable to add new
// extension to the extension list!", "Unable to create catalog file %s!",
// "Unable to allocate enough memory for %s!", and, for a save that would not
// give a catalog the loader accepts or that changed under it: "Unable to
// read source file %s!", "Member name of %s is too long for a catalog!",
// "Catalog file %s would be larger than 2 GiB!".
//
// Not thread-safe; one builder per thread.
#include <cstdint>

#include "files/catalog_index.h"
#include "files/catalog_storage.h"

class fmgCatalogBuilderClass {
 public:
  // Called while saving: phase 0 while sources are sized and compared, 1
  // while their data is written; done of total records so far; the
  // source ("path" or "path,levels") of the record at hand.
  using ProgressFunction = void (*)(void* context, int32_t phase, int32_t done, int32_t total,
                                    const char16_t* sourceSpec);

  fmgCatalogBuilderClass();
  ~fmgCatalogBuilderClass();
  fmgCatalogBuilderClass(const fmgCatalogBuilderClass&) = delete;
  fmgCatalogBuilderClass& operator=(const fmgCatalogBuilderClass&) = delete;

  // Adds a source sourceSpec: 1. 0 for a null sourceSpec, for one
  // already added (same text without regard to case; an empty one may be
  // added, and is dropped as missing when saving), or when memory runs out
  // (with a report). The builder holds at most 32,768 specifications.
  int32_t AddSourceFile(const char16_t* sourceSpec);

  // Writes the catalog to output (see above): 1, or 0 with a report. The
  // specifications whose sources could not be opened are removed; the
  // others stay, and a later save reads their sources again.
  int32_t SaveCatalog(const char16_t* output);

  void SetProgress(ProgressFunction function, void* context);

  // After a successful save: the records written (missing sources dropped),
  // how many of them share an earlier record's data, and the data size.
  int32_t MemberCount() const { return m_nMembers; }
  int32_t SharedCount() const { return m_nShared; }
  int64_t DataSize() const { return m_nDataSize; }
  // Specifications added so far.
  int32_t SourceCount() const { return m_nSources; }

 private:
  struct Record;
  class Save;
  friend class Save;

  // 1 when an equal source (upper case) is already added.
  bool IsAdded(const char16_t* upper, int32_t length, uint32_t hash) const;
  // The hash of record index's sourceSpec, and its entry in the table.
  uint32_t HashOf(int32_t index) const;
  bool Index(int32_t index);
  // Removes the records whose sources a save found missing (missing[i] for
  // record i) and indexes the rest again.
  void DropMissing(const bool* missing);
  void Report(int32_t phase, int32_t done, const Record& record) const;
  static void Destroy(Record* record);

  fmgCatalogArray<Record*> m_Records;  // the HeaderList: one per sourceSpec, in order
  fmgCatalogNameTable m_Table;         // sourceSpec -> record
  int32_t m_nSources = 0;
  ProgressFunction m_pProgress = nullptr;
  void* m_pProgressContext = nullptr;
  int32_t m_nMembers = 0;
  int32_t m_nShared = 0;
  int64_t m_nDataSize = 0;
};
