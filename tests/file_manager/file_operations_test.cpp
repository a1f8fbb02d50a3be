// CopyFileAny and the forwarders, with and without a file manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/catalog.h"
#include "files/crc32.h"
#include "files/file_manager.h"
#include "files/file_operations.h"
#include "platform/file_faults.h"
#include "tests/file_manager/fm_test_support.h"

namespace {

class FileOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pDebug = &m_debug;
    m_fm.Initialise();
    fmtest::WriteCatalog("pack.cat", {{"Default.bak", "member bytes"}, {"Both.txt", "member both"}});
    fmtest::WriteFileBytes("Both.txt", "disk both");
    ASSERT_EQ(m_fm.OpenCatalog(u"pack.cat"), 1);
    g_pFileManager = &m_fm;
  }
  void TearDown() override {
    // The global is cleared first, so nothing can reach the manager through it while it shuts
    // down.
    g_pFileManager = nullptr;
    m_fm.Shutdown();
    g_pDebug = nullptr;
  }

  fmtest::TempCwd m_cwd;
  fmtest::RecordingDebug m_debug;
  fmgFileManagerClass m_fm;
};

TEST_F(FileOperations, CopiesFromDiskOrExtractsFromACatalog) {
  EXPECT_EQ(CopyFileAny(u"copy.txt", u"Both.txt"), 1);  // the disk file wins
  EXPECT_EQ(fmtest::ReadFileBytes("copy.txt"), "disk both");
  EXPECT_EQ(CopyFileAny(u"copy.txt", u"Default.bak"), 1);  // replaces the earlier copy
  EXPECT_EQ(fmtest::ReadFileBytes("copy.txt"), "member bytes");

  // Extraction goes under the root directory, the disk copy to the path given.
  std::filesystem::create_directories("root");
  m_fm.SetRootDirectory(u"root");
  EXPECT_EQ(CopyFileAny(u"Controls.ini", u"Default.bak"), 1);
  EXPECT_EQ(fmtest::ReadFileBytes("root\\Controls.ini"), "member bytes");
  fmtest::WriteFileBytes("root\\src.txt", "rooted");
  // The source is looked for under the root, but the copy lands in the current directory, not
  // beside it.
  EXPECT_EQ(CopyFileAny(u"plain.txt", u"src.txt"), 1);
  EXPECT_EQ(fmtest::ReadFileBytes("plain.txt"), "rooted");

  // A cache copy is what the file manager opens, so it is what is copied.
  m_fm.SetRootDirectory(u"");
  fmtest::WriteFileBytes("cache\\Both.txt", "cached both");
  m_fm.SetCacheDirectory(u"cache");
  m_fm.EnableCacheWrites(1);
  // There is no data folder on disk; the cache is searched by file name alone and supplies the
  // copy.
  EXPECT_EQ(CopyFileAny(u"fromcache.txt", u"data\\Both.txt"), 1);
  EXPECT_EQ(fmtest::ReadFileBytes("fromcache.txt"), "cached both");
  EXPECT_TRUE(m_debug.TakeTexts().empty());
}

TEST_F(FileOperations, NothingIsCreatedWhenTheSourceIsNowhereOrTheCopyFails) {
  EXPECT_EQ(CopyFileAny(u"out.txt", u"missing.txt"), 0);
  EXPECT_EQ(CopyFileAny(u"out.txt", u""), 0);
  // An empty destination is refused like an empty source.
  EXPECT_EQ(CopyFileAny(u"", u"Both.txt"), 0);
  EXPECT_FALSE(fmtest::Exists("out.txt"));
  // A destination that cannot be written: false, and the source is untouched.
  EXPECT_EQ(CopyFileAny(u"no-folder\\out.txt", u"Both.txt"), 0);
  EXPECT_EQ(CopyFileAny(u"Both.txt", u"Both.txt"), 0);  // refused while open for reading
  EXPECT_EQ(fmtest::ReadFileBytes("Both.txt"), "disk both");
  // The failed copies, including the one onto itself, have closed the source again.
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
}

