// Paths name files without regard to ASCII case on both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/path_resolve.h"
#include "platform/safe_files.h"
#include "tests/support/temp_folder.h"

namespace {

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string ReadVia(const std::u16string& path) {
  const int32_t fd = FileOpen(path.c_str(), kOpenRead);
  if (fd < 0) return "<absent>";
  char buffer[64];
  const int32_t got = FileRead(fd, buffer, sizeof(buffer));
  FileClose(fd);
  return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
}

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A folder whose last change lies well in the past (more than a clock tick
// of the file system's time stamps).
void LetTheFolderSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Names in folder, as the file system spells them.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Resolve : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temp.Native() / "Data" / "Sub");
    std::filesystem::create_directories(temp.Native() / "Data" / "Other");
    WriteWhole(temp.Native() / "Data" / "Sub" / "Options.INI", "opt");
  }
  TempFolder temp;
};

}  // namespace

TEST_F(Resolve, AnyCaseNamesOneFile) {
  const char16_t* spellings[] = {
      u"Data\\Sub\\Options.INI", u"data\\sub\\options.ini", u"DATA\\SUB\\OPTIONS.ini",
      u"dAtA\\Sub\\OPTIONS.INI", u"Data\\.\\sub\\..\\Sub\\options.Ini",
  };
  for (const char16_t* spelling : spellings) {
    SCOPED_TRACE(testing::Message() << std::string(spelling, spelling + std::char_traits<char16_t>::length(spelling)));
    EXPECT_EQ(ReadVia(temp.Path(spelling)), "opt");
  }
  const char16_t* others[] = {u"Data\\Sub\\Options.INIX", u"Dat\\Sub\\Options.INI", u"Data\\Sub", u"Data\\Sub\\Options.INI\\x"};
  for (const char16_t* other : others) {
    EXPECT_EQ(ReadVia(temp.Path(other)), "<absent>");
  }
}

TEST_F(Resolve, RelativePathsFromTheCurrentFolder) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(temp.Native() / "Data");
  EXPECT_EQ(ReadVia(u"SUB\\options.ini"), "opt");
  EXPECT_EQ(ReadVia(u".\\sub\\OPTIONS.INI"), "opt");
  EXPECT_EQ(ReadVia(u"..\\data\\Sub\\Options.INI"), "opt");
  std::filesystem::current_path(saved);
}

TEST_F(Resolve, CreatesUnderTheResolvedFolderWithTheRequestedName) {
  int32_t fd = FileOpen(temp.Path(u"DATA\\sub\\New.txt").c_str(), kOpenCreate);
  ASSERT_GE(fd, 0);
  FileClose(fd);
  EXPECT_EQ(Names(temp.Native()), std::vector<std::string>{"Data"});
  EXPECT_EQ(Names(temp.Native() / "Data" / "Sub"), (std::vector<std::string>{"New.txt", "Options.INI"}));

  // Creating another spelling of an existing file rewrites that file.
  fd = FileOpen(temp.Path(u"data\\SUB\\OPTIONS.ini").c_str(), kOpenCreate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileWrite(fd, "new", 3), 3);
  FileClose(fd);
  EXPECT_EQ(Names(temp.Native() / "Data" / "Sub"), (std::vector<std::string>{"New.txt", "Options.INI"}));
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Sub\\Options.INI")), "new");

  // A missing folder is not made up.
  EXPECT_EQ(FileOpen(temp.Path(u"Data\\Missing\\x.txt").c_str(), kOpenCreate), -1);
}

TEST_F(Resolve, ExactPathReadsNoFolder) {
  const std::u16string exact = temp.Path(u"Data\\Sub\\Options.INI");
  const std::u16string other = temp.Path(u"data\\sub\\options.ini");
  const int32_t before = PathResolveScanCount();
  EXPECT_EQ(ReadVia(exact), "opt");
  EXPECT_EQ(PathResolveScanCount(), before);
  EXPECT_EQ(ReadVia(other), "opt");
  // Where the file system ignores case nothing is ever scanned.
  EXPECT_EQ(PathResolveScanCount() > before, PathResolveIsActive() == 1);
}

