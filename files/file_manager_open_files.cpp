/*
 * Tracks open file records in a linked list whose cursor remembers the last hit. Find moves that
 * cursor, and Take and TakeFirst place it before unlinking, because removal works on the cursor's
 * node.
 */
#include "files/file_manager_open_files.h"

namespace {

fmgFileHandleRecord* RecordOf(const CursorListNode* node) {
  return static_cast<fmgFileHandleRecord*>(node->pItem);
}

}  // namespace

fmgOpenFileList::~fmgOpenFileList() {
  while (fmgFileHandleRecord* record = TakeFirst()) delete record;
}

int32_t fmgOpenFileList::Add(fmgFileHandleRecord* record) {
  if (record == nullptr) return 0;
  return m_list.Append(record);
}

fmgFileHandleRecord* fmgOpenFileList::Find(fmgFileHandle handle) {
  if (m_list.m_pHead == nullptr) return nullptr;
  CursorListNode* start = m_list.m_pCursor;
  int32_t index = m_list.m_nIndex;
  if (start == nullptr) {
    start = m_list.m_pHead;
    index = 0;
  }
  // With three records and the cursor at index 1, the visits go 1, 2, 0 and then stop. A miss
  // leaves the cursor where it was.
  CursorListNode* node = start;
  do {
    if (RecordOf(node)->nHandle == handle) {
      m_list.m_pCursor = node;
      m_list.m_nIndex = index;
      return RecordOf(node);
    }
    node = node->pNext;
    ++index;
    if (node == nullptr) {
      node = m_list.m_pHead;
      index = 0;
    }
  } while (node != start);
  return nullptr;
}

fmgFileHandleRecord* fmgOpenFileList::Take(fmgFileHandle handle) {
  fmgFileHandleRecord* record = Find(handle);
  if (record != nullptr) m_list.RemoveCurrent();
  return record;
}

fmgFileHandleRecord* fmgOpenFileList::TakeFirst() {
  if (m_list.m_pHead == nullptr) return nullptr;
  m_list.m_pCursor = m_list.m_pHead;
  m_list.m_nIndex = 0;
  // The record is read before its node is removed.
  fmgFileHandleRecord* record = RecordOf(m_list.m_pHead);
  m_list.RemoveCurrent();
  return record;
}
