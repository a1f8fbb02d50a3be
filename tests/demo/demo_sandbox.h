#pragma once
// Runs the staged demo game as a child process in a sandbox of its own and
// reads what happened from its debug log.
//
// The sandbox is a fresh temporary folder:
//   install\  a copy of the staged tree (program, Core\, data folders); the
//             program's start directory, where Kestrova.INI (only the debug
//             level and the sandbox's own folder names) and debug.out lie
//   game\     the player's game folder (GameDirectory is this absolute path):
//             Options.ini and the player's files; also the user folder, since
//             mods are on and name no folder of their own
//   home\     the roots of the POSIX program (KESTROVA_HOME)
// Under Wine the roots are the prefix's own folders; what a run makes there
// lies under a BaseDirectory named for this sandbox alone and is removed
// with the sandbox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/system_folders.h"
#include "platform/text.h"

#ifndef KESTROVA_DEMO_STAGE_DIR
#error "KESTROVA_DEMO_STAGE_DIR must name the staged tree"
#endif

namespace demo {

namespace fs = std::filesystem;

// One line of debug.out: "<date> <time> <kind> <owner>: <text>".
struct LogLine {
  std::string kind;
  std::string owner;
  std::string text;
};

inline std::u16string Wide(const std::string& text) { return Utf8ToWide(text.c_str()); }

// A path in the program's own form: backslashes (POSIX "\tmp\...").
inline std::string Internal(const fs::path& path) {
  std::string out = path.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

class DemoSandbox {
 public:
  struct Result {
    bool ended = false;
    int32_t exitCode = -1;
  };
  using During = std::function<void(platformProcess*, DemoSandbox&)>;

  DemoSandbox() {
    static int serial = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_base = "KestrovaDemo-" + std::to_string(stamp % 100000000) + "-" + std::to_string(serial++);
    m_root = fs::temp_directory_path() / m_base;
    fs::create_directories(Game());
    fs::create_directories(Home());
    fs::copy(fs::path(KESTROVA_DEMO_STAGE_DIR), Install(), fs::copy_options::recursive);
  }

  ~DemoSandbox() {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    for (const fs::path& root : SystemRoots()) {
      fs::remove_all(root / m_base, ignored);
      fs::remove_all(root / "Saved Games" / m_base, ignored);
    }
  }

  DemoSandbox(const DemoSandbox&) = delete;
  DemoSandbox& operator=(const DemoSandbox&) = delete;

  fs::path Install() const { return m_root / "install"; }
  fs::path Game() const { return m_root / "game"; }
  fs::path Home() const { return m_root / "home"; }

  // Extra lines of the settings file, after the sandbox's own.
  void Setting(const std::string& lines) { m_extraSettings += lines; }
  // The settings file's [Debug] OutputLevel (4 unless changed).
  void OutputLevel(int32_t level) { m_outputLevel = level; }
  // A variable of the program's environment, "NAME=VALUE".
  void Environment(const std::string& assignment) { m_environment.push_back(Wide(assignment)); }

  // A file of the player's (path under the game folder), as a player or a
  // mod writes it: plain 8-bit text with CR LF lines.
  void PlayerFile(const std::string& relative, const std::string& text) {
    const fs::path file = Game() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (char c : text) {
      if (c == '\n') out << '\r';
      out << c;
    }
  }

  // BuildVersion.ini in the common game folder (under the all-users root:
  // the sandbox's on POSIX, the system's under Wine); "" when absent.
  fs::path BuildRecord() const {
    std::vector<fs::path> roots = {Home() / "CommonAppData"};
    char16_t folder[260] = {};
    if (SysGetFolder(sysFolderCommonAppData, 0, folder, 260) > 0) roots.emplace_back(std::u16string{folder});
    for (const fs::path& root : roots) {
      const fs::path file = root / m_base / "Kestrova" / "BuildVersion.ini";
      if (fs::exists(file)) return file;
    }
    return fs::path();
  }

  // Runs the program, calls during (if given) while it runs, and waits for
  // its end (at most timeoutMs; a program still running then is killed and
  // the result says it did not end).
  Result Run(const During& during = nullptr, uint32_t timeoutMs = 120000) {
    WriteSettings();
    std::error_code ignored;
    fs::remove(Install() / "debug.out", ignored);
    const fs::path program = Install() / (fs::exists(Install() / "Kestrova.exe") ? "Kestrova.exe" : "Kestrova");
    std::vector<std::u16string> env = m_environment;
    env.push_back(Wide("KESTROVA_HOME=" + Home().string()));
    platformProcess* process = ProcStart(program.u16string().c_str(), {}, Install().u16string().c_str(), env);
    Result result;
    if (!process) {
      ADD_FAILURE() << "the program did not start: " << program;
      return result;
    }
    if (during) during(process, *this);
    result.ended = ProcWait(process, timeoutMs, &result.exitCode) != 0;
    ProcClose(process);
    Reload();
    return result;
  }

  const std::vector<LogLine>& Log() const { return m_log; }

  void Reload() {
    m_log.clear();
    std::ifstream in(Install() / "debug.out", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // "2024-05-01 12:34:56.789 " then the kind, blanks, "owner: text".
      if (line.size() < 25) continue;
      std::istringstream rest(line.substr(24));
      LogLine entry;
      rest >> entry.kind;
      std::string tail;
      std::getline(rest, tail);
      const size_t first = tail.find_first_not_of(' ');
      const size_t colon = tail.find(": ", first == std::string::npos ? 0 : first);
      if (first == std::string::npos || colon == std::string::npos) continue;
      entry.owner = tail.substr(first, colon - first);
      entry.text = tail.substr(colon + 2);
      m_log.push_back(entry);
    }
  }

  // Waits, reading the log again and again, until a line holds text: true
  // when it came within timeoutMs.
  bool WaitFor(const std::string& text, int32_t timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      Reload();
      for (const LogLine& line : m_log) {
        if (line.text.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The texts of the lines of this kind, in order.
  std::vector<std::string> Texts(const std::string& kind) const {
    std::vector<std::string> out;
    for (const LogLine& line : m_log) {
      if (line.kind == kind) out.push_back(line.text);
    }
    return out;
  }

  // The texts of the demo modules' lines (every owner but the shell).
  std::vector<std::string> ModuleTexts() const {
    std::vector<std::string> out;
    for (const LogLine& line : m_log) {
      if (line.owner != "shell") out.push_back(line.text);
    }
    return out;
  }

 private:
  void WriteSettings() const {
    std::ofstream out(Install() / "Kestrova.INI", std::ios::binary);
    out << "[Debug]\r\nOutputLevel=" << m_outputLevel << "\r\n[Directory]\r\nBaseDirectory=" << m_base << "\r\nGameDirectory="
        << Internal(Game()) << "\r\n";
    for (char c : m_extraSettings) {
      if (c == '\n') out << '\r';
      out << c;
    }
  }

  // Where the program's roots lie: the sandbox's own on POSIX, the
  // system's under Wine.
  std::vector<fs::path> SystemRoots() const {
    std::vector<fs::path> roots = {Home() / "CommonAppData", Home() / "LocalAppData", Home() / "Profile"};
    for (sysFolderKind kind : {sysFolderLocalAppData, sysFolderAppData, sysFolderDocuments,
                               sysFolderCommonAppData, sysFolderProfile}) {
      char16_t folder[260] = {};
      if (SysGetFolder(kind, 0, folder, 260) > 0) roots.emplace_back(std::u16string{folder});
    }
    return roots;
  }

  std::string m_base;
  fs::path m_root;
  std::string m_extraSettings;
  int32_t m_outputLevel = 4;
  std::vector<std::u16string> m_environment;
  std::vector<LogLine> m_log;
};

}  // namespace demo
