// The file manager's directory stack, directory test and cache folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_manager.h"
#include "platform/file_faults.h"
#include "platform/filesystem.h"
#include "tests/file_manager/fm_test_support.h"

namespace {

using fmtest::A;
using fmtest::CurrentDir;

// Runs one file manager inside a fresh temporary folder that is the current directory, and checks
// how it saves and restores directories, tests for them, and reads, writes and clears its cache
// folder. SetUp points g_pDebug at the recorder before Initialise, and TearDown unhooks it only
// after Shutdown, so reports made in between are captured. TakeTexts returns the lines since the
// last take, so each comparison covers everything from the previous one onwards. m_cwd is declared
// first and so destroyed last, after the file manager is gone.
class FileManagerFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pDebug = &m_debug;
    m_fm.Initialise();
  }
  void TearDown() override {
    m_fm.Shutdown();
    g_pDebug = nullptr;
  }
  std::string ReadWhole(const char16_t* name, int32_t mode) {
    const fmgFileHandle h = m_fm.OpenFile(name, mode);
    if (h == fmgNoFile) return "<none>";
    std::string out;
    char buffer[64];
    for (int32_t n; (n = m_fm.ReadFile(h, buffer, sizeof(buffer))) > 0;) out.append(buffer, static_cast<size_t>(n));
    m_fm.CloseFile(h);
    return out;
  }

  fmtest::TempCwd m_cwd;
  fmtest::RecordingDebug m_debug;
  fmgFileManagerClass m_fm;
};

TEST_F(FileManagerFolders, PushChangePopRestoresAndEmptyPopChangesNothing) {
  std::filesystem::create_directories("a/b");
  const std::u16string start = CurrentDir();
  ASSERT_EQ(m_fm.PushDirectory(), 1);
  ASSERT_EQ(m_fm.ChangeDirectory(u"a"), 1);
  ASSERT_EQ(m_fm.PushDirectory(), 1);
  ASSERT_EQ(m_fm.ChangeDirectory(u"b"), 1);
  // The stack now holds the start and then a, while the current directory is a\b, so the two pops
  // must give a first and the start second.
  EXPECT_EQ(CurrentDir(), m_cwd.Path(u"a\\b"));
  m_fm.PopDirectory();
  EXPECT_EQ(CurrentDir(), m_cwd.Path(u"a"));
  m_fm.PopDirectory();
  EXPECT_EQ(CurrentDir(), start);
  m_fm.PopDirectory();  // empty stack
  EXPECT_EQ(CurrentDir(), start);

  EXPECT_EQ(m_fm.ChangeDirectory(u""), 0);
  EXPECT_EQ(m_fm.ChangeDirectory(nullptr), 0);
  EXPECT_EQ(m_fm.ChangeDirectory(u"missing"), 0);
  EXPECT_EQ(CurrentDir(), start);
  // Nothing was taken earlier in this test, so this also shows that the pop on the empty stack
  // reported nothing.
  EXPECT_TRUE(m_debug.TakeTexts().empty());
}

TEST_F(FileManagerFolders, DirectoryExistsLeavesTheCurrentDirectory) {
  std::filesystem::create_directories("sub");
  fmtest::WriteFileBytes("file.txt", "x");
  const std::u16string start = CurrentDir();
  EXPECT_EQ(m_fm.DirectoryExists(u"sub"), 1);
  EXPECT_EQ(m_fm.DirectoryExists(m_cwd.Path(u"sub").c_str()), 1);
  EXPECT_EQ(m_fm.DirectoryExists(u"missing"), 0);
  // A name that exists but is a regular file does not count as a directory.
  EXPECT_EQ(m_fm.DirectoryExists(u"file.txt"), 0);
  EXPECT_EQ(m_fm.DirectoryExists(u""), 0);
  EXPECT_EQ(CurrentDir(), start);
}

TEST_F(FileManagerFolders, The16385thPushFailsAndTheFullStackStillAnswers) {
  std::filesystem::create_directories("sub");
  const std::u16string start = CurrentDir();
  // The same directory is pushed each time, so repeated entries must each take a slot of their
  // own.
  for (int32_t i = 0; i < 16384; ++i) ASSERT_EQ(m_fm.PushDirectory(), 1) << i;
  EXPECT_TRUE(m_debug.TakeTexts().empty());
  EXPECT_EQ(m_fm.PushDirectory(), 0);
  EXPECT_EQ(m_debug.TakeTexts(),
            std::vector<std::string>{"E:Error PushDirectory - unable to push directory " + A(start)});
  // With no room left, the directory test still answers and restores.
  ASSERT_EQ(m_fm.ChangeDirectory(u"sub"), 1);
  // Seen from sub, ".." is the start folder. The answer must come without a free stack slot,
  // because all 16384 are taken.
  EXPECT_EQ(m_fm.DirectoryExists(u".."), 1);
  EXPECT_EQ(m_fm.DirectoryExists(u"missing"), 0);
  EXPECT_EQ(CurrentDir(), m_cwd.Path(u"sub"));
  // Landing in the start rather than in sub shows that neither the refused push nor the directory
  // tests changed the top entry.
  m_fm.PopDirectory();  // the top entry is still the start
  EXPECT_EQ(CurrentDir(), start);
}

