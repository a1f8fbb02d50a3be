// The file manager over catalogs: precedence, member handles, member reads
// and seeks, use counts, catalogs dropped while members are open,
// enumeration, listings and checksums of members.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/crc32.h"
#include "files/file_manager.h"
#include "tests/file_manager/fm_test_support.h"
#include "util/str_buffer.h"

namespace {

using fmtest::A;
using fmtest::Member;
using fmtest::WriteCatalog;

class FileManagerCatalogs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pDebug = &m_debug;
    m_fm.Initialise();
    WriteCatalog("menu.cat", {{"MenuSystem.ini", "catalog menu"},
                              {"a\\b\\f.ini", "tail matched"},
                              {"data.bin", "0123456789ABCDEFGHIJ"},
                              {"next.bin", "NEXT"}});
    WriteCatalog("second.cat", {{"MenuSystem.ini", "second menu"}, {"only2.txt", "two"}});
  }
  void TearDown() override {
    m_fm.Shutdown();
    g_pDebug = nullptr;
  }
  std::string ReadAll(fmgFileHandle h, uint32_t piece = 5) {
    std::string out;
    char buffer[64];
    for (int32_t n; (n = m_fm.ReadFile(h, buffer, piece)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
  std::string ReadWhole(const char16_t* name, int32_t mode) {
    const fmgFileHandle h = m_fm.OpenFile(name, mode);
    if (h == fmgNoFile) return "<none>";
    std::string out = ReadAll(h);
    m_fm.CloseFile(h);
    return out;
  }

  fmtest::TempCwd m_cwd;
  fmtest::RecordingDebug m_debug;
  fmgFileManagerClass m_fm;
};

TEST_F(FileManagerCatalogs, CacheThenDiskThenCatalogsInLoadOrder) {
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  ASSERT_EQ(m_fm.OpenCatalog(u"second.cat"), 1);
  EXPECT_EQ(ReadWhole(u"MenuSystem.ini", fmgSearchAny), "catalog menu");
  EXPECT_EQ(ReadWhole(u"only2.txt", fmgSearchAny), "two");
  EXPECT_EQ(ReadWhole(u"x\\a\\b\\f.ini", fmgSearchAny), "tail matched");
  EXPECT_EQ(ReadWhole(u"f.ini", fmgSearchAny), "<none>");
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:File f.ini not found!"});

  fmtest::WriteFileBytes("MenuSystem.ini", "disk menu");
  EXPECT_EQ(ReadWhole(u"MenuSystem.ini", fmgSearchAny), "disk menu");
  EXPECT_EQ(ReadWhole(u"MenuSystem.ini", fmgSearchCatalogs), "catalog menu");
  EXPECT_EQ(ReadWhole(u"menusystem.INI", fmgSearchDisk), "disk menu");
  m_fm.SetCatalogsOnly(1);
  EXPECT_EQ(ReadWhole(u"MenuSystem.ini", fmgSearchAny), "catalog menu");
  m_fm.SetCatalogsOnly(0);

  fmtest::WriteFileBytes("cache\\MenuSystem.ini", "cache menu");
  m_fm.SetCacheDirectory(u"cache");
  m_fm.EnableCacheWrites(1);
  EXPECT_EQ(ReadWhole(u"MenuSystem.ini", fmgSearchAny), "cache menu");
  EXPECT_EQ(ReadWhole(u"MenuSystem.ini", fmgSearchCatalogs), "catalog menu");

  m_fm.CloseCatalog(u"menu.cat");  // the next catalog in load order takes over
  EXPECT_EQ(ReadWhole(u"MenuSystem.ini", fmgSearchCatalogs), "second menu");
  EXPECT_TRUE(m_debug.TakeTexts().empty());
}

// A modder drops a loose file into a game folder while the game keeps
// opening members of that folder (each open looks on disk first and
// misses): the next open takes the loose file, in whatever case it is
// spelt, and the member again once the file is gone.
TEST_F(FileManagerCatalogs, LooseFileDroppedInDuringMissesOverridesTheMemberAtTheNextOpen) {
  WriteCatalog("Data\\game.cat", {{"Data\\Sounds\\Boom.wav", "member boom"}, {"Data\\Sounds\\Hum.wav", "member hum"}});
  ASSERT_EQ(m_fm.OpenCatalog(u"Data\\game.cat"), 1);
  // Past the time stamp tick of the folders just written.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadWhole(u"Data\\Sounds\\Boom.wav", fmgSearchAny), "member boom");
    EXPECT_EQ(ReadWhole(u"Data\\Sounds\\Hum.wav", fmgSearchAny), "member hum");
  }
  fmtest::WriteFileBytes("Data\\SOUNDS\\boom.WAV", "loose boom");
  EXPECT_EQ(ReadWhole(u"Data\\Sounds\\Boom.wav", fmgSearchAny), "loose boom");
  EXPECT_EQ(ReadWhole(u"Data\\Sounds\\Hum.wav", fmgSearchAny), "member hum");
  EXPECT_EQ(ReadWhole(u"Data\\Sounds\\Boom.wav", fmgSearchCatalogs), "member boom");
  std::filesystem::remove(fmtest::Native("Data\\SOUNDS\\boom.WAV"));
  EXPECT_EQ(ReadWhole(u"Data\\Sounds\\Boom.wav", fmgSearchAny), "member boom");
  EXPECT_TRUE(m_debug.TakeTexts().empty());
}

TEST_F(FileManagerCatalogs, MemberHandlesAreSequenceNumbersTimes65536) {
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  const fmgFileHandle first = m_fm.OpenFile(u"data.bin", fmgSearchCatalogs);
  const fmgFileHandle second = m_fm.OpenFile(u"data.bin", fmgSearchCatalogs);
  fmtest::WriteFileBytes("disk.txt", "d");
  const fmgFileHandle disk = m_fm.OpenFile(u"disk.txt", fmgSearchAny);
  EXPECT_GT(first, 0);
  EXPECT_EQ(first % 65536, 0);
  EXPECT_EQ(second, first + 65536);
  EXPECT_GE(disk, 0);
  EXPECT_LT(disk, 65536);
  // Two opens of one member read independently.
  char buffer[4];
  EXPECT_EQ(m_fm.ReadFile(first, buffer, 3), 3);
  EXPECT_EQ(ReadAll(second), "0123456789ABCDEFGHIJ");
  EXPECT_EQ(ReadAll(first), "3456789ABCDEFGHIJ");
  m_fm.CloseFile(first);
  m_fm.CloseFile(second);
  m_fm.CloseFile(disk);
}

// In a fresh process (the test program run again for this test alone) the
// first member opened gets 65536 and the second 131072.
TEST_F(FileManagerCatalogs, FirstMembersOfARunGet65536And131072) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  EXPECT_EXIT(
      {
        const fmgFileHandle first = m_fm.OpenFile(u"data.bin", fmgSearchCatalogs);
        const fmgFileHandle second = m_fm.OpenFile(u"next.bin", fmgSearchCatalogs);
        // The child ends without the fixture's tear-down: its own folder
        // goes now, the catalog closed first.
        m_fm.Shutdown();
        m_cwd.Remove();
        std::exit(first == 65536 && second == 131072 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Past 32767 the sequence starts again at 1; a handle still open is skipped,
// and no handle is ever negative.
TEST_F(FileManagerCatalogs, HandlesStayPositiveAndUniqueWhenTheSequenceWraps) {
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  const fmgFileHandle kept = m_fm.OpenFile(u"next.bin", fmgSearchCatalogs);
  ASSERT_GT(kept, 0);
  std::set<fmgFileHandle> seen;
  for (int32_t i = 0; i < 32767 + 10; ++i) {
    const fmgFileHandle h = m_fm.OpenFile(u"data.bin", fmgSearchCatalogs);
    ASSERT_GT(h, 0) << i;
    ASSERT_NE(h, kept) << i;
    seen.insert(h);
    m_fm.CloseFile(h);
  }
  EXPECT_EQ(seen.size(), 32766u);  // every number but the kept one
  EXPECT_EQ(ReadAll(kept), "NEXT");
  m_fm.CloseFile(kept);
}

TEST_F(FileManagerCatalogs, MemberReadsAndSeeksStayInsideTheMember) {
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  const fmgFileHandle h = m_fm.OpenFile(u"data.bin", fmgSearchCatalogs);
  ASSERT_NE(h, fmgNoFile);
  const int32_t start = m_fm.SeekFile(h, 0, fmgSeekCurrent);  // absolute offset in the catalog
  EXPECT_GT(start, 24);
  char buffer[128] = {};

  EXPECT_EQ(m_fm.SeekFile(h, 10, fmgSeekStart), start + 10);
  EXPECT_EQ(m_fm.ReadFile(h, buffer, 100), 10);  // 10 bytes before the end
  EXPECT_EQ(std::string(buffer, 10), "ABCDEFGHIJ");
  EXPECT_EQ(m_fm.ReadFile(h, buffer, 100), 0);
  EXPECT_EQ(m_fm.SeekFile(h, 0, fmgSeekCurrent), start + 20);

  EXPECT_EQ(m_fm.SeekFile(h, -4, fmgSeekEnd), start + 16);  // from the member's end
  EXPECT_EQ(m_fm.ReadFile(h, buffer, 100), 4);
  EXPECT_EQ(std::string(buffer, 4), "GHIJ");

  EXPECT_EQ(m_fm.SeekFile(h, -5, fmgSeekStart), start - 5);  // not bounded when seeking,
  EXPECT_EQ(m_fm.ReadFile(h, buffer, 3), 3);                 // but reads start at the member
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(m_fm.SeekFile(h, -2147483647, fmgSeekCurrent), -2147483647 + start + 3);
  EXPECT_EQ(m_fm.ReadFile(h, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "01");
  EXPECT_EQ(m_fm.SeekFile(h, 1000, fmgSeekStart), start + 1000);
  EXPECT_EQ(m_fm.ReadFile(h, buffer, 10), 0);  // never the next member's bytes
  EXPECT_EQ(m_fm.SeekFile(h, 2147483647, fmgSeekEnd), 2147483647);  // kept in range
  EXPECT_EQ(m_fm.ReadFile(h, buffer, 10), 0);
  EXPECT_EQ(m_fm.SeekFile(h, 0, 3), -1);  // no such origin

  // Members are read only.
  const std::string before = fmtest::ReadFileBytes("menu.cat");
  EXPECT_EQ(m_fm.SeekFile(h, 0, fmgSeekStart), start);
  EXPECT_EQ(m_fm.WriteFile(h, "xx", 2), 0);
  EXPECT_EQ(fmtest::ReadFileBytes("menu.cat"), before);
  EXPECT_EQ(ReadAll(h), "0123456789ABCDEFGHIJ");
  m_fm.CloseFile(h);
}

TEST_F(FileManagerCatalogs, UseCountsAndPathTextIdentity) {
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  ASSERT_EQ(m_fm.OpenCatalog(u"MENU.CAT"), 1);  // the same text without regard to case
  EXPECT_EQ(m_fm.CatalogCount(), 1);
  m_fm.CloseCatalog(u"menu.cat");
  EXPECT_EQ(m_fm.CatalogCount(), 1);
  EXPECT_EQ(ReadWhole(u"next.bin", fmgSearchCatalogs), "NEXT");
  m_fm.CloseCatalog(u"menu.cat");
  EXPECT_EQ(m_fm.CatalogCount(), 0);
  m_fm.CloseCatalog(u"menu.cat");  // unknown: nothing
  m_fm.CloseCatalog(u"");

  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  ASSERT_EQ(m_fm.OpenCatalog(u".\\menu.cat"), 1);  // no normalisation: a second catalog
  EXPECT_EQ(m_fm.CatalogCount(), 2);
  m_fm.CloseAllCatalogs();
  EXPECT_EQ(m_fm.CatalogCount(), 0);
  EXPECT_EQ(m_fm.FileExists(u"next.bin", fmgSearchCatalogs), 0);
  EXPECT_TRUE(m_debug.TakeTexts().empty());

  EXPECT_EQ(m_fm.OpenCatalog(u"missing.cat"), 0);
  EXPECT_EQ(m_debug.TakeTexts(), (std::vector<std::string>{"E:Unable to open catalog file missing.cat!",
                                                            "E:Error opening catalog file missing.cat!"}));
  fmtest::WriteFileBytes("bad.cat", "not a catalog at all, long enough");
  EXPECT_EQ(m_fm.OpenCatalog(u"bad.cat"), 0);
  EXPECT_EQ(m_debug.TakeTexts(), (std::vector<std::string>{"E:bad.cat is not a catalog file!",
                                                            "E:Error opening catalog file bad.cat!"}));
  EXPECT_EQ(m_fm.CatalogCount(), 0);
}

// Dropping the last use while a member is open: the catalog is reported as
// in use, no longer searched, keeps serving the open member, and goes with it.
TEST_F(FileManagerCatalogs, CatalogDroppedWhileMembersAreOpen) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "CloseCatalog" : "CloseAllCatalogs");
    ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
    const fmgFileHandle h = m_fm.OpenFile(u"data.bin", fmgSearchCatalogs);
    ASSERT_NE(h, fmgNoFile);
    if (variant == 0) {
      m_fm.CloseCatalog(u"menu.cat");
    } else {
      m_fm.CloseAllCatalogs();
    }
    EXPECT_EQ(m_debug.TakeTexts(),
              std::vector<std::string>{"E:Catalog file menu.cat is still in use! (OpenFileCount = 1)"});
    EXPECT_EQ(m_fm.CatalogCount(), 0);
    EXPECT_EQ(m_fm.RetiredCatalogCount(), 1);
    EXPECT_EQ(m_fm.FileExists(u"next.bin", fmgSearchCatalogs), 0);
    EXPECT_EQ(ReadAll(h), "0123456789ABCDEFGHIJ");
    m_fm.CloseFile(h);
    EXPECT_EQ(m_fm.RetiredCatalogCount(), 0);
    EXPECT_TRUE(m_debug.TakeTexts().empty());
  }
  // Shut down with a member open: everything goes (ASan checks the rest).
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  ASSERT_NE(m_fm.OpenFile(u"data.bin", fmgSearchCatalogs), fmgNoFile);
  m_fm.CloseAllCatalogs();
  m_fm.Shutdown();
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
  EXPECT_EQ(m_fm.RetiredCatalogCount(), 0);
}

TEST_F(FileManagerCatalogs, CountAndListByDirectoryAndExtension) {
  WriteCatalog("tree.cat", {{"a\\b\\x.ini", "1"},
                            {"a\\b\\y.ini", "2"},
                            {"a\\b\\d\\z.ini", "3"},
                            {"a\\b\\w.txt", "4"},
                            {"root.ini", "5"}});
  WriteCatalog("more.cat", {{"A\\B\\X.INI", "6"}, {"A\\B\\V.INI", "7"}});
  ASSERT_EQ(m_fm.OpenCatalog(u"tree.cat"), 1);
  ASSERT_EQ(m_fm.OpenCatalog(u"more.cat"), 1);
  fmtest::WriteFileBytes("a\\b\\disk.ini", "not counted");
  struct Case {
    const char16_t* directory;
    const char16_t* extension;
    int32_t count;
  };
  const Case cases[] = {
      {u"a\\b", u"ini", 4}, {u"A\\B", u"INI", 4}, {u"a\\b\\d", u"ini", 1}, {u"a\\b", u"txt", 1},
      {u".\\", u"ini", 0},  {u"b", u"ini", 0},    {u"a\\b", u"dat", 0},    {u"", u"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_fm.CountCatalogFiles(c.directory, c.extension), c.count) << A(c.directory) << " " << A(c.extension);
  }

  auto list = [&](int32_t capacity, int32_t strip) {
    strBufferClass names;
    EXPECT_EQ(names.Allocate(capacity), 1);
    m_fm.ListCatalogFiles(&names, u"a\\b", u"ini", strip);
    std::vector<std::string> out;
    for (names.Rewind(); names.HasMore(); names.Next()) out.push_back(A(names.Current()));
    return out;
  };
  EXPECT_EQ(list(260, 0), (std::vector<std::string>{"X.INI", "Y.INI", "X.INI", "V.INI"}));
  EXPECT_EQ(list(260, 1), (std::vector<std::string>{"X", "Y", "X", "V"}));
  EXPECT_EQ(list(13, 0), (std::vector<std::string>{"X.INI", "Y.INI"}));  // the rest does not fit
  m_fm.ListCatalogFiles(nullptr, u"a\\b", u"ini", 0);
}

TEST_F(FileManagerCatalogs, DumpCatalogLoadedOrLoadedForTheDump) {
  auto dumped = [](const std::string& file) {
    const std::string bytes = fmtest::ReadFileBytes(file);
    std::string ascii;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) ascii.push_back(bytes[i]);
    return std::make_pair(bytes.substr(0, 2), ascii);
  };
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  m_fm.DumpCatalog(u"menu.cat", u"loaded.txt");
  auto [mark, text] = dumped("loaded.txt");
  EXPECT_EQ(mark, "\xFF\xFE");
  EXPECT_NE(text.find("Cat Filename          = menu.cat\r\n"), std::string::npos);
  EXPECT_NE(text.find("Number of files       = 4\r\n"), std::string::npos);
  EXPECT_NE(text.find("HeaderList Size       = 4\r\n"), std::string::npos);
  EXPECT_EQ(m_fm.CatalogCount(), 1);

  m_fm.DumpCatalog(u"second.cat", u"unloaded.txt");
  EXPECT_NE(dumped("unloaded.txt").second.find("Number of files       = 2\r\n"), std::string::npos);
  EXPECT_EQ(m_fm.CatalogCount(), 1);  // opened for the dump, closed after
  EXPECT_EQ(m_fm.FileExists(u"only2.txt", fmgSearchCatalogs), 0);
  EXPECT_TRUE(m_debug.TakeTexts().empty());

  m_fm.DumpCatalog(u"missing.cat", u"never.txt");
  EXPECT_FALSE(fmtest::Exists("never.txt"));
  EXPECT_EQ(m_debug.TakeTexts().size(), 2u);
}

TEST_F(FileManagerCatalogs, SizesAndChecksumsOfMembers) {
  ASSERT_EQ(m_fm.OpenCatalog(u"menu.cat"), 1);
  const std::string data = "0123456789ABCDEFGHIJ";
  EXPECT_EQ(m_fm.GetFileSize(u"data.bin", fmgSearchAny), 20);
  EXPECT_EQ(m_fm.GetFileSize(u"data.bin", fmgSearchDisk), 0);
  EXPECT_EQ(m_fm.GetCheckSum(u"data.bin", fmgSearchCatalogs), Crc32(data.data(), data.size()));
  EXPECT_EQ(m_fm.GetCheckSum(u"data.bin", fmgSearchDisk), 0xFFFFFFFFu);
  EXPECT_EQ(m_fm.VerifyFile(u"data.bin", 20, Crc32(data.data(), data.size())), 1);
  EXPECT_EQ(m_fm.VerifyFile(u"data.bin", 20, 0), 0);
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
  EXPECT_TRUE(m_debug.TakeTexts().empty());

  // A disk file of the same name, longer than the member: each mode sums
  // the bytes of the file it found, the member's none of the disk's.
  const std::string disk = "disk file, longer than the member";
  fmtest::WriteFileBytes("data.bin", disk);
  EXPECT_EQ(m_fm.GetCheckSum(u"data.bin", fmgSearchCatalogs), Crc32(data.data(), data.size()));
  EXPECT_EQ(m_fm.GetCheckSum(u"data.bin", fmgSearchDisk), Crc32(disk.data(), disk.size()));
  EXPECT_EQ(m_fm.GetCheckSum(u"data.bin", fmgSearchAny), Crc32(disk.data(), disk.size()));
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
  EXPECT_TRUE(m_debug.TakeTexts().empty());
}

}  // namespace
