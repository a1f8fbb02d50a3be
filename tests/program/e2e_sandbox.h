#pragma once
// Runs the staged program as a child process in a sandbox of its own, with
// the recording modules (modules/e2e) as its modules, and reads what
// happened from its debug log.
//
// The sandbox is a fresh temporary folder:
//   start\   the program's current folder at start (its start directory):
//            Kestrova.INI (the shell settings), E2E.ini (what the modules
//            answer), debug.out after the run
//   game\    the player's game folder (GameDirectory is this absolute path),
//            which holds Options.ini
//   home\    the roots of the POSIX program (KESTROVA_HOME)
// Under Wine the roots are the prefix's own folders; the folders that a run
// makes there lie under a BaseDirectory named for this sandbox alone, and
// are removed with the sandbox.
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

namespace e2e {

// One line of debug.out: "<date> <time> <kind> <owner>: <text>".
struct LogLine {
  std::string kind;
  std::string owner;
  std::string text;
};

inline constexpr char kRecordPrefix[] = "e2e: ";

class IniText {
 public:
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    m_sections[section][key] = value;
  }
  void Write(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary);
    for (const auto& [section, keys] : m_sections) {
      out << "[" << section << "]\r\n";
      for (const auto& [key, value] : keys) out << key << "=" << value << "\r\n";
    }
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> m_sections;
};