// A current directory beyond every path limit (POSIX has no bound on the
// depth): PushDirectory saves nothing and says so, and the operations that
// would go back to the saved directory stay where they are.
TEST_F(FileManagerFolders, AnUnreadableCurrentDirectoryIsNeverPushed) {
  if (!FsLeadingBackslashIsAbsolute()) GTEST_SKIP() << "Win32 keeps the current directory within its limit";
  namespace fs = std::filesystem;
  fs::create_directories("cache");
  fmtest::WriteFileBytes("cache\\received.dat", "data");
  // The absolute path keeps the cache folder nameable from the deep folder, so a relative name
  // cannot be why ClearCache leaves it alone.
  m_fm.SetCacheDirectory(m_cwd.Path(u"cache").c_str());
  ASSERT_EQ(m_fm.PushDirectory(), 1);  // the start, below the deep folder

  const std::string level(200, 'd');
  int32_t depth = 0;
  // 25 levels of 200 characters plus separators come to about 5025 characters, far beyond the 260
  // buffer. Entering one level at a time keeps every name passed to the system short.
  for (; depth < 25; ++depth) {
    ASSERT_TRUE(fs::create_directory(level));
    fs::current_path(level);
  }
  fs::create_directory("sub");
  // The marker exists only in the deepest folder, so finding it by relative name proves that the
  // current directory has not moved.
  fmtest::WriteFileBytes("marker", "here");
  char16_t unreadable[260] = {u'x'};
  // Confirms the setup: if the directory could still be read, the checks below would not exercise
  // the failure.
  ASSERT_EQ(FsGetCurrentDir(unreadable, 260), 0);

  EXPECT_EQ(m_fm.PushDirectory(), 0);
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{
                                     "E:Error PushDirectory - unable to push directory (the current "
                                     "directory cannot be read)"});
  EXPECT_EQ(m_fm.DirectoryExists(u"sub"), 1);
  EXPECT_EQ(m_fm.DirectoryExists(u"missing"), 0);
  EXPECT_TRUE(fmtest::Exists("marker")) << "DirectoryExists moved";
  m_fm.ClearCache();
  EXPECT_TRUE(fmtest::Exists("marker")) << "ClearCache moved";
  EXPECT_TRUE(fs::exists(m_cwd.Native() / "cache" / "received.dat")) << "nothing is cleared from here";

  // The one saved entry is still the start.
  m_fm.PopDirectory();
  // A refused push that had left an entry behind would make this pop go somewhere else.
  EXPECT_EQ(CurrentDir(), m_cwd.Path());
  // Removed from the bottom up, each step with short paths.
  for (; depth > 0; --depth) {
    fs::current_path(m_cwd.Native());
    // With depth 25 this enters 24 levels and the innermost folder is removed; with depth 1 it
    // enters none and the outermost goes.
    for (int32_t i = 1; i < depth; ++i) fs::current_path(level);
    fs::remove_all(level);
  }
  fs::current_path(m_cwd.Native());
}

TEST_F(FileManagerFolders, CacheCopyComesFirstByFileNameOnly) {
  fmtest::WriteFileBytes("data\\menu.ini", "disk");
  fmtest::WriteFileBytes("cache\\menu.ini", "cached");
  m_fm.SetCacheDirectory(u"cache");
  EXPECT_EQ(ReadWhole(u"data\\menu.ini", fmgSearchAny), "disk");  // cache off
  m_fm.EnableCacheWrites(1);
  EXPECT_EQ(ReadWhole(u"data\\menu.ini", fmgSearchAny), "cached");
  // The folder other\dir does not exist, so only the file name can have led to the cached copy,
  // even in a disk search.
  EXPECT_EQ(ReadWhole(u"other\\dir\\menu.ini", fmgSearchDisk), "cached");
  // The size follows the cached copy too: "cached" has 6 bytes, "disk" only 4.
  EXPECT_EQ(m_fm.GetFileSize(u"data\\menu.ini", fmgSearchDisk), 6);
  // A search limited to catalogs does not look in the cache, and no catalog is open here.
  EXPECT_EQ(ReadWhole(u"data\\menu.ini", fmgSearchCatalogs), "<none>");
  m_fm.EnableCacheWrites(0);
  EXPECT_EQ(ReadWhole(u"data\\menu.ini", fmgSearchAny), "disk");
}

