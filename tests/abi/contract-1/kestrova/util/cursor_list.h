#pragma once
// CursorList: a doubly linked list of items with a built-in cursor.
//
// The list owns its nodes, never its items. An item is a record whose first
// field is a pointer to its UTF-16 name (Find compares that name without
// regard to case). Nodes come from the module's allocation functions.
// No locking: the owner serialises access, lookups included (Find moves the
// cursor). Owners that search by something else walk the fields with the
// same start-at-the-cursor-and-wrap scheme. The field order is part of the
// module contract.
#include <cstddef>
#include <cstdint>

struct CursorListNode {
  CursorListNode* pNext;
  CursorListNode* pPrev;
  void* pItem;
};

class CursorList {
 public:
  CursorList();
  ~CursorList();  // Clear()
  CursorList(const CursorList&) = delete;
  CursorList& operator=(const CursorList&) = delete;

  // A new node at the tail; the cursor moves to it (index count - 1).
  // 0 when memory runs out, else 1.
  int32_t Append(void* item);
  // Searches from the cursor to the tail, then from the head up to the start:
  // 1 with the cursor on the first item whose name matches. Not found: no
  // cursor (index -1), 0. An empty list or an empty name: 0, cursor unchanged.
  int32_t Find(const char16_t* name);
  // Unlinks and frees the cursor's node (not its item). The cursor moves to
  // the following node (same index), or, when the tail was removed, to the
  // preceding one (index - 1). Nothing when there is no cursor.
  void RemoveCurrent();
  // The cursor's node becomes the head, index 0.
  void MoveCurrentToFront();
  // Frees every node (not the items): empty list, no cursor.
  void Clear();
  // Empties the list from the tail to the head: each node is freed, then
  // release(item) is called with its item. An owner that makes each item
  // just before appending it thus gives its blocks back in the reverse of
  // the order it took them. No cursor afterwards.
  template <class Release>
  void ClearFromTail(Release&& release);

  // The item under the cursor, or null.
  void* CurrentItem() const { return m_pCursor ? m_pCursor->pItem : nullptr; }

  CursorListNode* m_pCursor;
  CursorListNode* m_pHead;
  CursorListNode* m_pTail;
  int32_t m_nCount;
  int32_t m_nIndex;
};

// The layout modules see, 32-bit Windows and 64-bit Linux: changing it makes
// a new module contract (interfaces/abi_contract.h).
static_assert(sizeof(CursorListNode) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(offsetof(CursorListNode, pPrev) == sizeof(void*) && offsetof(CursorListNode, pItem) == 2 * sizeof(void*));
static_assert(sizeof(CursorList) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(offsetof(CursorList, m_pHead) == sizeof(void*) && offsetof(CursorList, m_pTail) == 2 * sizeof(void*));
static_assert(offsetof(CursorList, m_nCount) == 3 * sizeof(void*) && offsetof(CursorList, m_nIndex) == 3 * sizeof(void*) + 4);

template <class Release>
void CursorList::ClearFromTail(Release&& release) {
  for (CursorListNode* node = m_pTail; node != nullptr;) {
    CursorListNode* previous = node->pPrev;
    void* item = node->pItem;
    delete node;
    release(item);
    node = previous;
  }
  m_pCursor = m_pHead = m_pTail = nullptr;
  m_nCount = 0;
  m_nIndex = -1;
}