// A path in the program's own form: backslashes (POSIX "\tmp\...").
inline std::string Internal(const std::filesystem::path& path) {
  std::string out = path.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

inline std::u16string Wide(const std::string& text) { return Utf8ToWide(text.c_str()); }

class ProgramSandbox {
 public:
  struct Result {
    bool ended = false;
    int32_t exitCode = -1;
  };
  using During = std::function<void(platformProcess*, ProgramSandbox&)>;

  ProgramSandbox() {
    static int serial = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_base = "KestrovaE2E-" + std::to_string(stamp % 100000000) + "-" + std::to_string(serial++);
    m_root = std::filesystem::temp_directory_path() / m_base;
    std::filesystem::create_directories(Start());
    std::filesystem::create_directories(Game());
    std::filesystem::create_directories(Home());
    Setting("Debug", "OutputLevel", "4");
    Setting("Directory", "BaseDirectory", m_base);
    Setting("Directory", "GameDirectory", Internal(Game()));
    Setting("Directory", "SystemDirectory", Internal(std::filesystem::path(KESTROVA_E2E_MODULES_DIR)));
  }

  ~ProgramSandbox() {
    if (::testing::Test::HasFailure()) {
      // What the program logged, to see why.
      std::ifstream in(Start() / "debug.out", std::ios::binary);
      std::cerr << "---- debug.out of " << m_base << "\n" << in.rdbuf() << "----\n";
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    // Whatever a run under Wine made in the prefix's roots.
    for (sysFolderKind kind : {sysFolderLocalAppData, sysFolderAppData, sysFolderDocuments,
                               sysFolderCommonAppData, sysFolderProfile}) {
      char16_t folder[260] = {};
      if (SysGetFolder(kind, 0, folder, 260) <= 0) continue;
      const std::filesystem::path root(std::u16string{folder});
      std::filesystem::remove_all(root / m_base, ignored);
      std::filesystem::remove_all(root / "Saved Games" / m_base, ignored);
    }
  }

  ProgramSandbox(const ProgramSandbox&) = delete;
  ProgramSandbox& operator=(const ProgramSandbox&) = delete;

  std::filesystem::path Start() const { return m_root / "start"; }
  std::filesystem::path Game() const { return m_root / "game"; }
  std::filesystem::path Home() const { return m_root / "home"; }

  // A key of the shell settings file, of E2E.ini, of Options.ini.
  void Setting(const std::string& s, const std::string& k, const std::string& v) { m_settings.Set(s, k, v); }
  void Module(const std::string& s, const std::string& k, const std::string& v) { m_modules.Set(s, k, v); }
  void Option(const std::string& s, const std::string& k, const std::string& v) {
    m_options.Set(s, k, v);
    m_writeOptions = true;
  }
  void Environment(const std::string& assignment) { m_environment.push_back(Wide(assignment)); }
  // Another build of the program to run (the staged one by default).
  void Program(const std::string& path) { m_program = path; }

  // Writes the files, runs the program with arguments, calls during (if
  // given) while it runs, and waits for its end (at most 90 s; a program
  // still running then is killed and the result says it did not end).
  Result Run(const std::vector<std::string>& arguments = {}, const During& during = nullptr) {
    m_settings.Write(Start() / "Kestrova.INI");
    m_modules.Write(Start() / "E2E.ini");
    if (m_writeOptions) m_options.Write(Game() / "Options.ini");
    std::vector<std::u16string> args;
    for (const std::string& a : arguments) args.push_back(Wide(a));
    std::vector<std::u16string> env = m_environment;
    env.push_back(Wide("KESTROVA_HOME=" + Home().string()));
    const std::u16string program = Wide(m_program);
    const std::u16string folder = Start().u16string();
    platformProcess* process = ProcStart(program.c_str(), args, folder.c_str(), env);
    Result result;
    if (!process) {
      ADD_FAILURE() << "the program did not start: " << m_program;
      return result;
    }
    if (during) during(process, *this);
    result.ended = ProcWait(process, 90000, &result.exitCode) != 0;
    ProcClose(process);
    m_log.clear();
    ReadLog();
    return result;
  }

  // The lines of debug.out (read after the run, or now with Reload).
  const std::vector<LogLine>& Log() const { return m_log; }
  bool HasLog() const { return std::filesystem::exists(Start() / "debug.out"); }
  void Reload() {
    m_log.clear();
    ReadLog();
  }

  // The texts of the recording modules' reports, "e2e: " taken off.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (const LogLine& line : m_log) {
      if (line.text.rfind(kRecordPrefix, 0) == 0) out.push_back(line.text.substr(sizeof(kRecordPrefix) - 1));
    }
    return out;
  }

  // Index of the first log line whose text equals text (-1 when none).
  int32_t Find(const std::string& text, int32_t from = 0) const {
    for (size_t i = static_cast<size_t>(from); i < m_log.size(); ++i) {
      if (m_log[i].text == text) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // Waits (reading the log again and again) until a line with this text is
  // written: true when it came within timeoutMs.
  bool WaitFor(const std::string& text, int32_t timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      Reload();
      if (Find(text) >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  void ReadLog() {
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

  std::string m_base;
  std::string m_program = KESTROVA_E2E_PROGRAM;
  std::filesystem::path m_root;
  IniText m_settings;
  IniText m_modules;
  IniText m_options;
  bool m_writeOptions = false;
  std::vector<std::u16string> m_environment;
  std::vector<LogLine> m_log;
};

// The records that begin with prefix (for instance "InitDLL" events are
// "<Module> InitDLL"), in order.
inline std::vector<std::string> Matching(const std::vector<std::string>& records,
                                         const std::function<bool(const std::string&)>& keep) {
  std::vector<std::string> out;
  for (const std::string& r : records) {
    if (keep(r)) out.push_back(r);
  }
  return out;
}

inline bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A record without the probe results that may end it (" {...}").
inline std::string Plain(const std::string& record) {
  const size_t brace = record.find(" {");
  return brace == std::string::npos ? record : record.substr(0, brace);
}

// The probe results of a record: "{A=1 B=0}", "" without any.
inline std::string Probes(const std::string& record) {
  const size_t brace = record.find(" {");
  return brace == std::string::npos ? std::string() : record.substr(brace + 1);
}

// "<Module> InitDLL" and "<Module> ExitDLL" records, in order, without
// probe results.
inline std::vector<std::string> LoadEvents(const std::vector<std::string>& records) {
  std::vector<std::string> out;
  for (const std::string& r : records) {
    const std::string plain = Plain(r);
    if (EndsWith(plain, " InitDLL") || EndsWith(plain, " ExitDLL")) out.push_back(plain);
  }
  return out;
}

}  // namespace e2e