TEST_F(FileManagerFolders, SetCacheDirectoryCreatesOneLevel) {
  m_fm.SetCacheDirectory(u"net");
  EXPECT_TRUE(std::filesystem::is_directory("net"));
  m_fm.SetCacheDirectory(u"deep\\er");  // the parent is missing: nothing is made
  EXPECT_FALSE(fmtest::Exists("deep"));
  char16_t buffer[260];
  m_fm.GetCacheDirectory(buffer, 260);
  // The name is kept even though the folder could not be made.
  EXPECT_EQ(std::u16string(buffer), u"deep\\er");
  // Room for 4 characters gives three and the terminator.
  m_fm.GetCacheDirectory(buffer, 4);
  EXPECT_EQ(std::u16string(buffer), u"dee");
  m_fm.SetCacheDirectory(u"");
  m_fm.GetCacheDirectory(buffer, 260);
  EXPECT_EQ(std::u16string(buffer), u".\\");
  // Initialising again drops the name altogether, which differs from setting an empty one, stored
  // as ".\".
  m_fm.Initialise();
  m_fm.GetCacheDirectory(buffer, 260);
  EXPECT_EQ(std::u16string(buffer), u"");
}

TEST_F(FileManagerFolders, WriteCacheFileOnlyWhenOnAndGiven) {
  m_fm.SetCacheDirectory(u"cache");
  EXPECT_EQ(m_fm.WriteCacheFile(u"x.dat", "abc", 3), 0);  // cache off
  m_fm.EnableCacheWrites(1);
  EXPECT_EQ(m_fm.WriteCacheFile(u"x.dat", "abc", 0), 0);
  EXPECT_EQ(m_fm.WriteCacheFile(u"x.dat", nullptr, 3), 0);
  EXPECT_EQ(m_fm.WriteCacheFile(u"", "abc", 3), 0);
  EXPECT_FALSE(fmtest::Exists("cache\\x.dat"));
  EXPECT_TRUE(m_debug.TakeTexts().empty());

  EXPECT_EQ(m_fm.WriteCacheFile(u"some\\where\\x.dat", "abc", 3), 1);  // the directory is dropped
  EXPECT_EQ(fmtest::ReadFileBytes("cache\\x.dat"), "abc");
  EXPECT_EQ(m_fm.WriteCacheFile(u"x.dat", "z", 1), 1);  // truncated and rewritten
  EXPECT_EQ(fmtest::ReadFileBytes("cache\\x.dat"), "z");
  // A disk that fills during the write keeps the earlier copy whole.
  FileFaultsFailWritesAfter(2);
  EXPECT_EQ(m_fm.WriteCacheFile(u"x.dat", "abc", 3), 0);
  FileFaultsReset();
  EXPECT_EQ(fmtest::ReadFileBytes("cache\\x.dat"), "z");
  // No temporary or lock file of the failed save may remain beside the kept copy.
  EXPECT_EQ(fmtest::SaveLeftovers("cache"), std::vector<std::string>{});

  std::filesystem::remove_all("cache");
  // Only setting the cache directory creates it; a write does not bring a removed folder back.
  EXPECT_EQ(m_fm.WriteCacheFile(u"x.dat", "abc", 3), 0);
  // The single line also shows that the write cut short by the full disk reported nothing.
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:Unable to create cache file cache\\x.dat!"});
}

TEST_F(FileManagerFolders, ClearCacheDeletesOnlyItsRegularFiles) {
  fmtest::WriteFileBytes("cache\\a.dat", "a");
  fmtest::WriteFileBytes("cache\\b", "b");
  fmtest::WriteFileBytes("cache\\sub\\keep.dat", "k");
  fmtest::WriteFileBytes("player.ini", "p");
  const std::u16string start = CurrentDir();
  m_fm.SetCacheDirectory(u"cache");
  m_fm.ClearCache();
  EXPECT_FALSE(fmtest::Exists("cache\\a.dat"));
  EXPECT_FALSE(fmtest::Exists("cache\\b"));
  // Clearing does not descend: the subfolder and its file stay.
  EXPECT_TRUE(fmtest::Exists("cache\\sub\\keep.dat"));
  EXPECT_TRUE(fmtest::Exists("player.ini"));
  EXPECT_EQ(CurrentDir(), start);
}

// A cache directory that names no folder of its own never clears the
// current directory (where the player's files are).
TEST_F(FileManagerFolders, ClearCacheWithoutItsOwnFolderDeletesNothing) {
  fmtest::WriteFileBytes("player.ini", "p");
  const std::u16string start = CurrentDir();
  for (const char16_t* directory : {u"", u".\\", u".", u"missing"}) {
    SCOPED_TRACE(A(directory));
    m_fm.Initialise();
    m_fm.SetCacheDirectory(directory);
    // Removing the folder again leaves a cache name that cannot be entered, so a clear that
    // ignored this would run in the current directory.
    if (std::u16string(directory) == u"missing") std::filesystem::remove("missing");  // made by the set
    m_fm.ClearCache();
    EXPECT_TRUE(fmtest::Exists("player.ini"));
    EXPECT_EQ(CurrentDir(), start);
  }
  m_fm.Initialise();  // never set at all
  m_fm.ClearCache();
  EXPECT_TRUE(fmtest::Exists("player.ini"));
}

}  // namespace
