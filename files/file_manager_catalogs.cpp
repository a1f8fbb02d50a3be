/*
 * Shares loaded catalogs between callers by path and keeps each one alive while members of it are
 * open. Opening either raises a use count or loads a new catalog; the last close unlinks the
 * entry, and the catalog is then deleted or moved to the retired list. MemberClosed later removes
 * it from there. Path lookups move the list cursor, and removal acts on that cursor, so the two
 * steps must stay together.
 */
#include "files/file_manager_catalogs.h"

#include <new>

#include "files/catalog.h"
#include "glue/messages.h"
#include "util/wide_string.h"

// A listed catalog. The path pointer comes first so that the list can find
// entries by name (without regard to case); it points at the catalog's own
// copy of the path it was loaded from.
struct fmgCatalogSet::Entry {
  const char16_t* pszPath;
  fmgCatalogClass* pCatalog;
  int32_t nUseCount;
};

namespace {

constexpr int32_t kPathChars = 260;

// Walks the nodes directly and leaves the list cursor alone. The next pointer is read after the
// visit, so visit must not remove the node.
template <class Item, class Visit>
void ForEach(const CursorList& list, Visit visit) {
  for (CursorListNode* node = list.m_pHead; node != nullptr; node = node->pNext) {
    visit(static_cast<Item*>(node->pItem));
  }
}

}  // namespace

fmgCatalogSet::~fmgCatalogSet() { DestroyAll(); }

fmgCatalogSet::Entry* fmgCatalogSet::FindEntry(const char16_t* path) {
  // Compared as the catalog keeps it: cut to 259 characters.
  char16_t key[kPathChars];
  CopyString(key, path, kPathChars);
  // A successful Find leaves the cursor on the entry, which Close relies on. An empty path never
  // matches.
  if (IsEmpty(key) || !m_listed.Find(key)) return nullptr;
  return static_cast<Entry*>(m_listed.CurrentItem());
}

int32_t fmgCatalogSet::Open(const char16_t* path) {
  // Only the listed catalogs are looked up, so opening a path whose old catalog is retired loads a
  // second, separate one.
  if (Entry* entry = FindEntry(path)) {
    ++entry->nUseCount;
    return 1;
  }
  auto* catalog = new (std::nothrow) fmgCatalogClass();
  if (catalog == nullptr) {
    dbgPrintError(u"Unable to allocate memory for catalog file %s!", path);
    return 0;
  }
  if (!catalog->Load(path)) {
    dbgPrintError(u"Error opening catalog file %s!", path);
    delete catalog;
    return 0;
  }
  // The entry borrows the catalog's path text and must not be used for lookups once the catalog is
  // gone. The use count starts at 1 for this caller.
  auto* entry = new (std::nothrow) Entry{catalog->Path(), catalog, 1};
  if (entry == nullptr || !m_listed.Append(entry)) {
    dbgPrintError(u"Unable to append catalog %s to the catalog list!", path);
    // Deleting a null entry does nothing, so this branch serves both a failed allocation and a
    // refused append.
    delete entry;
    delete catalog;
    return 0;
  }
  return 1;
}

// The entry is freed here, so the caller must have unlinked it from the list first.
void fmgCatalogSet::Release(Entry* entry) {
  fmgCatalogClass* catalog = entry->pCatalog;
  delete entry;
  if (catalog->Close()) {
    delete catalog;
    return;
  }
  // Members are still open: keep the catalog for them. Should even the
  // retired list refuse it, it is kept alive (never freed under a member).
  m_retired.Append(catalog);
}

void fmgCatalogSet::Close(const char16_t* path) {
  Entry* entry = FindEntry(path);
  if (entry == nullptr) return;
  // After two opens, the first close takes the count from 2 to 1 and stops here; the second
  // reaches 0 and goes on.
  if (--entry->nUseCount > 0) return;
  m_listed.RemoveCurrent();  // the cursor is on the entry found
  Release(entry);
}

void fmgCatalogSet::CloseAll() {
  while (m_listed.m_pHead != nullptr) {
    // Cursor and index are set as a pair before each removal, so that both describe the head.
    m_listed.m_pCursor = m_listed.m_pHead;
    m_listed.m_nIndex = 0;
    auto* entry = static_cast<Entry*>(m_listed.CurrentItem());
    m_listed.RemoveCurrent();
    Release(entry);
  }
}

void fmgCatalogSet::DestroyAll() {
  // This must come first, since it can add catalogs to the retired list that the loop below
  // empties.
  CloseAll();
  while (m_retired.m_pHead != nullptr) {
    m_retired.m_pCursor = m_retired.m_pHead;
    m_retired.m_nIndex = 0;
    delete static_cast<fmgCatalogClass*>(m_retired.CurrentItem());
    m_retired.RemoveCurrent();
  }
}

fmgCatalogClass* fmgCatalogSet::FindByPath(const char16_t* path) {
  Entry* entry = FindEntry(path);
  return entry != nullptr ? entry->pCatalog : nullptr;
}

fmgCatalogClass* fmgCatalogSet::FindMember(const char16_t* name, const char16_t* extension) {
  for (CursorListNode* node = m_listed.m_pHead; node != nullptr; node = node->pNext) {
    fmgCatalogClass* catalog = static_cast<Entry*>(node->pItem)->pCatalog;
    if (catalog->FindMember(name, extension)) return catalog;
  }
  return nullptr;
}

void fmgCatalogSet::MemberClosed(fmgCatalogClass* catalog) {
  // Call this after the catalog's open count has gone down. A catalog still listed is not found
  // below and stays loaded, even with no member open.
  if (catalog == nullptr || catalog->OpenFileCount() > 0) return;
  int32_t index = 0;
  for (CursorListNode* node = m_retired.m_pHead; node != nullptr; node = node->pNext, ++index) {
    if (node->pItem == catalog) {
      m_retired.m_pCursor = node;
      m_retired.m_nIndex = index;
      m_retired.RemoveCurrent();
      catalog->Close();
      delete catalog;
      return;
    }
  }
}

int32_t fmgCatalogSet::CountMembers(const char16_t* directory, const char16_t* extension) {
  int32_t count = 0;
  ForEach<Entry>(m_listed, [&](Entry* entry) { count += entry->pCatalog->CountMembers(directory, extension); });
  return count;
}

void fmgCatalogSet::ListMembers(strBufferClass* list, const char16_t* directory, const char16_t* extension,
                                int32_t strip) {
  ForEach<Entry>(m_listed, [&](Entry* entry) { entry->pCatalog->ListMembers(list, directory, extension, strip); });
}
