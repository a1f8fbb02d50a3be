#pragma once
// What the file manager's tests share: a fresh folder per test made the
// current directory, a debug object that records every reported line, small
// file helpers, and a writer of version 1 catalogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "platform/filesystem.h"
#include "tests/support/recording_debug.h"
#include "tests/support/temp_folder.h"

namespace fmtest {

// UTF-16 from ASCII test names.
inline std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::string A(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

// The shared recording debug object, with the texts as the file manager
// tests compare them.
class RecordingDebug : public ::RecordingDebug {
 public:
  // The texts reported since the last Take, as "E:text" / "I:text" lines.
  std::vector<std::string> TakeTexts() {
    std::vector<std::string> out;
    for (const Line& line : Take()) {
      const char kind = line.kind == dbgKindError ? 'E' : line.kind == dbgKindInfo ? 'I' : '?';
      out.push_back(std::string(1, kind) + ":" + A(line.text));
    }
    return out;
  }
};

// A fresh folder under the temporary folder, made the current directory for
// the test; the previous current directory comes back at the end.
class TempCwd {
 public:
  TempCwd() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(m_folder.Native()); }
  ~TempCwd() { Remove(); }
  // Goes back to the previous current directory and removes the folder now:
  // for a death test's child process, which ends without destructors.
  void Remove() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    m_folder.Remove();
  }
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;

  std::filesystem::path Native() const { return m_folder.Native(); }
  // The folder (or a path below it, "a\\b") in the system's form.
  std::u16string Path(const std::u16string& below = u"") const { return m_folder.Path(below); }

 private:
  std::filesystem::path m_previous;
  TempFolder m_folder;
};

// Files named relative to the current directory with backslashes.
inline std::filesystem::path Native(const std::string& relative) {
  std::string p = relative;
  std::replace(p.begin(), p.end(), '\\', '/');
  return std::filesystem::path(p);
}

inline void WriteFileBytes(const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = Native(relative);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadFileBytes(const std::string& relative) {
  std::ifstream in(Native(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& relative) { return std::filesystem::exists(Native(relative)); }

// The names in the folder relative (the current one by default) that a save
// leaves only while it runs: its temporary files and its lock.
inline std::vector<std::string> SaveLeftovers(const std::string& relative = ".") {
  std::vector<std::string> out;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Native(relative), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos || name.find(".lock") != std::string::npos) out.push_back(name);
  }
  return out;
}

// The current directory in the system's form.
inline std::u16string CurrentDir() {
  char16_t buffer[260] = {};
  FsGetCurrentDir(buffer, 260);
  return buffer;
}

// One member of a catalog written by WriteCatalog.
struct Member {
  std::string name;   // as stored (upper-cased on writing)
  std::string bytes;  // contents
  // A damaged record: the offset and size written instead of the real ones
  // (the bytes are stored all the same).
  std::optional<int32_t> offset = std::nullopt;
  std::optional<int32_t> size = std::nullopt;
};

// Writes a version 1 catalog: header, member records, extension records,
// data area. Members with equal contents are stored once (the later record
// points at the earlier bytes), as the builder does.
inline void WriteCatalog(const std::string& relative, const std::vector<Member>& members) {
  auto put32 = [](std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  };
  auto putText = [&](std::string& out, const std::string& text) {
    put32(out, static_cast<int32_t>((text.size() + 1) * 2));
    for (char c : text) {
      out.push_back(c);
      out.push_back('\0');
    }
    out.append(2, '\0');
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
  };
  std::vector<std::string> extensions;
  for (const Member& m : members) {
    const std::string name = upper(m.name);
    const size_t slash = name.find_last_of('\\');
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && name.size() - dot <= 5) {
      const std::string ext = name.substr(dot + 1);
      if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) extensions.push_back(ext);
    }
  }
  int32_t tableSize = 24;
  for (const Member& m : members) tableSize += 12 + static_cast<int32_t>((m.name.size() + 1) * 2);
  for (const std::string& e : extensions) tableSize += 4 + static_cast<int32_t>((e.size() + 1) * 2);

  std::string data;
  std::vector<int32_t> offsets;
  for (size_t i = 0; i < members.size(); ++i) {
    int32_t offset = -1;
    for (size_t j = 0; j < i; ++j) {
      if (!members[i].bytes.empty() && members[j].bytes == members[i].bytes) offset = offsets[j];
    }
    if (offset < 0) {
      offset = tableSize + static_cast<int32_t>(data.size());
      data += members[i].bytes;
    }
    offsets.push_back(offset);
  }
  std::string out;
  const char magic[8] = {'C', 0, 'A', 0, 'T', 0, 0, 0};
  out.append(magic, 8);
  out.push_back(1);
  out.push_back(0);
  out.append(2, '\0');
  put32(out, static_cast<int32_t>(members.size()));
  put32(out, static_cast<int32_t>(extensions.size()));
  put32(out, static_cast<int32_t>(data.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    put32(out, members[i].offset.value_or(offsets[i]));
    put32(out, members[i].size.value_or(static_cast<int32_t>(members[i].bytes.size())));
    putText(out, upper(members[i].name));
  }
  for (const std::string& e : extensions) putText(out, e);
  out += data;
  WriteFileBytes(relative, out);
}

}  // namespace fmtest
