#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it at the end. Paths are handed out in the system's own
// form: UTF-16 with backslashes (on POSIX "\tmp\...").
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = std::filesystem::temp_directory_path() /
             ("kestrova-paths-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_root);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder itself, or a path below it ("a\\b" with backslashes).
  std::u16string Path(const std::u16string& below = u"") const {
    std::u16string path = m_root.u16string();
    for (char16_t& c : path) {
      if (c == u'/') c = u'\\';
    }
    if (!below.empty()) path += u"\\" + below;
    return path;
  }
  const std::filesystem::path& Native() const { return m_root; }

 private:
  std::filesystem::path m_root;
};
