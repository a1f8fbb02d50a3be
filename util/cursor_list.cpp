// CursorList: a doubly linked list with a cursor; searches start at the
// cursor and wrap around once.
#include "util/cursor_list.h"

#include <new>

#include "util/wide_string.h"

namespace {

// The name of an item: the first field of the record it points at.
const char16_t* ItemName(const void* item) {
  return item == nullptr ? nullptr : *static_cast<const char16_t* const*>(item);
}

// A node with a null item matches nothing, so EqualStrings gets no null from ItemName.
bool Matches(const CursorListNode* node, const char16_t* name) {
  return node->pItem != nullptr && EqualStrings(ItemName(node->pItem), name, 0);
}

}  // namespace

CursorList::CursorList()
    : m_pCursor(nullptr), m_pHead(nullptr), m_pTail(nullptr), m_nCount(0), m_nIndex(-1) {}

CursorList::~CursorList() { Clear(); }

int32_t CursorList::Append(void* item) {
  // The new node already points back at the old tail. When allocation fails, nothing in the list
  // has changed yet.
  auto* node = new (std::nothrow) CursorListNode{nullptr, m_pTail, item};
  if (node == nullptr) return 0;
  if (m_pTail != nullptr) {
    m_pTail->pNext = node;
  } else {
    m_pHead = node;
  }
  m_pTail = node;
  ++m_nCount;
  m_pCursor = node;
  m_nIndex = m_nCount - 1;
  return 1;
}

int32_t CursorList::Find(const char16_t* name) {
  if (m_nCount < 1 || IsEmpty(name)) return 0;
  // Without a cursor the search begins at the head with start 0, so the first loop covers the
  // whole list and the second has nothing to do.
  if (m_pCursor == nullptr) {
    m_pCursor = m_pHead;
    m_nIndex = 0;
  }
  // With five nodes and the cursor at index 3, the order is 3, 4, then 0, 1, 2; stopping at start
  // means no node is compared twice.
  const int32_t start = m_nIndex;
  for (; m_pCursor != nullptr; m_pCursor = m_pCursor->pNext, ++m_nIndex) {
    if (Matches(m_pCursor, name)) return 1;
  }
  m_pCursor = m_pHead;
  for (m_nIndex = 0; m_pCursor != nullptr && m_nIndex < start;
       m_pCursor = m_pCursor->pNext, ++m_nIndex) {
    if (Matches(m_pCursor, name)) return 1;
  }
  m_pCursor = nullptr;
  m_nIndex = -1;
  return 0;
}

void CursorList::RemoveCurrent() {
  CursorListNode* node = m_pCursor;
  if (node == nullptr) return;
  if (node->pPrev != nullptr) {
    node->pPrev->pNext = node->pNext;
  } else {
    m_pHead = node->pNext;
  }
  if (node->pNext != nullptr) {
    node->pNext->pPrev = node->pPrev;
    m_pCursor = node->pNext;
  } else {
    m_pTail = node->pPrev;
    // Removing the sole node leaves a null cursor, and the index goes from 0 to -1, the same state
    // as an empty list.
    m_pCursor = node->pPrev;
    --m_nIndex;
  }
  --m_nCount;
  delete node;
}

void CursorList::MoveCurrentToFront() {
  CursorListNode* node = m_pCursor;
  // A head under the cursor already has index 0, so nothing needs to change.
  if (node == nullptr || node == m_pHead) return;
  // Not the head, so it has a previous node.
  node->pPrev->pNext = node->pNext;
  if (node->pNext != nullptr) {
    node->pNext->pPrev = node->pPrev;
  } else {
    m_pTail = node->pPrev;
  }
  node->pPrev = nullptr;
  node->pNext = m_pHead;
  m_pHead->pPrev = node;
  m_pHead = node;
  m_nIndex = 0;
}

void CursorList::Clear() {
  for (CursorListNode* node = m_pHead; node != nullptr;) {
    // Saved first, because node cannot be read once it is deleted.
    CursorListNode* next = node->pNext;
    delete node;
    node = next;
  }
  m_pCursor = m_pHead = m_pTail = nullptr;
  m_nCount = 0;
  m_nIndex = -1;
}
