#pragma once
// The staged program in a sandbox (tests/support/program_sandbox.h) with the
// recording modules (modules/e2e) as its modules: E2E.ini in the start
// folder tells them what to answer, and their reports ("e2e: ...") are read
// from the debug log.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/catalog_builder.h"
#include "tests/support/program_sandbox.h"

namespace e2e {

using sandbox::Internal;
using sandbox::LogLine;
using sandbox::Wide;

inline constexpr char kRecordPrefix[] = "e2e: ";

// A catalog at path holding one small member for each name.
inline void MakeCatalog(const std::filesystem::path& path, const std::vector<std::string>& members) {
  std::filesystem::create_directories(path.parent_path());
  fmgCatalogBuilderClass builder;
  for (const std::string& member : members) {
    const std::filesystem::path source = path.parent_path() / member;
    std::ofstream(source, std::ios::binary) << member;
    builder.AddSourceFile(Wide(Internal(source)).c_str());
  }
  ASSERT_EQ(builder.SaveCatalog(Wide(Internal(path)).c_str()), 1) << path;
  for (const std::string& member : members) std::filesystem::remove(path.parent_path() / member);
}

// The catalogs the shell opens under their default names (relative to the
// start folder): a run without any of them fails.
inline const std::vector<std::string>& DefaultCatalogs() {
  static const std::vector<std::string> names = {
      "Objects/ObjectData.cat", "Flight/MissionData.cat", "Flight/MissionText.cat", "Menu/MenuData.cat",
      "Menu/MenuText.cat",      "Flight/FlightData.cat",  "Flight/FlightText.cat"};
  return names;
}

class E2ESandbox : public sandbox::ProgramSandbox {
 public:
  E2ESandbox() : ProgramSandbox("KestrovaE2E") {
    Program(std::filesystem::path(Wide(KESTROVA_E2E_PROGRAM)));
    Setting("Directory", "SystemDirectory", Internal(std::filesystem::path(KESTROVA_E2E_MODULES_DIR)));
    // The default catalogs, each with one member named after it.
    for (const std::string& name : DefaultCatalogs()) {
      const std::filesystem::path file = Start() / name;
      MakeCatalog(file, {file.stem().string() + ".txt"});
    }
  }

  // A key of E2E.ini, what the recording modules answer.
  void Module(const std::string& s, const std::string& k, const std::string& v) { m_modules.Set(s, k, v); }

  Result Run(const std::vector<std::string>& arguments = {}, const During& during = nullptr) {
    m_modules.Write(Start() / "E2E.ini");
    return ProgramSandbox::Run(arguments, during);
  }

  // The texts of the recording modules' reports, "e2e: " taken off.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (const LogLine& line : Log()) {
      if (line.text.rfind(kRecordPrefix, 0) == 0) out.push_back(line.text.substr(sizeof(kRecordPrefix) - 1));
    }
    return out;
  }

 private:
  sandbox::IniText m_modules;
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
