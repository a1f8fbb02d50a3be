#pragma once
// What the start-up tests share: a fresh folder per test, the conversion
// between the system's paths (backslashes) and the host's, file bytes, and
// a sandboxed start: the process's core with "APP" filled from the test's
// start folder and, on POSIX, every shell folder redirected into the test's
// folder (KESTROVA_HOME). Under Wine the shell folders are the real ones of
// the Wine prefix; tests clean up what they create there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/debug_system.h"
#include "core/interface_manager.h"
#include "glue/module_variables.h"
#include "platform/text.h"
#include "shell/application_shell.h"
#include "shell/core_startup.h"

namespace kvstart {

using Bytes = std::vector<unsigned char>;

inline std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
inline std::string Narrow(const std::u16string& text) { return WideToUtf8(text.c_str()); }

// A system path ("C:\x", POSIX "\tmp\x") as the host names it; forward
// slashes serve on both.
inline std::filesystem::path Native(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return std::filesystem::path(path);
}
// A host path in the system's form.
inline std::u16string Ours(const std::filesystem::path& path) {
  std::u16string out = path.u16string();
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline Bytes Ansi(const std::string& text) { return Bytes(text.begin(), text.end()); }
// UTF-16LE with the byte-order mark, as the INI documents are written.
inline Bytes Utf16(const std::u16string& text) {
  Bytes out = {0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(static_cast<unsigned char>(c & 0xFF));
    out.push_back(static_cast<unsigned char>(c >> 8));
  }
  return out;
}
// An INI file's text (mark dropped, CR LF kept); "" when absent.
inline std::u16string ReadIni(const std::filesystem::path& path) {
  const Bytes bytes = ReadBytes(path);
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return text;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const char* tag = "start") {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = std::filesystem::temp_directory_path() /
             (std::string("kestrova_") + tag + "_" + std::to_string(stamp) + "_" +
              std::to_string(serial++));
    std::filesystem::create_directories(m_root);
    m_root = std::filesystem::canonical(m_root);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // In the system's form, optionally with a relative path below.
  std::u16string Path(const std::u16string& below = u"") const {
    std::u16string path = Ours(m_root);
    if (!below.empty()) path += u"\\" + below;
    return path;
  }
  std::filesystem::path Native(const std::string& below = "") const {
    return below.empty() ? m_root : m_root / below;
  }

 private:
  std::filesystem::path m_root;
};

// Sets an environment variable for the rest of the process (putenv keeps
// the text, so every text set is kept).
inline void SetEnvironment(const std::string& name, const std::string& value) {
  static std::deque<std::string> texts;
  texts.push_back(name + "=" + value);
  putenv(texts.back().data());
}

// The use count of a registered tag; -1 when it is not registered.
inline int32_t UseCount(const std::u16string& tag) {
  const auto& registry = *static_cast<intInterfaceManagerClass*>(g_pInterfaceManager);
  for (const CursorListNode* n = registry.Entries().m_pHead; n != nullptr; n = n->pNext) {
    const auto* entry = static_cast<const intInterfaceEntry*>(n->pItem);
    if (entry != nullptr && tag == entry->pszTag) return entry->nUseCount;
  }
  return -1;
}

// The core services of a test program: started by the first test that
// needs them and left up until the process ends. While the core is up, the
// glue hands every allocation of the program to the private heap, the test
// framework's included; a heap destroyed between tests would take the
// framework's records with it.
class ProcessCore {
 public:
  static ProcessCore& Get() {
    static ProcessCore core;
    return core;
  }
  bool Started() const { return m_started; }

 private:
  ProcessCore() {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Native());
    SetEnvironment("KESTROVA_HOME", m_folder.Native("home").string());
    m_started = InitializeCore();
    if (m_started) GetDebugObject().SetLogDirectory(m_folder.Path().c_str());
    std::filesystem::current_path(previous);
  }

  TempFolder m_folder{"core"};
  bool m_started = false;
};

// One start of the program for a test, on the process's core: the current
// directory is the start folder, the shell folders of POSIX lie in home, and
// "APP" is filled again from them (program name, start directory, roots),
// as at a new start. The current directory is put back at the end.
class StartSandbox {
 public:
  StartSandbox(const std::filesystem::path& start, const std::filesystem::path& home)
      : m_previous(std::filesystem::current_path()) {
    m_started = ProcessCore::Get().Started();
    std::filesystem::create_directories(start);
    std::filesystem::current_path(start);
    SetEnvironment("KESTROVA_HOME", home.string());
    if (m_started) GetApplicationShellObject().InitApplicationShell();
  }
  ~StartSandbox() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
  }
  StartSandbox(const StartSandbox&) = delete;
  StartSandbox& operator=(const StartSandbox&) = delete;

  bool Started() const { return m_started; }

 private:
  std::filesystem::path m_previous;
  bool m_started = false;
};

}  // namespace kvstart
