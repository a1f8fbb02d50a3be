#pragma once
// fmgCatalogSet: the file manager's loaded catalogs, in load order (the
// search order), each with its use count.
//
// A catalog is named by the path text it was opened with, compared without
// regard to case and without normalisation. When its last use is dropped
// (or every catalog is closed) while members of it are open, the catalog
// leaves the search list but stays alive, "retired", so that those members
// keep reading; it is destroyed when the last of them closes.
//
// No locking: the file manager serialises access.
#include <cstdint>

#include "util/cursor_list.h"

class fmgCatalogClass;
class strBufferClass;
struct fmgFileHandleRecord;

class fmgCatalogSet {
 public:
  fmgCatalogSet() = default;
  ~fmgCatalogSet();  // DestroyAll()
  fmgCatalogSet(const fmgCatalogSet&) = delete;
  fmgCatalogSet& operator=(const fmgCatalogSet&) = delete;

  // One more use of the catalog with this path text, or a new catalog loaded
  // from path and appended. 0 with the file manager's reports on failure.
  int32_t Open(const char16_t* path);
  // One use less; at zero the catalog is closed (or retired) and leaves the
  // list. Unknown paths do nothing.
  void Close(const char16_t* path);
  // Closes (or retires) every listed catalog whatever its use count.
  void CloseAll();
  // Destroys every catalog, listed or retired. Only when no member is open.
  void DestroyAll();

  // The listed catalog with this path text, or null.
  fmgCatalogClass* FindByPath(const char16_t* path);
  // The first listed catalog that holds name with extension (either in any
  // case: a catalog folds them itself); its current member is then the one
  // found.
  fmgCatalogClass* FindMember(const char16_t* name, const char16_t* extension);
  // Called after a member record of catalog was closed: a retired catalog
  // with no open member left is destroyed.
  void MemberClosed(fmgCatalogClass* catalog);

  // Sums and lists over the listed catalogs in order (directory and
  // extension upper case).
  int32_t CountMembers(const char16_t* directory, const char16_t* extension);
  void ListMembers(strBufferClass* list, const char16_t* directory, const char16_t* extension,
                   int32_t strip);

  int32_t Count() const { return m_listed.m_nCount; }
  int32_t RetiredCount() const { return m_retired.m_nCount; }

 private:
  struct Entry;
  // Closes the entry's catalog: destroyed, or retired when members are open.
  void Release(Entry* entry);
  Entry* FindEntry(const char16_t* path);

  CursorList m_listed;   // Entry items, load order
  CursorList m_retired;  // fmgCatalogClass items, closes refused
};
