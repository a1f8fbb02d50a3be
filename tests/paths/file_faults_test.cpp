// Injected failures of the writing file calls: each kind fails once at its
// turn with the disk-full error and changes nothing; writes stop at a byte
// limit, the crossing one short.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/filesystem.h"
#include "platform/safe_files.h"
#include "tests/support/temp_folder.h"

namespace {

class FileFaults : public ::testing::Test {
 public:
  void TearDown() override { FileFaultsReset(); }

  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(m_temp.Native(name), std::ios::binary);
    out << bytes;
  }
  std::string Content(const std::string& name) {
    return m_temp.Exists(name) ? m_temp.Read(name) : std::string("<absent>");
  }
  std::u16string P(const std::string& name) { return m_temp.Path(std::u16string(name.begin(), name.end())); }

  TempFolder m_temp;
};

// Writes bytes to a new descriptor of path; the count written, -1 when the
// create failed.
int32_t CreateAndWrite(const std::u16string& path, const std::string& bytes) {
  const int32_t fd = FileOpen(path.c_str(), kOpenCreate);
  if (fd < 0) return -1;
  const int32_t put = FileWrite(fd, bytes.data(), static_cast<int32_t>(bytes.size()));
  FileClose(fd);
  return put;
}

}  // namespace

TEST_F(FileFaults, TheNthCallOfEachKindFailsAloneWithDiskFull) {
  struct Case {
    const char* what;
    int32_t kind;
    // Runs the call once on a fresh file "old" (holding "old"): 1 on success.
    std::function<int32_t(FileFaults&, int)> call;
    // What "old" holds after the call failed.
    const char* keptAfterFailure;
  };
  const Case cases[] = {
      {"create", kFileCallCreate,
       [](FileFaults& t, int) { return CreateAndWrite(t.P("old"), "new") == 3 ? 1 : 0; }, "old"},
      {"create new", kFileCallCreate,
       [](FileFaults& t, int i) {
         const int32_t fd = FileCreateNew(t.P("fresh" + std::to_string(i)).c_str());
         return fd >= 0 && FileClose(fd) == 1 ? 1 : 0;
       },
       "old"},
      {"write", kFileCallWrite,
       [](FileFaults& t, int) {
         const int32_t fd = FileOpen(t.P("old").c_str(), kOpenReadWrite);
         const int32_t put = FileWrite(fd, "N", 1);
         FileClose(fd);
         return put == 1 ? 1 : 0;
       },
       "old"},
      {"copy", kFileCallCreate,
       [](FileFaults& t, int) {
         t.Put("source", "copied");
         return FsCopyFile(t.P("source").c_str(), t.P("old").c_str(), 1);
       },
       "old"},
      {"rename", kFileCallRename,
       [](FileFaults& t, int) {
         t.Put("source", "moved");
         return FsMoveFile(t.P("source").c_str(), t.P("old").c_str(), 1);
       },
       "old"},
      {"remove", kFileCallRemove, [](FileFaults& t, int) { return FsDeleteFile(t.P("old").c_str()); }, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileFaultsFailNth(c.kind, 2);
    for (int i = 1; i <= 3; ++i) {
      Put("old", "old");
      const int32_t result = c.call(*this, i);
      if (i == 2) {
        const int32_t diskFull = FileLastFailureIsDiskFull();
        EXPECT_EQ(result, 0) << "call " << i;
        EXPECT_EQ(diskFull, 1);
        EXPECT_EQ(Content("old"), c.keptAfterFailure);
      } else {
        EXPECT_EQ(result, 1) << "call " << i;
      }
    }
    FileFaultsReset();
  }
}

TEST_F(FileFaults, WritesStopAtTheByteLimitTheCrossingOneShort) {
  const int32_t fd = FileOpen(P("limited").c_str(), kOpenCreate);
  ASSERT_GE(fd, 0);
  FileFaultsFailWritesAfter(5);
  EXPECT_EQ(FileWrite(fd, "abc", 3), 3);
  EXPECT_EQ(FileWrite(fd, "defg", 4), 2);
  EXPECT_EQ(FileWrite(fd, "h", 1), -1);
  EXPECT_EQ(FileLastFailureIsDiskFull(), 1);
  EXPECT_EQ(FileWrite(fd, "", 0), 0);  // nothing asked, nothing refused
  FileClose(fd);
  EXPECT_EQ(Content("limited"), "abcde");

  // A copy that does not fit fails and leaves no target; lifting the limit
  // lets the next one through.
  Put("source", std::string(100, 'x'));
  FileFaultsFailWritesAfter(10);
  EXPECT_EQ(FsCopyFile(P("source").c_str(), P("copy").c_str(), 0), 0);
  EXPECT_EQ(Content("copy"), "<absent>");
  FileFaultsFailWritesAfter(-1);
  EXPECT_EQ(FsCopyFile(P("source").c_str(), P("copy").c_str(), 0), 1);
  EXPECT_EQ(Content("copy"), std::string(100, 'x'));
}

TEST_F(FileFaults, ResetClearsEverySwitch) {
  FileFaultsFailNth(kFileCallCreate, 1);
  FileFaultsFailNth(kFileCallRename, 1);
  FileFaultsFailWritesAfter(0);
  FileFaultsReset();
  EXPECT_EQ(CreateAndWrite(P("a"), "abc"), 3);
  EXPECT_EQ(FsMoveFile(P("a").c_str(), P("b").c_str(), 0), 1);
  EXPECT_EQ(Content("b"), "abc");
  // A call of a missing file does not use up the switch.
  FileFaultsFailNth(kFileCallRemove, 1);
  EXPECT_EQ(FsDeleteFile(P("missing").c_str()), 0);
  EXPECT_EQ(FsDeleteFile(P("b").c_str()), 0);
  EXPECT_EQ(Content("b"), "abc");
}
