// fmgCatalogClass: whether a member's data lies where a reader may take it.
#include <cstdint>

#include "files/catalog.h"
#include "util/format.h"

namespace {

// Writes the reason (when there is room for it) and gives 1: damaged.
template <class... A>
int32_t Damaged(char16_t* reason, int32_t capacity, const char16_t* format, const A&... args) {
  if (reason != nullptr && capacity > 0) FormatString(reason, capacity, format, args...);
  return 1;
}

}  // namespace

// The checks run in order and the first that fails supplies the reason; 0 leaves the reason empty.
int32_t fmgCatalogClass::DataDamage(int64_t offset, int64_t size, char16_t* reason, int32_t capacity) const {
  if (reason != nullptr && capacity > 0) reason[0] = u'\0';
  const int64_t end = offset + size;
  // Tested before the end, because a negative size would pull end below offset and could slip past
  // the length check.
  if (size < 0) return Damaged(reason, capacity, u"a negative size (%d)", size);
  if (offset < 0) return Damaged(reason, capacity, u"starts before the file (offset %d)", offset);
  if (end > m_nFileLength) {
    return Damaged(reason, capacity, u"ends at byte %d, past the end of the file (%d bytes)", end, m_nFileLength);
  }
  // Empty data may point into the table. With a table ending at 40, offset 39 is damaged at size 1
  // but passes at size 0.
  if (size > 0 && offset < m_nTableEnd) {
    return Damaged(reason, capacity, u"lies in the catalog's table (which ends at byte %d)", m_nTableEnd);
  }
  return 0;
}

int32_t fmgCatalogClass::MemberDamage(int32_t index, char16_t* reason, int32_t capacity) const {
  if (reason != nullptr && capacity > 0) reason[0] = u'\0';
  const CatalogFileHeader* member = Member(index);
  // No record also gives 0, so 0 alone does not prove that index names a member.
  if (member == nullptr) return 0;
  return DataDamage(member->nOffset, member->nSize, reason, capacity);
}
