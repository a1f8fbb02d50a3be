#pragma once
// The files the benchmark programs set up before they measure: a scratch
// folder of the program's own, whole files written into it, paths in the
// form the program's file functions take, and little-endian fields for the
// catalogs they build. Set-up failures end the program (std::abort): a
// benchmark has nothing to measure without its files.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace bench {

// A new folder under the system's temporary folder, named
// kestrova-<what>-<number>, made at construction and removed with
// everything in it at destruction.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& what) {
    const auto stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t number = stamp ^ (static_cast<uint64_t>(std::random_device{}()) << 20);
    m_path = std::filesystem::temp_directory_path() / ("kestrova-" + what + "-" + std::to_string(number));
    std::error_code error;
    if (!std::filesystem::create_directories(m_path, error)) std::abort();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// The path as the program's file functions take it: UTF-16, with '\'.
inline std::u16string SystemPath(const std::filesystem::path& path) {
  std::u16string text = path.u16string();
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

// Writes size bytes at data as the whole file at path, making its folders
// first.
inline void WriteWhole(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  FILE* out = std::fopen(path.string().c_str(), "wb");
  if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
}
inline void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  WriteWhole(path, bytes.data(), bytes.size());
}

// Appends v as 2 or 4 little-endian bytes.
inline void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace bench