// A full disk at any step of a copy or an extraction: 0, an existing
// destination as it was, a new one not there at all, no temporary left.
TEST_F(FileOperations, AFullDiskLeavesNoPartOfACopy) {
  fmtest::WriteFileBytes("big.bin", std::string(200000, 'b'));
  fmtest::WriteCatalog("big.cat", {{"Member.bin", std::string(150000, 'm')}});
  ASSERT_EQ(m_fm.OpenCatalog(u"big.cat"), 1);
  struct Fault {
    const char* what;
    void (*arm)();
  };
  const Fault faults[] = {
      {"create", [] { FileFaultsFailNth(kFileCallCreate, 1); }},
      {"second write", [] { FileFaultsFailNth(kFileCallWrite, 2); }},
      {"short write", [] { FileFaultsFailWritesAfter(70000); }},
      {"rename", [] { FileFaultsFailNth(kFileCallRename, 1); }},
  };
  for (const char16_t* source : {u"big.bin", u"Member.bin"}) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(f.what) + (source[0] == u'b' ? " copying" : " extracting"));
      fmtest::WriteFileBytes("old.ini", "old text");
      for (const char16_t* destination : {u"old.ini", u"new.ini"}) {
        f.arm();
        EXPECT_EQ(CopyFileAny(destination, source), 0);
        FileFaultsReset();
      }
      EXPECT_EQ(fmtest::ReadFileBytes("old.ini"), "old text");
      EXPECT_FALSE(fmtest::Exists("new.ini"));
      EXPECT_EQ(fmtest::SaveLeftovers(), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
  EXPECT_EQ(CopyFileAny(u"new.ini", u"Member.bin"), 1);
  EXPECT_EQ(fmtest::ReadFileBytes("new.ini"), std::string(150000, 'm'));
}

// A member whose record places its data outside the file, inside the
// catalog's table, or gives it a negative size is not copied: 0, the reason
// (the catalog's own rule, as kestrova-cat verify gives it), and nothing
// written, so that a later start still finds the destination missing.
TEST_F(FileOperations, ADamagedMemberIsNotCopied) {
  fmtest::WriteCatalog("bad.cat", {{"Good.bak", "good bytes"},
                                   {"Negative.bak", "negative", std::nullopt, -1},
                                   {"Table.bak", "table", 0, 40},
                                   {"Past.bak", "past", std::nullopt, 100000},
                                   {"Before.bak", "before", -8, 4}});
  ASSERT_EQ(m_fm.OpenCatalog(u"bad.cat"), 1);
  fmgCatalogClass verified(u"bad.cat");
  ASSERT_EQ(verified.MemberCount(), 5);
  EXPECT_EQ(CopyFileAny(u"good.ini", u"Good.bak"), 1);
  EXPECT_EQ(fmtest::ReadFileBytes("good.ini"), "good bytes");
  fmtest::WriteFileBytes("old.ini", "old text");
  for (int32_t index = 1; index < 5; ++index) {
    const std::u16string member = fmtest::U(fmtest::A(verified.Member(index)->pszName));
    SCOPED_TRACE(fmtest::A(member));
    char16_t why[260];
    ASSERT_EQ(verified.MemberDamage(index, why, 260), 1);
    for (const char16_t* destination : {u"new.ini", u"old.ini"}) {
      EXPECT_EQ(CopyFileAny(destination, member.c_str()), 0);
      EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:Unable to copy " + fmtest::A(member) + " to " +
                                                              fmtest::A(destination) +
                                                              ", a damaged catalog member: bad.cat: " +
                                                              fmtest::A(why) + "!"});
    }
    EXPECT_FALSE(fmtest::Exists("new.ini"));
    EXPECT_EQ(fmtest::ReadFileBytes("old.ini"), "old text");
  }
  char16_t why[260];
  ASSERT_EQ(verified.MemberDamage(1, why, 260), 1);
  EXPECT_EQ(fmtest::A(why), "a negative size (-1)");
  // Nothing else was left in the folder: no temporary of a refused copy.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Both.txt", "bad.cat", "good.ini", "old.ini", "pack.cat"}));
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
}

