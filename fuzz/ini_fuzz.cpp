// Any bytes as an INI file: reading (every include names the same bytes, so
// include chains and cycles are exercised), saving what was read and
// reading the saved file again (the same sections and keys must come back),
// then lookups, typed reads and writes, numbered names with the document's
// own names as formats, and editing, with the text buffer nearly full.
//
// The first input byte chooses the extra text room (0 to 1020 characters);
// the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "ini/ini_text.h"
#include "interfaces/fmg_file_manager.h"

namespace {

// Serves the same bytes for every name; one file open at a time per handle.
class MemoryFileManager final : public fmgIFileManagerClass {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t open = 0;

  int32_t DirectoryExists(const char16_t*) override { return 0; }
  void CloseAllCatalogs() override {}
  int32_t OpenCatalog(const char16_t*) override { return 0; }
  void CloseCatalog(const char16_t*) override {}
  fmgFileHandle OpenFile(const char16_t* name, int32_t) override {
    if (name == nullptr || name[0] == 0) return fmgNoFile;
    for (int32_t h = 0; h < kHandles; ++h) {
      if (!m_used[h]) {
        m_used[h] = true;
        m_position[h] = 0;
        ++open;
        return h;
      }
    }
    return fmgNoFile;
  }
  void CloseFile(fmgFileHandle file) override {
    if (file >= 0 && file < kHandles && m_used[file]) {
      m_used[file] = false;
      --open;
    }
  }
  int32_t ReadFile(fmgFileHandle file, void* buffer, uint32_t count) override {
    if (file < 0 || file >= kHandles || !m_used[file]) return 0;
    const size_t left = size - m_position[file];
    const size_t n = count < left ? count : left;
    std::memcpy(buffer, data + m_position[file], n);
    m_position[file] += n;
    return static_cast<int32_t>(n);
  }
  int32_t SeekFile(fmgFileHandle, int32_t, int32_t) override { return 0; }
  fmgFileHandle CreateFile(const char16_t*) override { return fmgNoFile; }
  int32_t WriteFile(fmgFileHandle, const void*, uint32_t) override { return 0; }
  int32_t FileExists(const char16_t* name, int32_t) override { return name != nullptr && name[0] != 0; }
  int32_t GetFileSize(const char16_t* name, int32_t) override {
    return FileExists(name, 0) ? static_cast<int32_t>(size) : 0;
  }
  void SetRootDirectory(const char16_t*) override {}
  void GetRootDirectory(char16_t* buffer, int32_t capacity) override {
    if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  }
  int32_t PushDirectory() override { return 0; }
  void PopDirectory() override {}
  int32_t ChangeDirectory(const char16_t*) override { return 0; }
  void SetCacheDirectory(const char16_t*) override {}
  void GetCacheDirectory(char16_t* buffer, int32_t capacity) override {
    if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  }
  void EnableCacheWrites(int32_t) override {}
  int32_t WriteCacheFile(const char16_t*, const void*, uint32_t) override { return 0; }
  void ClearCache() override {}
  int32_t VerifyFile(const char16_t*, int32_t, uint32_t) override { return 0; }
  uint32_t GetCheckSum(const char16_t*, int32_t) override { return 0xFFFFFFFFu; }
  void SetCatalogsOnly(int32_t) override {}
  int32_t CountCatalogFiles(const char16_t*, const char16_t*) override { return 0; }
  void ListCatalogFiles(strBufferClass*, const char16_t*, const char16_t*, int32_t) override {}
  void DumpCatalog(const char16_t*, const char16_t*) override {}
  int32_t GetFileDamage(fmgFileHandle, char16_t* reason, int32_t capacity) override {
    if (reason != nullptr && capacity > 0) reason[0] = 0;
    return 0;
  }

