// Paths name files without regard to ASCII case on both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path_resolve.h"
#include "tests/support/temp_folder.h"

namespace {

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
}
