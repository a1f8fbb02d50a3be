// fmgCatalogClass: opening, reading, seeking and closing members.
//
// Reads are positioned (FileReadAt) and change only the member's own record,
// so the descriptor has no position that members could disturb.
#include <cstdint>
#include <new>

#include "files/catalog.h"
#include "files/catalog_internal.h"
#include "platform/file.h"

namespace {

// Gives out records for catalog members and reads through them by absolute file position.
// OpenMember copies a member's offset and size into a new record, ReadMember and SeekMember move
// that record's position, and CloseMember frees it. The catalog's open count rises and falls with
// these records, and a record works only with the catalog that created it.
int32_t ClampToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t fmgCatalogClass::MemberSize() const {
  const CatalogFileHeader* member = Member(m_nCurrent);
  return member != nullptr ? member->nSize : 0;
}

fmgFileHandleRecord* fmgCatalogClass::OpenCurrentMember(fmgFileHandle handle) {
  return OpenMember(m_nCurrent, handle);
}

// The caller owns the record until CloseMember. Null means a closed catalog, no such member or no
// memory, and the count is then unchanged.
fmgFileHandleRecord* fmgCatalogClass::OpenMember(int32_t index, fmgFileHandle handle) {
  if (!IsOpen()) return nullptr;
  const CatalogFileHeader* member = Member(index);
  if (member == nullptr) return nullptr;
  fmgFileHandleRecord* record = new (std::nothrow) fmgFileHandleRecord;
  if (record == nullptr) return nullptr;
  record->pCatalog = this;
  record->nHandle = handle;
  record->nStart = member->nOffset;
  record->nPosition = member->nOffset;
  record->nSize = member->nSize;
  ++m_nOpenFileCount;
  return record;
}

int32_t fmgCatalogClass::ReadMember(fmgFileHandleRecord* record, void* buffer, uint32_t count) const {
  if (record == nullptr || record->pCatalog != this || buffer == nullptr || count == 0) return 0;
  if (m_nDescriptor < 0) return 0;
  // The bytes that may be read: the member, within the file.
  const int64_t start = record->nStart;
  const int64_t size = record->nSize > 0 ? record->nSize : 0;
  const int64_t low = start > 0 ? start : 0;
  // The 64-bit sum cannot overflow. With start 100, size 50 and file length 120, high becomes 120,
  // so a read at 110 gets at most 10 bytes.
  int64_t high = start + size;
  if (high > m_nFileLength) high = m_nFileLength;
  const int64_t position = record->nPosition;
  if (position < low || position >= high) return 0;
  int64_t n = high - position;
  if (n > count) n = count;
  if (n > INT32_MAX) n = INT32_MAX;
  const int32_t got = FileReadAt(m_nDescriptor, buffer, static_cast<int32_t>(n), position);
  // A failed or empty read leaves the position where it was.
  if (got > 0) record->nPosition = static_cast<int32_t>(position + got);
  return got;
}

int32_t fmgCatalogClass::SeekMember(fmgFileHandleRecord* record, int32_t offset, int32_t origin) const {
  if (record == nullptr || record->pCatalog != this) return 0;
  int64_t base;
  switch (origin) {
    case fmgSeekStart:
      base = record->nStart;
      break;
    case fmgSeekCurrent:
      base = record->nPosition;
      break;
    case fmgSeekEnd:
      base = static_cast<int64_t>(record->nStart) + record->nSize;
      break;
    default:
      return record->nPosition;
  }
  // The position may land outside the member; ReadMember then returns 0. End-relative offsets are
  // added, so -10 on the member above gives 140.
  record->nPosition = ClampToInt32(base + offset);
  return record->nPosition;
}

void fmgCatalogClass::CloseMember(fmgFileHandleRecord* record) {
  if (record == nullptr) return;
  // The record is freed even when the count is left alone.
  if (record->pCatalog == this && IsOpen() && m_nOpenFileCount > 0) --m_nOpenFileCount;
  delete record;
}
