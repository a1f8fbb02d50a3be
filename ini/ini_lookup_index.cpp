#include "ini/ini_lookup_index.h"

#include <new>

#include "util/cursor_list.h"
#include "util/wide_string.h"

namespace {

const char16_t* NameOf(const CursorListNode* node) {
  return node->pItem != nullptr ? *static_cast<char16_t* const*>(node->pItem) : nullptr;
}

bool Named(const CursorListNode* node, const char16_t* name) {
  const char16_t* own = NameOf(node);
  return own != nullptr && EqualStrings(own, name, 0) != 0;
}

}  // namespace

bool iniListIndex::InStep(const CursorList& list) const {
  return m_nCount == list.m_nCount && m_pHead == list.m_pHead && m_pTail == list.m_pTail;
}

void iniListIndex::Remember(const CursorList& list) {
  m_pHead = list.m_pHead;
  m_pTail = list.m_pTail;
  m_nCount = list.m_nCount;
}

bool iniListIndex::Build(const CursorList& list) {
  m_names.Reset();
  int32_t position = 0;
  for (CursorListNode* node = list.m_pHead; node != nullptr; node = node->pNext, ++position) {
    const char16_t* name = NameOf(node);
    if (IsEmpty(name)) continue;
    // Two entries of one name (a rename can make them): which one a search
    // finds depends on where the cursor stands, so the list is searched.
    if (m_names.Find(name, nullptr) != nullptr) {
      Forget();
      return false;
    }
    m_names.Insert(node, position);
    if (!m_names.Usable()) {
      Forget();
      return false;
    }
  }
  Remember(list);
  return true;
}

bool iniListIndex::Find(CursorList& list, const char16_t* name) {
  if (IsEmpty(name) || list.m_nCount < 1) return false;
  if (!InStep(list) && !Build(list)) return false;
  const iniNameIndex::Entry* entry = m_names.FindEntry(name);
  if (entry == nullptr) return false;
  // A node that was given another item, or an item given another name,
  // behind the index's back is not taken. The node and the item are both
  // read from the entry, so neither read waits for the other.
  if (entry->node->pItem != entry->item || *static_cast<char16_t* const*>(entry->item) != entry->name) {
    Forget();
    return false;
  }
  list.m_pCursor = entry->node;
  list.m_nIndex = entry->index;
  return true;
}

void iniListIndex::Appended(const CursorList& list) {
  if (m_nCount < 0) return;
  const CursorListNode* tail = list.m_pTail;
  const bool inStepBefore = tail != nullptr && m_nCount == list.m_nCount - 1 &&
                            m_pTail == tail->pPrev && (m_nCount == 0 ? list.m_pHead == tail : m_pHead == list.m_pHead);
  if (!inStepBefore) {
    Forget();
    return;
  }
  const char16_t* name = NameOf(tail);
  if (!IsEmpty(name)) {
    if (m_names.Find(name, nullptr) != nullptr) {
      Forget();
      return;
    }
    m_names.Insert(const_cast<CursorListNode*>(tail), list.m_nCount - 1);
    if (!m_names.Usable()) {
      Forget();
      return;
    }
  }
  Remember(list);
}

void iniListIndex::Forget() {
  m_names.Reset();
  m_pHead = m_pTail = nullptr;
  m_nCount = -1;
}

iniListIndex* iniLookupIndex::KeysOf(const iniSectionClass* section) {
  if (section == m_pLastSection) return m_pLastKeys;
  try {
    iniListIndex* keys = &m_keys.try_emplace(section).first->second;
    m_pLastSection = section;
    m_pLastKeys = keys;
    return keys;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void iniLookupIndex::ForgetKeys(const iniSectionClass* section) {
  m_keys.erase(section);
  m_pLastSection = nullptr;
  m_pLastKeys = nullptr;
}

void iniLookupIndex::Forget() {
  m_sections.Forget();
  m_keys.clear();
  m_pLastSection = nullptr;
  m_pLastKeys = nullptr;
}

int32_t iniFindInList(CursorList& list, iniListIndex* index, const char16_t* name) {
  if (index == nullptr || list.m_nCount < iniListIndex::kIndexedCount || IsEmpty(name)) return list.Find(name);
  CursorListNode* cursor = list.m_pCursor;
  const int32_t before = list.m_nIndex;
  if (cursor != nullptr && index->InOrder()) {
    if (Named(cursor, name)) return 1;
    // The entry a search would try next: the one after the cursor, or the
    // head after the tail (a new run of reads from the start).
    CursorListNode* next = cursor->pNext != nullptr ? cursor->pNext : list.m_pHead;
    if (next != cursor && Named(next, name)) {
      list.m_pCursor = next;
      list.m_nIndex = cursor->pNext != nullptr ? before + 1 : 0;
      return 1;
    }
  }
  if (index->Find(list, name)) {
    index->SetInOrder(cursor != nullptr && list.m_nIndex == before + 1);
    return 1;
  }
  return list.Find(name);
}