// Only a case-sensitive file system can hold two names that differ in case.
TEST_F(Resolve, ExactSpellingWinsOverAnotherCase) {
  if (!PathResolveIsActive()) GTEST_SKIP() << "the file system ignores case";
  WriteWhole(temp.Native() / "Data" / "Sub" / "OPTIONS.INI", "upper");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Sub\\Options.INI")), "opt");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Sub\\OPTIONS.INI")), "upper");
  const std::string either = ReadVia(temp.Path(u"data\\sub\\options.ini"));
  EXPECT_TRUE(either == "opt" || either == "upper") << either;

  // Two folders whose names differ in case, taken through a remembered
  // listing of their parent: each keeps its own spelling, whichever the
  // folder delivers first.
  std::filesystem::create_directories(temp.Native() / "Data" / "Twin");
  std::filesystem::create_directories(temp.Native() / "Data" / "TWIN");
  WriteWhole(temp.Native() / "Data" / "Twin" / "a.txt", "lower");
  WriteWhole(temp.Native() / "Data" / "TWIN" / "b.txt", "upper");
  LetTheFolderSettle();
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\nothing.txt")), "<absent>");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Twin\\A.TXT")), "lower");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\TWIN\\B.TXT")), "upper");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Twin\\B.TXT")), "<absent>");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\TWIN\\A.TXT")), "<absent>");
}

// A name missing from a folder that was just read costs no second read, and
// files created in it by this process need no read either; a file put there
// by another program is found by the next open.
TEST_F(Resolve, AFolderReadOnceAnswersTheNextMissesAndSeesFilesDroppedIn) {
  LetTheFolderSettle();
  const int32_t before = PathResolveScanCount();
  EXPECT_EQ(ReadVia(temp.Path(u"data\\sub\\missing.ini")), "<absent>");
  const int32_t first = PathResolveScanCount();
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Sub\\Missing2.ini")), "<absent>");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Sub\\options.ini")), "opt");
  EXPECT_EQ(PathResolveScanCount(), first);
  EXPECT_EQ(first > before, PathResolveIsActive() == 1);

  // Dropped in by another program (not through the platform layer).
  WriteWhole(temp.Native() / "Data" / "Sub" / "Dropped.TXT", "new");
  EXPECT_EQ(ReadVia(temp.Path(u"data\\sub\\dropped.txt")), "new");
  // A second one in the very tick the folder was read again may hide behind
  // an unchanged time stamp: it is found once the clock has moved on.
  WriteWhole(temp.Native() / "Data" / "Sub" / "Second.TXT", "two");
  LetTheFolderSettle();
  EXPECT_EQ(ReadVia(temp.Path(u"data\\sub\\SECOND.txt")), "two");
  // Removed by another program: no longer found, in any case.
  std::filesystem::remove(temp.Native() / "Data" / "Sub" / "Dropped.TXT");
  EXPECT_EQ(ReadVia(temp.Path(u"DATA\\SUB\\DROPPED.TXT")), "<absent>");
}

// Creating many files in one folder under names that are new reads the
// folder now and then (at most once a clock tick), never once a file; each
// is created under its requested name and found again in any case.
TEST_F(Resolve, CreatingManyFilesInOneFolderReadsItRarely) {
  std::filesystem::create_directories(temp.Native() / "Many");
  const int32_t before = PathResolveScanCount();
  const auto start = std::chrono::steady_clock::now();
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) {
    const std::u16string name = u"many\\File" + std::u16string(1, u'A' + i % 26) + U16(std::to_string(i)) + u".dat";
    const int32_t fd = FileCreateNew(temp.Path(name).c_str());
    ASSERT_GE(fd, 0) << i;
    ASSERT_EQ(FileWrite(fd, "x", 1), 1);
    ASSERT_EQ(FileClose(fd), 1);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const int32_t reads = PathResolveScanCount() - before;
  EXPECT_LE(reads, 2 + elapsed.count()) << "after " << elapsed.count() << " ms";
  EXPECT_EQ(Names(temp.Native() / "Many").size(), static_cast<size_t>(kFiles));
  EXPECT_TRUE(std::filesystem::exists(temp.Native() / "Many" / "FileA0.dat"));
  EXPECT_EQ(ReadVia(temp.Path(u"MANY\\FILEZ25.DAT")), "x");
  // A second create of a name that exists in another case is refused: the
  // remembered listing knows it.
  EXPECT_LT(FileCreateNew(temp.Path(u"Many\\filea0.DAT").c_str()), 0);
}

