// The file manager on disk: handles, reading, writing, seeking, sharing,
// search modes, the root directory, and the messages of each failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/crc32.h"
#include "files/file_manager.h"
#include "platform/file.h"
#include "tests/file_manager/fm_test_support.h"

namespace {

using fmtest::A;
using fmtest::U;

// Members are destroyed in reverse order of declaration, so the manager goes first, while the
// debug recorder and the working folder still exist. A new test member that uses the manager
// belongs after it.
class FileManagerDisk : public ::testing::Test {
 protected:
  // The recorder is installed before Initialise and removed only after Shutdown, so a message
  // raised in either call still has a receiver.
  void SetUp() override {
    g_pDebug = &m_debug;
    m_fm.Initialise();
  }
  void TearDown() override {
    m_fm.Shutdown();
    g_pDebug = nullptr;
  }
  // Reads on from the handle's current position until a read gives 0 or less, so a failing read
  // (-1) ends the loop just like the end of the file. The 7-byte buffer makes longer contents take
  // several reads: nine bytes arrive as 7, then 2, then 0.
  std::string ReadAll(fmgFileHandle h) {
    std::string out;
    char buffer[7];
    for (int32_t n; (n = m_fm.ReadFile(h, buffer, sizeof(buffer))) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }

  fmtest::TempCwd m_cwd;
  fmtest::RecordingDebug m_debug;
  fmgFileManagerClass m_fm;
};

TEST_F(FileManagerDisk, CreateWriteReopenReadAndSeek) {
  const fmgFileHandle out = m_fm.CreateFile(u"data.bin");
  ASSERT_GE(out, 0);
  EXPECT_LT(out, 65536);  // a descriptor, never in the member range
  EXPECT_EQ(m_fm.WriteFile(out, "0123456789", 10), 10);
  // Created files refuse every other opener while open.
  EXPECT_EQ(FileOpen(u"data.bin", kOpenRead), -1);
  EXPECT_EQ(m_fm.OpenFile(u"data.bin", fmgSearchDisk), fmgNoFile);
  m_fm.CloseFile(out);
  EXPECT_EQ(fmtest::ReadFileBytes("data.bin"), "0123456789");

  const fmgFileHandle in = m_fm.OpenFile(u"data.bin", fmgSearchAny);
  ASSERT_GE(in, 0);
  // Read-only opens share reads and refuse writers.
  const int32_t other = FileOpen(u"data.bin", kOpenRead);
  EXPECT_GE(other, 0);
  FileClose(other);
  // The second handle is closed by now, so the manager's own read-only open is what blocks the
  // create. This failure gives the second message checked at the end.
  EXPECT_EQ(m_fm.CreateFile(u"data.bin"), fmgNoFile);
  EXPECT_EQ(m_fm.WriteFile(in, "x", 1), -1);  // read only

  char buffer[16] = {};
  EXPECT_EQ(m_fm.ReadFile(in, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The read of 4 bytes left the position at 4, so 2 more gives 6; the next seek counts from the
  // end, 10 - 3 = 7, which leaves 3 bytes for a request of 16.
  EXPECT_EQ(m_fm.SeekFile(in, 2, fmgSeekCurrent), 6);
  EXPECT_EQ(m_fm.SeekFile(in, -3, fmgSeekEnd), 7);
  EXPECT_EQ(m_fm.ReadFile(in, buffer, 16), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(m_fm.ReadFile(in, buffer, 16), 0);
  EXPECT_EQ(m_fm.SeekFile(in, -1, fmgSeekStart), -1);  // refused, position kept
  // A move of 0 from the current position reads the position back: still 10, where the last read
  // ended.
  EXPECT_EQ(m_fm.SeekFile(in, 0, fmgSeekCurrent), 10);
  EXPECT_EQ(m_fm.SeekFile(in, 1, fmgSeekStart), 1);
  EXPECT_EQ(ReadAll(in), "123456789");
  EXPECT_EQ(m_fm.OpenFileCount(), 1);
  m_fm.CloseFile(in);
  EXPECT_EQ(m_fm.OpenFileCount(), 0);

  // A handle that is not open: ignored, 0.
  EXPECT_EQ(m_fm.ReadFile(in, buffer, 4), 0);
  EXPECT_EQ(m_fm.SeekFile(in, 0, fmgSeekStart), 0);
  EXPECT_EQ(m_fm.WriteFile(in, "x", 1), 0);
  m_fm.CloseFile(in);
  m_fm.CloseFile(fmgNoFile);
  const std::vector<std::string> texts = m_debug.TakeTexts();
  // An exact count of two also shows that the refused write, the refused seek and the calls on a
  // closed handle report nothing. It is an ASSERT because the lines below index the vector.
  ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
  // The disk-only open of the file held by the create: there, not missing.
  EXPECT_EQ(texts[0].rfind("E:Unable to read file data.bin (", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "E:Unable to create file data.bin!");
}

TEST_F(FileManagerDisk, MissingFilesAndTheirMessagesByMode) {
  fmtest::WriteFileBytes("here.txt", "abc");
  struct Case {
    const char16_t* name;
    int32_t mode;
    bool found;
    std::vector<std::string> messages;
  };
  // A miss is reported only when the mode takes in the catalogs; a disk-only miss and an empty or
  // null name stay silent.
  const Case cases[] = {
      {u"", fmgSearchAny, false, {}},
      {nullptr, fmgSearchAny, false, {}},
      {u"missing.txt", fmgSearchDisk, false, {}},
      {u"missing.txt", fmgSearchAny, false, {"E:File missing.txt not found!"}},
      {u"missing.txt", fmgSearchCatalogs, false, {"E:File missing.txt not found!"}},
      {u"missing.txt", 7, false, {"E:File missing.txt not found!"}},  // behaves as 0
      {u"here.txt", fmgSearchAny, true, {}},
      {u"HERE.TXT", fmgSearchDisk, true, {}},  // names ignore case on every platform
      {u"here.txt", fmgSearchCatalogs, false, {"E:File here.txt not found!"}},
      {u"here.txt", 7, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(A(c.name ? c.name : u"(null)") + " mode " + std::to_string(c.mode));
    const fmgFileHandle h = m_fm.OpenFile(c.name, c.mode);
    EXPECT_EQ(h != fmgNoFile, c.found);
    EXPECT_EQ(m_fm.FileExists(c.name, c.mode), c.found ? 1 : 0);
    EXPECT_EQ(m_fm.GetFileSize(c.name, c.mode), c.found ? 3 : 0);
    // For the rows that find nothing this passes fmgNoFile, which must add no message of its own.
    m_fm.CloseFile(h);
    EXPECT_EQ(m_debug.TakeTexts(), c.messages);  // FileExists and GetFileSize report nothing
  }
}

TEST_F(FileManagerDisk, CatalogsOnlySwitchKeepsTheDiskOut) {
  fmtest::WriteFileBytes("here.txt", "abc");
  m_fm.SetCatalogsOnly(1);
  EXPECT_EQ(m_fm.FileExists(u"here.txt", fmgSearchAny), 0);
  EXPECT_EQ(m_fm.FileExists(u"here.txt", fmgSearchDisk), 0);
  EXPECT_EQ(m_fm.OpenFile(u"here.txt", fmgSearchDisk), fmgNoFile);
  // Checked before the next open, so that the single message below can only come from the
  // fmgSearchAny miss.
  EXPECT_TRUE(m_debug.TakeTexts().empty());
  EXPECT_EQ(m_fm.OpenFile(u"here.txt", fmgSearchAny), fmgNoFile);
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:File here.txt not found!"});
  m_fm.SetCatalogsOnly(0);
  EXPECT_EQ(m_fm.FileExists(u"here.txt", fmgSearchAny), 1);
}

TEST_F(FileManagerDisk, RootDirectoryResolvesNamesAndCreatedFiles) {
  // Two files named a.txt with different contents, so the text read back tells which folder a name
  // was resolved against.
  fmtest::WriteFileBytes("game\\data\\a.txt", "in game");
  fmtest::WriteFileBytes("a.txt", "in cwd");
  char16_t root[260];
  m_fm.GetRootDirectory(root, 260);
  EXPECT_EQ(std::u16string(root), u".\\");

  m_fm.SetRootDirectory(u"game");
  fmgFileHandle h = m_fm.OpenFile(u"data\\a.txt", fmgSearchDisk);
  EXPECT_EQ(ReadAll(h), "in game");
  m_fm.CloseFile(h);
  h = m_fm.OpenFile(u"..\\a.txt", fmgSearchDisk);  // climbs out of the root
  EXPECT_EQ(ReadAll(h), "in cwd");
  m_fm.CloseFile(h);
  h = m_fm.CreateFile(u"data\\new.txt");
  EXPECT_EQ(m_fm.WriteFile(h, "n", 1), 1);
  m_fm.CloseFile(h);
  EXPECT_EQ(fmtest::ReadFileBytes("game\\data\\new.txt"), "n");

  // Cut to the caller's buffer; an empty path sets ".\".
  m_fm.GetRootDirectory(root, 3);
  // A size of 3 leaves room for two characters and the terminator; likewise the 300-character path
  // below comes back as 259 in a buffer of 260.
  EXPECT_EQ(std::u16string(root), u"ga");
  m_fm.SetRootDirectory(u"");
  m_fm.GetRootDirectory(root, 260);
  EXPECT_EQ(std::u16string(root), u".\\");
  const std::u16string longPath(300, u'x');
  m_fm.SetRootDirectory(longPath.c_str());
  m_fm.GetRootDirectory(root, 260);
  EXPECT_EQ(std::u16string(root), std::u16string(259, u'x'));

  EXPECT_EQ(m_fm.CreateFile(u""), fmgNoFile);
  // Setting a root that does not exist reports nothing; the failure shows only at the create. The
  // single message names x.txt, so the create with an empty name before it was silent.
  m_fm.SetRootDirectory(u"no-such-folder");
  EXPECT_EQ(m_fm.CreateFile(u"x.txt"), fmgNoFile);
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:Unable to create file x.txt!"});
}

TEST_F(FileManagerDisk, ChecksumsAndVerification) {
  std::string big(300 * 1024 + 7, '\0');  // more than one read piece
  // i * 7 alone repeats every 256 bytes, which would make equally sized pieces identical; adding i
  // / 1000 makes them differ, so a piece read twice or out of order changes the checksum.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  fmtest::WriteFileBytes("big.bin", big);
  fmtest::WriteFileBytes("empty.bin", "");
  fmtest::WriteFileBytes("nine.txt", "123456789");
  const uint32_t bigCrc = Crc32(big.data(), big.size());

  // The standard CRC-32 check value for these nine digits, a fixed reference that does not depend
  // on the Crc32 function used for the big file.
  EXPECT_EQ(m_fm.GetCheckSum(u"nine.txt", fmgSearchAny), 0xCBF43926u);
  EXPECT_EQ(m_fm.GetCheckSum(u"big.bin", fmgSearchDisk), bigCrc);
  EXPECT_EQ(m_fm.GetCheckSum(u"empty.bin", fmgSearchAny), 0u);
  EXPECT_EQ(m_fm.GetCheckSum(u"missing.bin", fmgSearchAny), 0xFFFFFFFFu);
  EXPECT_EQ(m_fm.GetCheckSum(u"nine.txt", fmgSearchCatalogs), 0xFFFFFFFFu);

  EXPECT_EQ(m_fm.VerifyFile(u"big.bin", static_cast<int32_t>(big.size()), bigCrc), 1);
  EXPECT_EQ(m_fm.VerifyFile(u"big.bin", static_cast<int32_t>(big.size()), bigCrc ^ 1), 0);
  // The right checksum with a size one byte short must fail, as the right size with one checksum
  // bit flipped did above: both have to match.
  EXPECT_EQ(m_fm.VerifyFile(u"big.bin", static_cast<int32_t>(big.size()) - 1, bigCrc), 0);
  EXPECT_EQ(m_fm.VerifyFile(u"empty.bin", 0, 0), 1);
  // Same arguments as for the empty file, which passes: a missing file must not count as one of
  // size 0 with checksum 0.
  EXPECT_EQ(m_fm.VerifyFile(u"missing.bin", 0, 0), 0);
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
  EXPECT_TRUE(m_debug.TakeTexts().empty());
}

}  // namespace
