#pragma once
// fmgOpenFileList: the file manager's list of open files, in the order they
// were opened, with a cursor at the record last found or added.
//
// The list owns its records (plain new; released with delete by whoever
// takes them out). A search for a handle starts at the cursor, runs to the
// tail, wraps to the head and stops where it began; the record found becomes
// the cursor, so repeated calls on one handle find it at once. No locking:
// the file manager serialises access.
#include <cstdint>

#include "files/file_manager_record.h"
#include "util/cursor_list.h"

class fmgOpenFileList {
 public:
  fmgOpenFileList() = default;
  ~fmgOpenFileList();  // deletes the records still listed (descriptors are the owner's)
  fmgOpenFileList(const fmgOpenFileList&) = delete;
  fmgOpenFileList& operator=(const fmgOpenFileList&) = delete;

  // Appends record (taking ownership) and puts the cursor on it: 1. 0 when
  // the list cannot take it; the record then stays the caller's.
  int32_t Add(fmgFileHandleRecord* record);
  // The record of handle, or null; the cursor moves to it when found.
  fmgFileHandleRecord* Find(fmgFileHandle handle);
  // Unlinks the record of handle and hands it to the caller; null when the
  // handle is not open.
  fmgFileHandleRecord* Take(fmgFileHandle handle);
  // Unlinks the oldest record and hands it to the caller; null when empty.
  fmgFileHandleRecord* TakeFirst();

  int32_t Count() const { return m_list.m_nCount; }

 private:
  CursorList m_list;
};
