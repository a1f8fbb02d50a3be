#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it at the end. Paths are handed out in the system's own
// form: UTF-16 with backslashes (on POSIX "\tmp\...").
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = std::filesystem::temp_directory_path() /
             ("kestrova-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_root);
  }
  ~TempFolder() { Remove(); }
  // Removes the folder now (for a death test's child process, which ends
  // without destructors); nothing when it is gone already.
  void Remove() const {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder itself, or a path below it, with backslashes.
  std::u16string Path(const std::u16string& below = u"") const {
    std::u16string path = m_root.u16string();
    for (char16_t& c : path) {
      if (c == u'/') c = u'\\';
    }
    if (!below.empty()) path += u"\\" + below;
    return path;
  }
  std::filesystem::path Native(const std::string& below = "") const { return below.empty() ? m_root : m_root / below; }
  // The native path of a path below the folder given with backslashes
  // (u"a\\b").
  std::filesystem::path Native(const std::u16string& below) const {
    std::u16string relative = below;
    for (char16_t& c : relative) {
      if (c == u'\\') c = u'/';
    }
    return relative.empty() ? m_root : m_root / std::filesystem::path(relative);
  }

  // Writes bytes to a file below the folder (backslashes), making its
  // folders; an existing file is replaced.
  void Write(const std::u16string& below, const std::string& bytes) const {
    const std::filesystem::path path = Native(below);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const std::u16string& below) const { return ReadFile(Native(below)); }

  // The whole content of a file below the folder; "" when it is missing.
  std::string Read(const std::string& below) const { return ReadFile(Native(below)); }
  bool Exists(const std::string& below) const { return std::filesystem::exists(Native(below)); }

 private:
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path m_root;
};
