// The records of a document: keys and sections.
#include "ini/ini_file.h"
#include "ini/ini_text.h"
#include "util/format.h"
#include "util/wide_string.h"

// ---- iniKeyClass ----

void iniKeyClass::GetText(char16_t* buffer, int32_t size) {
  // Reading as text turns a key that has text back into a text key, even after GetInt or GetFloat
  // changed its kind; a number key keeps its kind.
  if (m_pszText != nullptr) m_nKind = iniKindText;
  iniKeyValueText(this, buffer, size);
}

// The key keeps the pointer itself, so text must outlive its use here. Both numbers are parsed at
// once and later reads just return a field: "12.7" gives 12 and 12.7.
void iniKeyClass::SetFromText(char16_t* text) {
  m_nKind = iniKindText;
  if (IsEmpty(text)) {
    m_pszText = nullptr;
    m_nInteger = 0;
    m_fReal = 0.0f;
    return;
  }
  m_pszText = text;
  m_nInteger = iniParseInteger(text);
  m_fReal = iniParseReal(text);
}

// ---- iniSectionClass ----

iniKeyClass* iniSectionClass::FindKey(const char16_t* key) {
  // Find leaves the list's cursor on the match, so a lookup, HasKey included, disturbs a
  // FirstKey/NextKey walk in progress.
  return m_Keys.Find(key) ? static_cast<iniKeyClass*>(m_Keys.CurrentItem()) : nullptr;
}

int32_t iniSectionClass::HasKey(const char16_t* key) { return FindKey(key) != nullptr ? 1 : 0; }

int32_t iniSectionClass::GetKeyCount() const { return m_Keys.m_nCount; }

int32_t iniSectionClass::FirstKey() {
  m_Keys.m_pCursor = m_Keys.m_pHead;
  m_Keys.m_nIndex = m_Keys.m_pHead != nullptr ? 0 : -1;
  // Here 0 means there is a first key and -1 an empty section, whereas NextKey gives 1 for a key
  // and 0 at the end.
  return m_Keys.m_pHead != nullptr ? 0 : -1;
}

int32_t iniSectionClass::NextKey() {
  if (m_Keys.m_pCursor == nullptr) return 0;
  m_Keys.m_pCursor = m_Keys.m_pCursor->pNext;
  m_Keys.m_nIndex = m_Keys.m_pCursor != nullptr ? m_Keys.m_nIndex + 1 : -1;
  return m_Keys.m_pCursor != nullptr ? 1 : 0;
}

void iniSectionClass::GetKeyName(char16_t* buffer, int32_t size) {
  if (const auto* key = static_cast<const iniKeyClass*>(m_Keys.CurrentItem()))
    CopyString(buffer, key->m_pszName, size);
}

int32_t iniSectionClass::CountNumberedKeys(const char16_t* format) {
  int32_t found = 0;
  char16_t name[iniPathSize];
  for (int32_t n = 1; n <= m_Keys.m_nCount; ++n) {
    FormatString(name, iniPathSize, format, n);
    // The count ends at the first gap: with Item1, Item2 and Item4 the result is 2.
    if (IsEmpty(name) || !m_Keys.Find(name)) break;
    found = n;
  }
  return found;
}

int32_t iniSectionClass::AddKey(iniKeyClass* key) {
  if (key == nullptr) return 0;
  if (m_Keys.Find(key->m_pszName)) return 0;
  return m_Keys.Append(key);
}

void iniSectionClass::RemoveKey(const char16_t* key) {
  if (!m_Keys.Find(key)) return;
  // Fetched before RemoveCurrent, because the cursor is the only way to the record.
  auto* record = static_cast<iniKeyClass*>(m_Keys.CurrentItem());
  m_Keys.RemoveCurrent();
  delete record;
}

void iniSectionClass::DeleteKeys() {
  m_Keys.ClearFromTail([](void* key) { delete static_cast<iniKeyClass*>(key); });
}