// Relative opens that keep missing in their first component (as the opens
// that look on disk before the catalogs do) still see a folder that another
// program puts in the current folder, and a later hit is found as before.
TEST_F(Resolve, RelativeMissesInARowSeeAFolderPutInTheCurrentOne) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(temp.Native() / "Data");
  LetTheFolderSettle();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadVia(u"later\\File" + U16(std::to_string(i)) + u".dat"), "<absent>");
  std::filesystem::create_directories(temp.Native() / "Data" / "LATER");
  WriteWhole(temp.Native() / "Data" / "LATER" / "FILE3.DAT", "late");
  EXPECT_EQ(ReadVia(u"later\\file3.dat"), "late");
  EXPECT_EQ(ReadVia(u"later\\file4.dat"), "<absent>");
  EXPECT_EQ(ReadVia(u"sub\\OPTIONS.ini"), "opt");
  std::filesystem::current_path(saved);
}

// Misses in a row deeper in a tree (the first component exists) are
// answered from the folder where they end; they still see what another
// program adds or removes there, paths in another spelling, and the same
// relative path from another current folder.
TEST_F(Resolve, DeepMissesInARowSeeChangesAndOtherFolders) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(temp.Native());
  LetTheFolderSettle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadVia(u"Data\\Sub\\Later\\File" + U16(std::to_string(i)) + u".dat"), "<absent>");
  std::filesystem::create_directories(temp.Native() / "Data" / "Sub" / "LATER");
  WriteWhole(temp.Native() / "Data" / "Sub" / "LATER" / "FILE1.DAT", "one");
  EXPECT_EQ(ReadVia(u"Data\\Sub\\Later\\file1.dat"), "one");
  EXPECT_EQ(ReadVia(u"Data\\Sub\\Later\\file2.dat"), "<absent>");
  EXPECT_EQ(ReadVia(u"data\\SUB\\later\\FILE1.dat"), "one");

  // Misses in Data\Other, then the same relative path from a folder that has it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadVia(u"Data\\Other\\Gone\\x.dat"), "<absent>");
  std::filesystem::create_directories(temp.Native() / "Elsewhere" / "Data" / "Other" / "Gone");
  WriteWhole(temp.Native() / "Elsewhere" / "Data" / "Other" / "Gone" / "x.dat", "there");
  std::filesystem::current_path(temp.Native() / "Elsewhere");
  EXPECT_EQ(ReadVia(u"Data\\Other\\Gone\\x.dat"), "there");
  EXPECT_EQ(ReadVia(u"DATA\\other\\gone\\X.DAT"), "there");
  std::filesystem::current_path(temp.Native());

  // Removed by another program while misses come in a row: gone at once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadVia(u"Data\\Sub\\Later\\Missing.dat"), "<absent>");
  std::filesystem::remove_all(temp.Native() / "Data" / "Sub" / "LATER");
  EXPECT_EQ(ReadVia(u"Data\\Sub\\Later\\file1.dat"), "<absent>");
  // Absolute paths through the same folders, and a hit after the misses.
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Sub\\Later\\file1.dat")), "<absent>");
  EXPECT_EQ(ReadVia(temp.Path(u"Data\\Sub\\options.ini")), "opt");
  EXPECT_EQ(ReadVia(u"Data\\Sub\\Options.INI"), "opt");
  std::filesystem::current_path(saved);
}
