// Creation, destruction, clearing and the lookups of a document.
#include <new>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "ini/ini_lookup_index.h"
#include "ini/ini_lookup_table.h"
#include "interfaces/fmg_file_manager.h"
#include "util/path.h"
#include "util/wide_string.h"

iniFileClass::iniFileClass()
    : m_szFileName{},
      m_nWriteBack(0),
      m_nNotRead(1),
      m_pszEmpty(nullptr),
      m_pszTrue(nullptr),
      m_pszFalse(nullptr) {}

iniFileClass::iniFileClass(const char16_t* name, int32_t writeBack, int32_t noRead,
                           int32_t extraRoom)
    : iniFileClass() {
  Load(name, writeBack, noRead, extraRoom);
}

iniFileClass::~iniFileClass() { Release(); }

void iniFileClass::Load(const char16_t* name, int32_t writeBack, int32_t noRead,
                        int32_t extraRoom) {
  Release();
  MakePathExt(nullptr, name, u"INI", m_szFileName, iniPathSize);

  int32_t fileSize = 0;
  if (g_pFileManager != nullptr) fileSize = g_pFileManager->GetFileSize(m_szFileName, fmgSearchAny);
  if (fileSize < 0) fileSize = 0;
  if (extraRoom < 0) extraRoom = 0;
  // Capacity: the file's bytes plus the extra room, plus one (Allocate adds
  // the one). A size beyond what 32 bits can count gets no buffer at all.
  const int64_t room = static_cast<int64_t>(fileSize) + extraRoom;
  char16_t* unfilled = nullptr;  // where the block still owes its zero-fill
  if (room < INT32_MAX && m_Text.AllocateUnfilled(static_cast<int32_t>(room)) != 0) unfilled = m_Text.m_pBase;

  m_pszEmpty = DupString(u"");
  m_pszTrue = DupString(u"TRUE");
  m_pszFalse = DupString(u"FALSE");

  m_nNotRead = 1;
  if (noRead == 0) {
    const int32_t read = ParseUnfilled(m_szFileName, &unfilled);
    if (read > 0) m_nNotRead = 0;
    if (read < 0) m_nNotRead = iniNotReadUnreadable;
  }
  if (unfilled != nullptr) m_Text.ZeroFrom(unfilled);
  m_nWriteBack = writeBack;
}

void iniFileClass::Release() {
  DeleteSections();  // the buffer is freed below: no need to zero-fill it first
  iniDropLookupOf(this);
  m_Text.Free();
  FreeString(&m_pszEmpty);
  FreeString(&m_pszTrue);
  FreeString(&m_pszFalse);
}

// Sections and keys go back in the reverse of the order Parse took them (a
// section's record, its keys' records and nodes, then its node). A heap that
// hands out the block freed last first then gives a document loaded again
// the same places in the same order; any other order mixes the document a
// little more with every reload, until every walk over it misses the caches.
void iniFileClass::DeleteSections() {
  m_Sections.ClearFromTail([](void* item) {
    auto* section = static_cast<iniSectionClass*>(item);
    section->DeleteKeys();
    delete section;
  });
  if (iniLookupIndex* lookup = iniExistingLookupOf(this)) lookup->Forget();
}

void iniFileClass::Clear() {
  DeleteSections();
  m_Text.Reset();
}

iniLookupIndex* iniFileClass::Lookup() { return iniLookupOf(this); }

iniListIndex* iniFileClass::KeysIndex(const iniSectionClass* section) {
  iniLookupIndex* lookup = section->m_Keys.m_nCount >= iniListIndex::kIndexedCount ? Lookup() : nullptr;
  return lookup != nullptr ? lookup->KeysOf(section) : nullptr;
}

int32_t iniFileClass::Reload() {
  Clear();
  const int32_t read = ParseUnfilled(m_szFileName, nullptr);
  if (read < 0) m_nNotRead = iniNotReadUnreadable;
  if (read > 0 && m_nNotRead == iniNotReadUnreadable) m_nNotRead = 0;
  return read > 0 ? 1 : 0;
}

char16_t* iniFileClass::AppendText(const char16_t* text) {
  if (m_Text.AppendText(text) == 0) return nullptr;
  return m_Text.Current();
}

iniSectionClass* iniFileClass::FindSection(const char16_t* section) {
  iniLookupIndex* lookup = m_Sections.m_nCount >= iniListIndex::kIndexedCount ? Lookup() : nullptr;
  return iniFindInList(m_Sections, lookup != nullptr ? &lookup->Sections() : nullptr, section)
             ? static_cast<iniSectionClass*>(m_Sections.CurrentItem())
             : nullptr;
}

int32_t iniFileClass::HasSection(const char16_t* section) {
  return FindSection(section) != nullptr ? 1 : 0;
}

iniKeyClass* iniFileClass::FindKey(const char16_t* section, const char16_t* key) {
  iniSectionClass* record = FindSection(section);
  if (record == nullptr) return nullptr;
  return iniFindInList(record->m_Keys, KeysIndex(record), key)
             ? static_cast<iniKeyClass*>(record->m_Keys.CurrentItem())
             : nullptr;
}

int32_t iniFileClass::HasKey(const char16_t* section, const char16_t* key) {
  return FindKey(section, key) != nullptr ? 1 : 0;
}

int32_t iniFileClass::AddKey(const char16_t* section, iniKeyClass* key) {
  if (key == nullptr) return 0;
  iniSectionClass* record = FindSection(section);
  if (record == nullptr) {
    char16_t* name = AppendText(section);
    if (name == nullptr) {
      dbgPrintError(u"Unable to append string %s to the buffer!", section);
      delete key;
      return 0;
    }
    record = new (std::nothrow) iniSectionClass;
    if (record != nullptr) record->m_pszName = name;
    if (record == nullptr || m_Sections.Append(record) == 0) {
      dbgPrintError(u"Unable to append section %s to the list!", section);
      delete record;
      delete key;
      return 0;
    }
    if (iniLookupIndex* lookup = iniExistingLookupOf(this)) lookup->Sections().Appended(m_Sections);
  }
  iniListIndex* keys = KeysIndex(record);
  if (iniFindInList(record->m_Keys, keys, key->m_pszName)) {
    delete key;
    return 1;
  }
  if (record->m_Keys.Append(key) == 0) {
    delete key;
    return 0;
  }
  if (keys != nullptr) keys->Appended(record->m_Keys);
  return 1;
}
