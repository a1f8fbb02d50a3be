#pragma once
// Lookups of a document's sections and of a section's keys by name without
// a search of the list: a hash index beside each list that a lookup uses.
//
// The lists stay the only record: an index is built from its list the first
// time a lookup needs it, extended when the document appends to the list,
// and dropped when the document removes, moves or renames an entry. Before
// each use it is checked against the list's head, tail and count, and every
// node it names is checked to carry the name asked for, so a list changed by
// other code (a module's own copy of the document code, say) is indexed
// again instead of being trusted. An index answers only "found": a name it
// does not hold is searched in the list, so a miss is exactly the list's.
// A list that holds one name twice (a rename can do that) is not indexed:
// which entry a search finds then depends on the cursor.
// Not part of the module contract.
#include <cstdint>
#include <unordered_map>

#include "ini/ini_name_index.h"

struct CursorList;
struct CursorListNode;
class iniSectionClass;

class iniListIndex {
 public:
  // Lists shorter than this are searched: one pass over them is as cheap.
  static constexpr int32_t kIndexedCount = 16;

  // Puts the list's cursor on the entry named name and its index in the
  // list, as CursorList::Find does on a hit: true. False, the list and its
  // cursor untouched, when the index does not hold the name (or could not
  // be built): the caller then searches the list.
  bool Find(CursorList& list, const char16_t* name);
  // The owner has just appended the list's tail: recorded when the index is
  // in step with the list before that append, else the index is rebuilt
  // when next needed.
  void Appended(const CursorList& list);
  // Drops what is indexed (rebuilt when next needed).
  void Forget();
  // Whether the recent lookups went through the list in order (each the
  // entry after the one before), so that the next entry is worth trying
  // before the index.
  bool InOrder() const { return m_bInOrder; }
  void SetInOrder(bool inOrder) { m_bInOrder = inOrder; }

 private:
  bool InStep(const CursorList& list) const;
  bool Build(const CursorList& list);
  void Remember(const CursorList& list);

  iniNameIndex m_names;
  const CursorListNode* m_pHead = nullptr;
  const CursorListNode* m_pTail = nullptr;
  int32_t m_nCount = -1;  // -1: nothing built
  bool m_bInOrder = true;
};

// The indexes of one document: its section list and the key lists of the
// sections looked up through it.
class iniLookupIndex {
 public:
  iniListIndex& Sections() { return m_sections; }
  // The index of section's keys; null when memory runs out.
  iniListIndex* KeysOf(const iniSectionClass* section);
  // Drops the key index of section (removed, or its keys changed).
  void ForgetKeys(const iniSectionClass* section);
  // Drops everything.
  void Forget();

 private:
  iniListIndex m_sections;
  std::unordered_map<const iniSectionClass*, iniListIndex> m_keys;
  // The last section asked for and its index (lookups come in runs).
  const iniSectionClass* m_pLastSection = nullptr;
  iniListIndex* m_pLastKeys = nullptr;
};

// CursorList::Find of name in list, through index when one is given and the
// list is long enough. While the lookups go through the list in order, the
// entry under the cursor and the one after it are tried first (reading in
// list order costs one comparison); otherwise the index is asked first, since
// the names it holds are unique in the list, so the entry it finds is the one
// a search from the cursor finds. A name the index does not hold is searched
// in the list. The result and the cursor are those of Find.
int32_t iniFindInList(CursorList& list, iniListIndex* index, const char16_t* name);
