// fmgCatalogClass: life cycle and accessors. Loading is in catalog_loader.cpp,
// lookups in catalog_lookup.cpp, members in catalog_members.cpp, enumeration
// and the listing in catalog_listing.cpp.
#include "files/catalog.h"

#include <cstring>

#include "files/catalog_internal.h"
#include "glue/messages.h"
#include "platform/file.h"
#include "util/wide_string.h"

fmgCatalogClass::fmgCatalogClass()
    : m_Header{},
      m_nDescriptor(-1),
      m_nOpenFileCount(0),
      m_nCurrent(-1),
      m_nMembers(0),
      m_nExtensions(0),
      m_nDirectories(0),
      m_nFileLength(0),
      m_nTableEnd(0),
      m_pStorage(nullptr) {
  m_szPath[0] = u'\0';
}

fmgCatalogClass::fmgCatalogClass(const char16_t* path) : fmgCatalogClass() { Load(path); }

fmgCatalogClass::~fmgCatalogClass() {
  if (Close() == 0) {
    // The owner broke its promise to keep us until the members are closed;
    // the report is out, and the memory cannot outlive the object.
    m_nOpenFileCount = 0;
    Close();
  }
}

int32_t fmgCatalogClass::Close() {
  if (m_nOpenFileCount >= 1) {
    dbgPrintError(u"Catalog file %s is still in use! (OpenFileCount = %d)", m_szPath, m_nOpenFileCount);
    return 0;
  }
  if (m_nDescriptor >= 0) FileClose(m_nDescriptor);
  m_nDescriptor = -1;
  Release();
  return 1;
}

void fmgCatalogClass::Release() {
  delete m_pStorage;
  m_pStorage = nullptr;
  m_Header = CatalogHeader{};
  m_szPath[0] = u'\0';
  m_nOpenFileCount = 0;
  m_nCurrent = -1;
  m_nMembers = m_nExtensions = m_nDirectories = 0;
  m_nFileLength = m_nTableEnd = 0;
}

const CatalogFileHeader* fmgCatalogClass::Member(int32_t index) const {
  if (m_pStorage == nullptr || index < 0 || index >= m_nMembers) return nullptr;
  return &m_pStorage->headers[index];
}

const char16_t* fmgCatalogClass::Extension(int32_t index) const {
  if (m_pStorage == nullptr || index < 0 || index >= m_nExtensions) return nullptr;
  return m_pStorage->extensions[index].pszText;
}

const char16_t* fmgCatalogClass::Directory(int32_t index) const {
  if (m_pStorage == nullptr || index < 0 || index >= m_nDirectories) return nullptr;
  return m_pStorage->directories[index].pszText;
}

int32_t fmgCatalogUpperCopy(const char16_t* text, char16_t* out, int32_t size) {
  int32_t length = 0;
  if (text != nullptr) {
    for (; length < size - 1 && text[length] != u'\0'; ++length) {
      const char16_t c = text[length];
      out[length] = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
    }
  }
  out[length] = u'\0';
  return length;
}
