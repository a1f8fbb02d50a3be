#pragma once
// Runs the program as a child process in a sandbox of its own and reads
// what happened from its debug log.
//
// The sandbox is a fresh temporary folder:
//   start\  the program's current folder at start (its start directory):
//           Kestrova.INI (the shell settings the test gives, and the
//           sandbox's own: debug level 4, the BaseDirectory named for this
//           sandbox, GameDirectory), debug.out after the run. Made from a
//           copy of a staged tree when one is given (the program is then its
//           Kestrova or Kestrova.exe); empty otherwise.
//   game\   the player's game folder (GameDirectory is this absolute path):
//           Options.ini and the player's files; also the user folder, since
//           mods are on and name no folder of their own
//   home\   the roots of the POSIX program (KESTROVA_HOME)
// Under Wine the roots are the prefix's own folders; what a run makes there
// lies under the BaseDirectory named for this sandbox alone and is removed
// with the sandbox. When the test has failed, the destructor prints the
// program's debug.out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/system_folders.h"
#include "platform/text.h"

namespace sandbox {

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

// An INI file to write: sections and keys, each once, CR LF lines.
class IniText {
 public:
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    m_sections[section][key] = value;
  }
  bool Empty() const { return m_sections.empty(); }
  void Write(const fs::path& file) const {
    std::ofstream out(file, std::ios::binary);
    for (const auto& [section, keys] : m_sections) {
      out << "[" << section << "]\r\n";
      for (const auto& [key, value] : keys) out << key << "=" << value << "\r\n";
    }
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> m_sections;
};

class ProgramSandbox {
 public:
  struct Result {
    bool ended = false;
    int32_t exitCode = -1;
  };
  using During = std::function<void(platformProcess*, ProgramSandbox&)>;

  // prefix starts the sandbox's name (and its BaseDirectory); stagedTree,
  // when not empty, is copied into the start folder.
  explicit ProgramSandbox(const std::string& prefix, const fs::path& stagedTree = fs::path()) {
    static int serial = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_base = prefix + "-" + std::to_string(stamp % 100000000) + "-" + std::to_string(serial++);
    m_root = fs::temp_directory_path() / m_base;
    fs::create_directories(Game());
    fs::create_directories(Home());
    if (stagedTree.empty()) {
      fs::create_directories(Start());
    } else {
      fs::copy(stagedTree, Start(), fs::copy_options::recursive);
      m_program = Start() / (fs::exists(Start() / "Kestrova.exe") ? "Kestrova.exe" : "Kestrova");
    }
    Setting("Debug", "OutputLevel", "4");
    Setting("Directory", "BaseDirectory", m_base);
    Setting("Directory", "GameDirectory", Internal(Game()));
  }

  ~ProgramSandbox() {
    if (::testing::Test::HasFailure()) {
      // What the program logged, to see why.
      std::ifstream in(Start() / "debug.out", std::ios::binary);
      std::cerr << "---- debug.out of " << m_base << "\n" << in.rdbuf() << "----\n";
    }
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    for (const fs::path& root : SystemRoots()) {
      fs::remove_all(root / m_base, ignored);
      fs::remove_all(root / "Saved Games" / m_base, ignored);
    }
  }

  ProgramSandbox(const ProgramSandbox&) = delete;
  ProgramSandbox& operator=(const ProgramSandbox&) = delete;

  fs::path Start() const { return m_root / "start"; }
  fs::path Game() const { return m_root / "game"; }
  fs::path Home() const { return m_home.empty() ? m_root / "home" : m_home; }
  // Runs on the home, game folder and BaseDirectory of other (which must
  // outlive this sandbox), as a second instance of the game on one home.
  void ShareHomeOf(const ProgramSandbox& other) {
    m_home = other.Home();
    Setting("Directory", "BaseDirectory", other.m_base);
    Setting("Directory", "GameDirectory", Internal(other.Game()));
  }

  // The program to run (set by a staged tree, or here).
  void Program(const fs::path& program) { m_program = program; }
  // A key of the shell settings file (Kestrova.INI in the start folder).
  void Setting(const std::string& s, const std::string& k, const std::string& v) { m_settings.Set(s, k, v); }
  // A key of the player's Options.ini, written before the run.
  void Option(const std::string& s, const std::string& k, const std::string& v) { m_options.Set(s, k, v); }
  // A variable of the program's environment, "NAME=VALUE".
  void Environment(const std::string& assignment) { m_environment.push_back(Wide(assignment)); }
  // The program's standard error goes into a pipe that the during callback
  // reads (ProcReadError) and may close (ProcCloseError).
  void ErrorIntoPipe() { m_errorPipe = true; }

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

  // Writes the settings (and the options, when any were given), runs the
  // program with arguments in the start folder, calls during (if given)
  // while it runs, and waits for its end (at most timeoutMs; a program still
  // running then is killed and the result says it did not end). The log is
  // read afterwards.
  Result Run(const std::vector<std::string>& arguments = {}, const During& during = nullptr,
             uint32_t timeoutMs = 120000) {
    m_settings.Write(Start() / "Kestrova.INI");
    if (!m_options.Empty()) m_options.Write(Game() / "Options.ini");
    std::error_code ignored;
    fs::remove(Start() / "debug.out", ignored);
    std::vector<std::u16string> args;
    for (const std::string& a : arguments) args.push_back(Wide(a));
    std::vector<std::u16string> env = m_environment;
    env.push_back(Wide("KESTROVA_HOME=" + Home().string()));
    const auto start = m_errorPipe ? ProcStartWithErrorPipe : ProcStart;
    platformProcess* process = start(m_program.u16string().c_str(), args, Start().u16string().c_str(), env);
    Result result;
    if (!process) {
      ADD_FAILURE() << "the program did not start: " << m_program;
      return result;
    }
    if (during) during(process, *this);
    result.ended = ProcWait(process, timeoutMs, &result.exitCode) != 0;
    ProcClose(process);
    Reload();
    return result;
  }

  // The lines of debug.out (read after the run, or now with Reload).
  const std::vector<LogLine>& Log() const { return m_log; }
  bool HasLog() const { return fs::exists(Start() / "debug.out"); }
  void Reload() {
    m_log.clear();
    std::ifstream in(Start() / "debug.out", std::ios::binary);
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

  // Index of the first log line from from on whose text equals text (-1
  // when none).
  int32_t Find(const std::string& text, int32_t from = 0) const {
    for (size_t i = static_cast<size_t>(from); i < m_log.size(); ++i) {
      if (m_log[i].text == text) return static_cast<int32_t>(i);
    }
    return -1;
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

  // The texts of the modules' lines (every owner but the shell).
  std::vector<std::string> ModuleTexts() const {
    std::vector<std::string> out;
    for (const LogLine& line : m_log) {
      if (line.owner != "shell") out.push_back(line.text);
    }
    return out;
  }

 private:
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
  fs::path m_home;
  fs::path m_program;
  IniText m_settings;
  IniText m_options;
  std::vector<std::u16string> m_environment;
  bool m_errorPipe = false;
  std::vector<LogLine> m_log;
};

}  // namespace sandbox
