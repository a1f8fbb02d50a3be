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
  ~TempFolder() {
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

  // The whole content of a file below the folder; "" when it is missing.
  std::string Read(const std::string& below) const {
    std::ifstream in(Native(below), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& below) const { return std::filesystem::exists(Native(below)); }

 private:
  std::filesystem::path m_root;
};
