// Enumeration of sections and keys on the lists' cursors, and editing.
#include "ini/ini_file.h"
#include "ini/ini_lookup_index.h"
#include "ini/ini_lookup_table.h"
#include "util/format.h"
#include "util/wide_string.h"

// Walks a document's sections and keys and renames, moves or removes them. The section walk keeps
// its place in the section list's own cursor, and FindSection moves that same cursor, so a call
// that takes a section name in mid-walk puts the walk on that section. Key calls find the
// section's record first and hand the work to it. Each edit also drops the lookup index it makes
// stale, if one exists.
int32_t iniFileClass::GetSectionCount() const { return m_Sections.m_nCount; }

// Returns 0 for a first section and -1 for an empty list, unlike NextSection, which returns 1
// while there is a section and 0 past the last.
int32_t iniFileClass::FirstSection() {
  m_Sections.m_pCursor = m_Sections.m_pHead;
  m_Sections.m_nIndex = m_Sections.m_pHead != nullptr ? 0 : -1;
  return m_Sections.m_pHead != nullptr ? 0 : -1;
}

int32_t iniFileClass::NextSection() {
  if (m_Sections.m_pCursor == nullptr) return 0;
  m_Sections.m_pCursor = m_Sections.m_pCursor->pNext;
  m_Sections.m_nIndex = m_Sections.m_pCursor != nullptr ? m_Sections.m_nIndex + 1 : -1;
  return m_Sections.m_pCursor != nullptr ? 1 : 0;
}

void iniFileClass::GetSectionName(char16_t* buffer, int32_t size) {
  if (const auto* section = static_cast<const iniSectionClass*>(m_Sections.CurrentItem()))
    CopyString(buffer, section->m_pszName, size);
}

int32_t iniFileClass::GetSectionIndex() const {
  return m_Sections.m_pCursor != nullptr ? m_Sections.m_nIndex : -1;
}

int32_t iniFileClass::CountNumberedSections(const char16_t* format) {
  // Section names are unique, so no more than the section count can be found
  // (a format that gives one name for every number stops there too).
  int32_t found = 0;
  char16_t name[iniPathSize];
  // Numbering starts at 1 and stops at the first gap: with sections 1, 2 and 4 present the result
  // is 2.
  for (int32_t n = 1; n <= m_Sections.m_nCount; ++n) {
    FormatString(name, iniPathSize, format, n);
    if (IsEmpty(name) || !m_Sections.Find(name)) break;
    found = n;
  }
  return found;
}

int32_t iniFileClass::GetKeyCount(const char16_t* section) {
  iniSectionClass* record = FindSection(section);
  return record != nullptr ? record->GetKeyCount() : 0;
}

int32_t iniFileClass::FirstKey(const char16_t* section) {
  iniSectionClass* record = FindSection(section);
  return record != nullptr ? record->FirstKey() : 0;
}

void iniFileClass::NextKey(const char16_t* section) {
  if (iniSectionClass* record = FindSection(section)) record->NextKey();
}

void iniFileClass::GetKeyName(const char16_t* section, char16_t* buffer, int32_t size) {
  if (iniSectionClass* record = FindSection(section)) record->GetKeyName(buffer, size);
}

int32_t iniFileClass::CountNumberedKeys(const char16_t* section, const char16_t* format) {
  iniSectionClass* record = FindSection(section);
  return record != nullptr ? record->CountNumberedKeys(format) : 0;
}

int32_t iniFileClass::RenameSection(const char16_t* newName, const char16_t* section) {
  iniSectionClass* record = FindSection(section);
  if (record == nullptr) return 0;
  char16_t* name = AppendText(newName);
  if (name == nullptr) return 0;
  record->m_pszName = name;
  // A rename leaves the list's head, tail and count as they were, so InStep would still accept the
  // index with the old name in it.
  if (iniLookupIndex* lookup = iniExistingLookupOf(this)) lookup->Sections().Forget();
  return 1;
}

void iniFileClass::MoveSectionToFront(const char16_t* section) {
  // Called for its effect too: it leaves the cursor on the section that MoveCurrentToFront then
  // moves.
  if (FindSection(section) == nullptr) return;
  m_Sections.MoveCurrentToFront();
  if (iniLookupIndex* lookup = iniExistingLookupOf(this)) lookup->Sections().Forget();
}

void iniFileClass::RemoveKey(const char16_t* section, const char16_t* key) {
  iniSectionClass* record = FindSection(section);
  if (record == nullptr) return;
  // Dropped before the removal, since the index holds pointers to the key list's nodes.
  if (iniLookupIndex* lookup = iniExistingLookupOf(this)) lookup->ForgetKeys(record);
  record->RemoveKey(key);
}

void iniFileClass::RemoveSection(const char16_t* section) {
  iniSectionClass* record = FindSection(section);
  if (record == nullptr) return;
  m_Sections.RemoveCurrent();
  if (iniLookupIndex* lookup = iniExistingLookupOf(this)) {
    lookup->Sections().Forget();
    // Key indexes are filed by the record's address, which the heap may give to a later section
    // once this one is deleted.
    lookup->ForgetKeys(record);
  }
  record->DeleteKeys();
  delete record;
}
