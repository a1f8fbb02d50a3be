// The build record: "BuildVersion.ini" in the common game folder, read and
// written through the real "VER" holder of a started core, compared byte for
// byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/memory_manager.h"
#include "glue/attach.h"
#include "interfaces/ver_version.h"
#include "platform/file_faults.h"
#include "platform/program_file.h"
#include "shell/build_record.h"
#include "tests/startup_configuration/sandbox.h"
#include "util/wide_string.h"

namespace kvstart {
namespace {

// One row: what the start folder and the record hold before, who runs, and
// what the record, the result and the counts are afterwards. In the texts,
// "{F}" stands for the user folder's section name, "{G}" for a second
// folder's, "{D}" for the build-date text and "{d}" for it in lower case.
struct Row {
  const char* name;
  const char16_t* program;
  bool productFile;
  bool secondFolder;           // the run uses the second folder {G}
  bool emptyUserFolder;        // the run has no user folder: section "Version"
  const char16_t* before;      // null: no file
  const char16_t* after;
  int32_t changed;
  int32_t catalogs;
  int32_t missionCatalogs;
};

const Row kRows[] = {
    {"FirstStartOfTheProduct", u"Kestrova", true, false, false, nullptr,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n", 1, 4, 1},
    {"SecondStartSameBuild", u"Kestrova", true, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n", 0, 4, 1},
    {"NewBuild", u"Kestrova", true, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate=Jan 01 1999\r\nKestrova=TRUE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n", 1, 4, 1},
    {"SameBuildAnotherModFolder", u"Kestrova", true, true, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n"
     u"[{G}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n",
     1, 4, 1},
    {"TotalConversionLeavesTheRecordAlone", u"Kestrova", true, false, false,
     u"[{F}]\r\nTotalConversion=TRUE\r\nBuildDate=Jan 01 1999\r\nKestrova=FALSE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=TRUE\r\nBuildDate=Jan 01 1999\r\nKestrova=FALSE\r\n\r\n", 0, 0, 0},
    {"ProductFileMissing", u"Kestrova", false, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=FALSE\r\n\r\n", 1, 0, 0},
    {"ProductFileStillMissing", u"Kestrova", false, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=FALSE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=FALSE\r\n\r\n", 0, 0, 0},
    {"ProductNameComparedWithoutCase", u"KESTROVA", true, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=FALSE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n", 1, 4, 1},
    {"OtherProgramFirstStart", u"Sandpit", false, false, false, nullptr,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n", 1, 4, 1},
    {"OtherProgramNeverChangesTheKey", u"Sandpit", true, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=FALSE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=FALSE\r\n\r\n", 0, 4, 1},
    {"OtherProgramNewBuild", u"Sandpit", false, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate=Jan 01 1999\r\nKestrova=FALSE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=FALSE\r\n\r\n", 1, 4, 1},
    {"BuildDateComparedWithoutCase", u"Kestrova", true, false, false,
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={d}\r\nKestrova=TRUE\r\n\r\n",
     u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate={d}\r\nKestrova=TRUE\r\n\r\n", 0, 4, 1},
    {"EmptyUserFolderUsesVersion", u"Kestrova", true, false, true, nullptr,
     u"[Version]\r\nTotalConversion=FALSE\r\nBuildDate={D}\r\nKestrova=TRUE\r\n\r\n", 1, 4, 1},
    {"MissingKeysOfAnOldRecordAreAdded", u"Kestrova", true, false, false,
     u"[{F}]\r\nBuildDate={D}\r\n\r\n",
     u"[{F}]\r\nBuildDate={D}\r\nTotalConversion=FALSE\r\nKestrova=TRUE\r\n\r\n", 1, 4, 1},
};

std::u16string Replace(std::u16string text, const std::u16string& from, const std::u16string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::u16string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

class BuildRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    core = std::make_unique<StartSandbox>(temp.Native("start"), temp.Native("home"));
    ASSERT_TRUE(core->Started());
    ASSERT_NE(GetBuildDateText(), nullptr);
    date = GetBuildDateText();
    std::filesystem::create_directories(temp.Native("common"));
    config = std::make_unique<StartupConfiguration>();
    CopyString(config->folders.szStartDirectory, temp.Path(u"start").c_str(), 260);
    CopyString(config->folders.szCommonGameFolder, temp.Path(u"common").c_str(), 260);
  }
  void TearDown() override { core.reset(); }

  std::u16string Fill(const char16_t* text) const {
    std::u16string lower = date;
    for (char16_t& c : lower) c = FoldAsciiCase(c);
    std::u16string out = Replace(text, u"{F}", temp.Path(u"Mods\\First"));
    out = Replace(out, u"{G}", temp.Path(u"Mods\\Second"));
    out = Replace(out, u"{d}", lower);
    return Replace(out, u"{D}", date);
  }
  std::filesystem::path RecordFile() const { return temp.Native("common") / "BuildVersion.ini"; }
  // The holder behind "VER" (a static object: the pointer stays valid).
  static verIVersionClass* Versions() {
    void* versions = nullptr;
    g_pInterfaceManager->GetInterface(u"VER", &versions);
    verIVersionClass* holder = static_cast<verIVersionClass*>(versions);
    g_pInterfaceManager->ReleaseInterface(u"VER", &versions);
    return holder;
  }

  TempFolder temp{"build"};
  std::unique_ptr<StartSandbox> core;
  std::unique_ptr<StartupConfiguration> config;
  std::u16string date;
};

class BuildRecordRows : public BuildRecord, public ::testing::WithParamInterface<Row> {};

TEST_P(BuildRecordRows, UpdatesTheRecordOfTheUserFolder) {
  const Row& row = GetParam();
  ASSERT_NE(date.find_first_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::u16string::npos)
      << "the case rows need a build date with letters";
  CopyString(config->folders.szProgramName, row.program, 260);
  if (!row.emptyUserFolder) {
    const std::u16string folder = temp.Path(row.secondFolder ? u"Mods\\Second" : u"Mods\\First");
    CopyString(config->folders.szUserFolder, folder.c_str(), 260);
  }
  if (row.productFile) {
    std::u16string name = u"Kestrova";
    if (*ProgramFileExtension() != 0) name += std::u16string(u".") + ProgramFileExtension();
    WriteBytes(temp.Native("start") / Native(name), Ansi("program"));
  }
  if (row.before != nullptr) WriteBytes(RecordFile(), Utf16(Fill(row.before)));
  Versions()->SetBuildChanged(7);

  RecordBuildVersion(*config);

  EXPECT_EQ(Narrow(ReadIni(RecordFile())), Narrow(Fill(row.after)));
  EXPECT_EQ(ReadBytes(RecordFile()), Utf16(Fill(row.after)));
  EXPECT_EQ(Versions()->IsBuildChanged(), row.changed);
  EXPECT_EQ(config->counts.nCatalogCount, row.catalogs);
  EXPECT_EQ(config->counts.nMissionCatalogCount, row.missionCatalogs);
  // The record was given back: a second borrower would read the file anew.
  EXPECT_EQ(UseCount(u"VER"), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, BuildRecordRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A product file named with another extension (or none, where programs have
// one) is not the product's program file.
TEST_F(BuildRecord, OnlyThePlatformsProgramFileCounts) {
  CopyString(config->folders.szProgramName, u"Kestrova", 260);
  CopyString(config->folders.szUserFolder, temp.Path(u"Mods\\First").c_str(), 260);
  WriteBytes(temp.Native("start/Kestrova.bin"), Ansi("not the program"));
  if (*ProgramFileExtension() != 0) WriteBytes(temp.Native("start/Kestrova"), Ansi("no extension"));
  RecordBuildVersion(*config);
  EXPECT_EQ(config->counts.nCatalogCount, 0);
  EXPECT_NE(Narrow(ReadIni(RecordFile())).find("Kestrova=FALSE"), std::string::npos);
}

// No document (no memory for it): nothing is recorded, the counts stay 0 and
// the flag keeps its value.
TEST_F(BuildRecord, WithoutADocumentNothingIsRecorded) {
  CopyString(config->folders.szProgramName, u"Sandpit", 260);
  CopyString(config->folders.szUserFolder, temp.Path(u"Mods\\First").c_str(), 260);
  config->counts.nCatalogCount = 9;
  Versions()->SetBuildChanged(7);
  memFailAllocationForTesting(1);
  RecordBuildVersion(*config);
  memFailAllocationForTesting(0);
  EXPECT_FALSE(std::filesystem::exists(RecordFile()));
  EXPECT_EQ(Versions()->IsBuildChanged(), 7);
  EXPECT_EQ(config->counts.nCatalogCount, 0);
  EXPECT_EQ(config->counts.nMissionCatalogCount, 0);
  EXPECT_EQ(UseCount(u"VER"), 0);
}

// A record that cannot be written (its folder is missing) still decides the
// counts from the empty document.
TEST_F(BuildRecord, AnUnwritableRecordStillDecidesTheCounts) {
  CopyString(config->folders.szProgramName, u"Sandpit", 260);
  CopyString(config->folders.szCommonGameFolder, temp.Path(u"missing").c_str(), 260);
  RecordBuildVersion(*config);
  EXPECT_FALSE(std::filesystem::exists(temp.Native("missing")));
  EXPECT_EQ(config->counts.nCatalogCount, 4);
  EXPECT_EQ(Versions()->IsBuildChanged(), 1);
}

// A disk that is full when the record is written: the old record stays as
// it was and the failure is reported.
TEST_F(BuildRecord, AFullDiskKeepsTheOldRecordAndSaysSo) {
  CopyString(config->folders.szProgramName, u"Sandpit", 260);
  CopyString(config->folders.szUserFolder, temp.Path(u"Mods\\First").c_str(), 260);
  const Bytes old = Utf16(Fill(u"[{F}]\r\nTotalConversion=FALSE\r\nBuildDate=Jan 01 1999\r\nKestrova=FALSE\r\n\r\n"));
  WriteBytes(RecordFile(), old);
  GetDebugObject().SetOutputLevel(4);
  for (void (*arm)() : {+[] { FileFaultsFailNth(kFileCallCreate, 1); }, +[] { FileFaultsFailWritesAfter(10); },
                        +[] { FileFaultsFailNth(kFileCallRename, 1); }}) {
    arm();
    RecordBuildVersion(*config);
    FileFaultsReset();
    EXPECT_EQ(ReadBytes(RecordFile()), old);
    EXPECT_EQ(Versions()->IsBuildChanged(), 1);  // still a new build for this run
  }
  // Nothing but the record itself: no temporary file, no save lock.
  for (const auto& entry : std::filesystem::directory_iterator(temp.Native("common"))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("BuildVersion.ini", 0) == 0) EXPECT_EQ(name, "BuildVersion.ini");
  }
  char16_t log[260];
  GetDebugObject().GetLogFileName(log, 260);
  const std::string text = Narrow(std::u16string(log));
  std::ifstream in(Native(log), std::ios::binary);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string report = "Unable to save " + Narrow(temp.Path(u"common\\BuildVersion.ini")) + "!";
  size_t count = 0;
  for (size_t at = 0; (at = lines.find(report, at)) != std::string::npos; at += report.size()) ++count;
  EXPECT_EQ(count, 3u) << text;
}

TEST(BuildRecordDocument, ANullDocumentChangesNothing) {
  CatalogCounts counts;
  EXPECT_EQ(UpdateBuildVersion(nullptr, u"Sandpit", u"x", u"y", counts), 0);
  EXPECT_EQ(counts.nCatalogCount, 0);
}

}  // namespace
}  // namespace kvstart