 private:
  static constexpr int32_t kHandles = 64;
  bool m_used[kHandles] = {};
  size_t m_position[kHandles] = {};
};

// Every name and text of the document must lie in its text buffer, or be one
// of its constant texts, and be terminated there.
void CheckInBuffer(const iniFileClass& doc, const char16_t* text) {
  if (text == nullptr || text == doc.m_pszEmpty || text == doc.m_pszTrue || text == doc.m_pszFalse)
    return;
  const char16_t* base = doc.m_Text.m_pBase;
  const char16_t* end = base + doc.m_Text.m_nCapacity;
  if (text < base || text >= end) std::abort();
  while (*text != 0)
    if (++text >= end) std::abort();
}

// A key's value as text, as Save writes it.
std::u16string ValueOf(const iniKeyClass* key) {
  char16_t text[1024];
  iniKeyValueText(key, text, 1024);
  return text;
}

std::u16string TextOf(const char16_t* text) { return text != nullptr ? text : u""; }

// The sections and keys of two documents are the same, in the same order.
void CheckSameContent(const iniFileClass& a, const iniFileClass& b) {
  const CursorListNode* s = a.m_Sections.m_pHead;
  const CursorListNode* t = b.m_Sections.m_pHead;
  for (; s != nullptr && t != nullptr; s = s->pNext, t = t->pNext) {
    const auto* x = static_cast<const iniSectionClass*>(s->pItem);
    const auto* y = static_cast<const iniSectionClass*>(t->pItem);
    if (TextOf(x->m_pszName) != TextOf(y->m_pszName)) std::abort();
    const CursorListNode* k = x->m_Keys.m_pHead;
    const CursorListNode* l = y->m_Keys.m_pHead;
    for (; k != nullptr && l != nullptr; k = k->pNext, l = l->pNext) {
      const auto* p = static_cast<const iniKeyClass*>(k->pItem);
      const auto* q = static_cast<const iniKeyClass*>(l->pItem);
      if (TextOf(p->m_pszName) != TextOf(q->m_pszName) || ValueOf(p) != ValueOf(q)) std::abort();
    }
    if (k != nullptr || l != nullptr) std::abort();
  }
  if (s != nullptr || t != nullptr) std::abort();
}

// Saves doc to a file of its own, reads that file into a second document
// (served by files) and compares the two.
void CheckSaveRoundTrip(iniFileClass& doc, MemoryFileManager& files) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("kestrova-ini-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(p);
    return p;
  }();
  const std::filesystem::path saved = folder / "saved.ini";
  std::u16string path = saved.u16string();
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  if (doc.Save(path.c_str()) != 1) std::abort();
  std::ifstream in(saved, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint8_t* data = files.data;
  const size_t size = files.size;
  files.data = bytes.data();
  files.size = bytes.size();
  {
    iniFileClass again(u"saved.ini", 0, 0, 0);
    CheckSameContent(doc, again);
  }
  files.data = data;
  files.size = size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t length) {
  if (length < 1 || length > (1u << 20)) return 0;
  MemoryFileManager files;
  files.data = input + 1;
  files.size = length - 1;
  g_pFileManager = &files;
  {
    iniFileClass doc(u"fuzz.ini", 1, 0, input[0] * 4);
    if (files.open != 0) std::abort();
    CheckSaveRoundTrip(doc, files);

    char16_t name[64];
    char16_t text[64];
    for (int32_t more = doc.FirstSection() == 0; more; more = doc.NextSection()) {
      auto* section = static_cast<iniSectionClass*>(doc.m_Sections.CurrentItem());
      CheckInBuffer(doc, section->m_pszName);
      for (CursorListNode* k = section->m_Keys.m_pHead; k != nullptr; k = k->pNext) {
        auto* key = static_cast<iniKeyClass*>(k->pItem);
        CheckInBuffer(doc, key->m_pszName);
        CheckInBuffer(doc, key->m_pszText);
      }
      section->CountNumberedKeys(section->m_pszName);
      if (section->FirstKey() == 0) {
        section->GetKeyName(name, 64);
        doc.GetInt(section->m_pszName, name, 1);
        doc.GetFloat(section->m_pszName, name, 2.0f);
        doc.GetString(section->m_pszName, name, u"d", text, 64, 1);
        doc.GetBool(section->m_pszName, name, 3);
        doc.GetHex(section->m_pszName, name, 4);
        doc.SetString(section->m_pszName, name, text);
        doc.GetInt(section->m_pszName, u"NewKey", 5);
      }
    }
    // Counting moves the section cursor: after the walk.
    if (doc.FirstSection() == 0 && doc.FirstKey(nullptr) == 0) {
      auto* first = static_cast<iniSectionClass*>(doc.m_Sections.m_pHead->pItem);
      if (first->m_Keys.m_pHead != nullptr)
        doc.CountNumberedSections(static_cast<iniKeyClass*>(first->m_Keys.m_pHead->pItem)->m_pszName);
    }
    doc.GetBool(u"NewSection", u"B", 0);
    doc.SetHex(u"NewSection", u"H", 0xABCDu);
    doc.SetFloat(u"NewSection", u"F", 1.5f);
    if (doc.FirstSection() == 0) {
      doc.GetSectionName(name, 64);
      doc.RenameSection(u"Renamed", name);
      doc.MoveSectionToFront(u"NewSection");
      doc.RemoveKey(u"Renamed", u"NewKey");
      doc.RemoveSection(u"Renamed");
    }
    doc.Reload();
    if (files.open != 0) std::abort();
  }
  g_pFileManager = nullptr;
  return 0;
}
