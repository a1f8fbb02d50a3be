#pragma once
// What the INI tests share: a recording debug object, a memory manager
// that fails one size and a fresh folder per test (from tests/support), a
// file manager that reads disk files, byte helpers and a dump of a
// document.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "interfaces/dbg_debug.h"
#include "interfaces/fmg_file_manager.h"
#include "interfaces/mem_memory_manager.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/support/fake_memory_manager.h"
#include "tests/support/recording_debug.h"
#include "tests/support/temp_folder.h"

namespace initest {

using Bytes = std::vector<unsigned char>;

using ::RecordingDebug;

// A file manager that reads disk files by their names as given (relative to
// the current directory), through the platform layer: the four operations a
// document uses. Counts what it is asked.
class DiskFileManager final : public fmgIFileManagerClass {
 public:
  int32_t opens = 0;
  int32_t reads = 0;
  int32_t openFiles = 0;
  // Bytes GetFileSize adds to every file's size: a file that shrank between
  // the size asked and the read.
  int32_t sizeSurplus = 0;

  int32_t DirectoryExists(const char16_t*) override { return 0; }
  void CloseAllCatalogs() override {}
  int32_t OpenCatalog(const char16_t*) override { return 0; }
  void CloseCatalog(const char16_t*) override {}
  fmgFileHandle OpenFile(const char16_t* name, int32_t) override {
    ++opens;
    const int32_t fd = FileOpen(name, kOpenRead);
    if (fd >= 0) ++openFiles;
    return fd;
  }
  void CloseFile(fmgFileHandle file) override {
    if (FileClose(file)) --openFiles;
  }
  int32_t ReadFile(fmgFileHandle file, void* buffer, uint32_t count) override {
    ++reads;
    const int32_t n = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    return FileRead(file, buffer, n);
  }
  int32_t SeekFile(fmgFileHandle, int32_t, int32_t) override { return 0; }
  fmgFileHandle CreateFile(const char16_t*) override { return fmgNoFile; }
  int32_t WriteFile(fmgFileHandle, const void*, uint32_t) override { return 0; }
  int32_t FileExists(const char16_t* name, int32_t) override {
    const int32_t fd = FileOpen(name, kOpenRead);
    if (fd < 0) return 0;
    FileClose(fd);
    return 1;
  }
  int32_t GetFileSize(const char16_t* name, int32_t) override {
    const int32_t fd = FileOpen(name, kOpenRead);
    if (fd < 0) return 0;
    const int64_t size = FileLength(fd);
    FileClose(fd);
    return size < 0 ? 0 : static_cast<int32_t>(size) + sizeSurplus;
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
};

// While it exists, every allocation of exactly `size` bytes fails; the
// others come from the shared fake memory manager, attached for the time.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t size) {
    Manager().FailSize(static_cast<uint32_t>(size));
    Manager().Attach();
  }
  ~FailingAllocations() { Stop(); }
  void Stop() {
    Manager().Detach();
    Manager().FailSize(0);
  }

 private:
  // The glue may ask the manager about blocks until the program ends.
  static FakeMemoryManager& Manager() {
    static FakeMemoryManager& manager = NewImmortalFake();
    return manager;
  }
};

using ::TempFolder;

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 8-bit text as it stands (the tests' texts are ASCII unless they say).
inline Bytes Ansi(const std::string& text) { return Bytes(text.begin(), text.end()); }

// UTF-16LE with the byte-order mark.
inline Bytes Utf16(const std::u16string& text, bool mark = true) {
  Bytes out;
  if (mark) out = {0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(static_cast<unsigned char>(c & 0xFF));
    out.push_back(static_cast<unsigned char>(c >> 8));
  }
  return out;
}

inline std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string Narrow(const std::u16string& text) { return WideToUtf8(text.c_str()); }

// The test data folder (tests/data/ini) in the system's form.
inline std::filesystem::path DataFolder() {
  const char* env = std::getenv("KESTROVA_TEST_DATA");
#ifdef KESTROVA_TEST_DATA_DIR
  if (env == nullptr || *env == 0) env = KESTROVA_TEST_DATA_DIR;
#endif
  return std::filesystem::path(env != nullptr ? env : "tests/data") / "ini";
}

// The document as text, one line per section ("[name]") and key
// ("name=kind:value", the value as Save would write it), in list order.
inline std::string Dump(const iniFileClass& doc) {
  std::string out;
  for (const CursorListNode* s = doc.m_Sections.m_pHead; s != nullptr; s = s->pNext) {
    const auto* section = static_cast<const iniSectionClass*>(s->pItem);
    out += "[" + Narrow(section->m_pszName) + "]\n";
    for (const CursorListNode* k = section->m_Keys.m_pHead; k != nullptr; k = k->pNext) {
      const auto* key = static_cast<const iniKeyClass*>(k->pItem);
      out += Narrow(key->m_pszName) + "=" + std::to_string(key->m_nKind) + ":";
      if (key->m_pszText != nullptr) out += Narrow(key->m_pszText);
      out += "\n";
    }
  }
  return out;
}

// Installs a debug recorder and a disk file manager for one test, and takes
// them away again.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pDebug = &debug;
    g_pFileManager = &files;
  }
  void TearDown() override {
    g_pDebug = nullptr;
    g_pFileManager = nullptr;
    EXPECT_EQ(files.openFiles, 0) << "a file was left open";
  }
  // Writes bytes to name in the test's folder: the path for Load.
  std::u16string Put(const std::string& name, const Bytes& bytes) {
    WriteBytes(folder.Native(name), bytes);
    return folder.Path(U16(name));
  }

  RecordingDebug debug;
  DiskFileManager files;
  TempFolder folder;
};

}  // namespace initest
