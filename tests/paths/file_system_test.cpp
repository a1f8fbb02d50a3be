// Directory functions, counting and listing files and folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "tests/support/temp_folder.h"
#include "util/file_system.h"
#include "util/str_buffer.h"

namespace {

using Text = std::u16string;

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Walks the list with its own cursor, starting from Rewind, so the cursor has moved when this
// returns. The names are sorted because the order in which a folder is enumerated depends on the
// file system.
std::vector<Text> Strings(strBufferClass& list) {
  std::vector<Text> strings;
  for (list.Rewind(); list.HasMore(); list.Next()) strings.emplace_back(list.Current());
  std::sort(strings.begin(), strings.end());
  return strings;
}

Text CurrentDir() {
  char16_t out[4096];
  return GetCurrentDir(out, 4096) ? Text(out) : Text(u"<unreadable>");
}

// Two files and one folder (holding a file of its own), the current
// directory for the test's length.
class Listing : public testing::Test {
 protected:
  // The old current directory is saved first and the change comes last, so the tests can use bare
  // names such as "Short.jpeg" against the temp folder.
  void SetUp() override {
    m_saved = std::filesystem::current_path();
    WriteWhole(temp.Native() / "Short.jpeg", "12345");
    WriteWhole(temp.Native() / "long.backup", "x");
    std::filesystem::create_directory(temp.Native() / "Sub");
    WriteWhole(temp.Native() / "Sub" / "inner.txt", "x");
    std::filesystem::current_path(temp.Native());
  }
  // Runs before the member temp is destroyed, so the process has already left the folder by then.
  // Windows refuses to remove a directory that is some process's current one.
  void TearDown() override { std::filesystem::current_path(m_saved); }
  TempFolder temp;

 private:
  std::filesystem::path m_saved;
};

}  // namespace

TEST_F(Listing, CountsAndListsFilesAndFolders) {
  EXPECT_EQ(CountFiles(u"*.*"), 2);
  EXPECT_EQ(CountFiles(u"*.JPEG"), 1);
  // Finds just inner.txt, and the first count above does not include that file: a count stays in
  // the pattern's own folder and does not descend.
  EXPECT_EQ(CountFiles((temp.Path(u"SUB") + u"\\*.*").c_str()), 1);
  EXPECT_EQ(CountFiles(u"*.none"), 0);
  EXPECT_EQ(CountFiles(u""), 0);
  EXPECT_EQ(CountSubdirs(), 1);

  strBufferClass list;
  ASSERT_EQ(list.Allocate(100), 1);
  EXPECT_EQ(ListFiles(list, u"*.*", 0), 2);
  EXPECT_EQ(Strings(list), (std::vector<Text>{u"Short.jpeg", u"long.backup"}));
  list.Reset();
  // Stripped by the extension rule: ".backup" is no extension.
  EXPECT_EQ(ListFiles(list, u"*.*", 1), 2);
  EXPECT_EQ(Strings(list), (std::vector<Text>{u"Short", u"long.backup"}));
  list.Reset();
  EXPECT_EQ(ListSubdirs(list), 1);
  EXPECT_EQ(Strings(list), std::vector<Text>{u"Sub"});
}

TEST_F(Listing, NamesThatDoNotFitAreSkipped) {
  strBufferClass list;
  ASSERT_EQ(list.Allocate(6), 1);  // "Short" and its terminator, nothing more
  // "Short" needs 5 + 1 = 6 characters and "long.backup" 11 + 1 = 12. The result is 1 in either
  // enumeration order, because a name that is skipped takes no room from a later one that fits.
  EXPECT_EQ(ListFiles(list, u"*.*", 1), 1);
  EXPECT_EQ(Strings(list), std::vector<Text>{u"Short"});
  strBufferClass none;
  // Even the shortest name here, "Sub", needs 4 characters with its terminator, so both listings
  // return 0 and leave no partial name behind.
  ASSERT_EQ(none.Allocate(2), 1);
  EXPECT_EQ(ListFiles(none, u"*.*", 0), 0);
  EXPECT_EQ(ListSubdirs(none), 0);
  EXPECT_EQ(none.UsedChars(), 0);
}

TEST_F(Listing, DirExistsLeavesTheCurrentDirectory) {
  const Text before = CurrentDir();
  struct Case {
    Text path;
    int32_t exists;
  };
  // The fourth path goes down into Sub and back up, so it names the current directory itself.
  // "Short.jpeg" exists but is a file, which must not count as a directory.
  const Case cases[] = {
      {temp.Path(), 1}, {temp.Path(u"sub"), 1}, {u"SUB", 1}, {u".\\Sub\\..", 1},
      {u"Short.jpeg", 0}, {u"Missing", 0}, {u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(DirExists(c.path.c_str()), c.exists);
    EXPECT_EQ(CurrentDir(), before);
  }
  EXPECT_EQ(DirExists(nullptr), 0);
}

TEST_F(Listing, CurrentDirectory) {
  char16_t out[4096];
  ASSERT_EQ(GetCurrentDir(out, 4096), 1);
  const Text whole(out);
  char16_t fits[4096];
  // The size argument counts the terminator, so the path length plus one is the smallest buffer
  // that succeeds.
  EXPECT_EQ(GetCurrentDir(fits, static_cast<int32_t>(whole.size()) + 1), 1);
  EXPECT_EQ(Text(fits), whole);
  // One short: nothing rather than a cut path that names another folder.
  EXPECT_EQ(GetCurrentDir(fits, static_cast<int32_t>(whole.size())), 0);
  EXPECT_EQ(Text(fits), u"");
  EXPECT_EQ(GetCurrentDir(nullptr, 10), 0);
}

// The steps build on each other: New receives the moved file, and long.backup must survive the
// refused move to be deleted later. At the end just the folders Sub and New remain at the top
// level, so the file count is 0.
TEST_F(Listing, CreateDeleteMove) {
  EXPECT_EQ(CreateDir(u"New"), 1);
  EXPECT_EQ(CreateDir(u"New"), 0);
  EXPECT_EQ(CreateDir(u"Deep\\Deeper"), 0);
  EXPECT_EQ(CreateDir(u""), 0);
  EXPECT_EQ(DirExists(u"new"), 1);
  // The new path comes first.
  EXPECT_EQ(MoveFileTo(u"New\\moved.jpeg", u"short.JPEG"), 1);
  EXPECT_TRUE(std::filesystem::exists(temp.Native() / "New" / "moved.jpeg"));
  EXPECT_FALSE(std::filesystem::exists(temp.Native() / "Short.jpeg"));
  EXPECT_EQ(MoveFileTo(u"New\\moved.jpeg", u"long.backup"), 0);  // never replaces
  EXPECT_TRUE(std::filesystem::exists(temp.Native() / "long.backup"));
  EXPECT_EQ(DeleteFileAt(u"LONG.backup"), 1);
  EXPECT_EQ(DeleteFileAt(u"long.backup"), 0);
  EXPECT_EQ(DeleteFileAt(u"Sub"), 0);
  EXPECT_EQ(CountFiles(u"*.*"), 0);
}