// GetFileDamage tells a damaged member from every other open file.
TEST_F(FileOperations, OnlyADamagedMemberIsReportedDamaged) {
  fmtest::WriteCatalog("bad.cat", {{"Table.bak", "table", 0, 40}});
  ASSERT_EQ(m_fm.OpenCatalog(u"bad.cat"), 1);
  char16_t reason[260] = u"stale";
  const fmgFileHandle disk = m_fm.OpenFile(u"Both.txt", fmgSearchDisk);
  const fmgFileHandle member = m_fm.OpenFile(u"Default.bak", fmgSearchCatalogs);
  const fmgFileHandle damaged = m_fm.OpenFile(u"Table.bak", fmgSearchCatalogs);
  EXPECT_EQ(m_fm.GetFileDamage(disk, reason, 260), 0);
  EXPECT_EQ(fmtest::A(reason), "");
  EXPECT_EQ(m_fm.GetFileDamage(member, reason, 260), 0);
  EXPECT_EQ(m_fm.GetFileDamage(fmgNoFile, reason, 260), 0);
  EXPECT_EQ(m_fm.GetFileDamage(damaged, reason, 260), 1);
  EXPECT_EQ(fmtest::A(reason).find("bad.cat: lies in the catalog's table (which ends at byte "), 0u) << fmtest::A(reason);
  EXPECT_EQ(m_fm.GetFileDamage(damaged, reason, 8), 1);  // cut to the room given
  EXPECT_EQ(fmtest::A(reason), "bad.cat");
  EXPECT_EQ(m_fm.GetFileDamage(damaged, nullptr, 0), 1);
  for (const fmgFileHandle file : {disk, member, damaged}) m_fm.CloseFile(file);
}

TEST_F(FileOperations, ForwardersWithAFileManager) {
  std::filesystem::create_directories("sub");
  const std::u16string start = fmtest::CurrentDir();
  EXPECT_EQ(QueryFileExists(u"Both.txt", fmgSearchDisk), 1);
  EXPECT_EQ(QueryFileExists(u"Default.bak", fmgSearchDisk), 0);
  EXPECT_EQ(QueryFileExists(u"Default.bak", fmgSearchCatalogs), 1);
  EXPECT_EQ(QueryFileExists(u"", fmgSearchAny), 0);
  // "member bytes" has 12 characters, and the checksum below is taken over the same 12.
  EXPECT_EQ(QueryFileSize(u"Default.bak", fmgSearchAny), 12);
  EXPECT_EQ(QueryCheckSum(u"Default.bak", fmgSearchAny), Crc32("member bytes", 12));
  // With a manager, a missing file gives all bits set; without one, the next test expects 0
  // instead.
  EXPECT_EQ(QueryCheckSum(u"missing", fmgSearchAny), 0xFFFFFFFFu);
  EXPECT_EQ(QueryPushDirectory(), 1);
  EXPECT_EQ(SetCurrentDir(u"sub"), 1);
  EXPECT_EQ(fmtest::CurrentDir(), m_cwd.Path(u"sub"));
  EXPECT_EQ(SetCurrentDir(u""), 0);
  QueryPopDirectory();
  EXPECT_EQ(fmtest::CurrentDir(), start);
}

TEST_F(FileOperations, ForwardersWithoutAFileManager) {
  // Only the global is cleared. The manager itself keeps running, so TearDown can still shut it
  // down.
  g_pFileManager = nullptr;
  std::filesystem::create_directories("sub");
  const std::u16string start = fmtest::CurrentDir();
  EXPECT_EQ(CopyFileAny(u"copy.txt", u"Both.txt"), 0);
  EXPECT_FALSE(fmtest::Exists("copy.txt"));
  EXPECT_EQ(QueryFileExists(u"Both.txt", fmgSearchAny), 0);
  EXPECT_EQ(QueryFileSize(u"Both.txt", fmgSearchAny), 0);
  // Both.txt is on disk, yet existence, size and checksum all give 0, since these functions do not
  // look for themselves.
  EXPECT_EQ(QueryCheckSum(u"Both.txt", fmgSearchAny), 0u);
  EXPECT_EQ(QueryPushDirectory(), 0);
  EXPECT_EQ(SetCurrentDir(u"sub"), 1);  // changed directly
  EXPECT_EQ(fmtest::CurrentDir(), m_cwd.Path(u"sub"));
  EXPECT_EQ(SetCurrentDir(u"missing"), 0);
  EXPECT_EQ(SetCurrentDir(u""), 0);
  QueryPopDirectory();  // nothing
  EXPECT_EQ(fmtest::CurrentDir(), m_cwd.Path(u"sub"));
  // The pop did nothing, so the way back is by the full path noted at the start.
  EXPECT_EQ(SetCurrentDir(start.c_str()), 1);
}

}  // namespace
