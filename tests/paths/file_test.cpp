// Disk files: reading, writing, positions, sharing between opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/path_resolve.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads through the standard stream, so the check does not depend on the file layer under test. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace

TEST(File, WritesAndReadsBytesUnchanged) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"data.bin");
  // Line ends and a NUL must come back exactly: files are binary.
  const char bytes[] = {'a', '\r', '\n', 'b', '\n', '\0', '\x1a', 'c'};
  const int32_t fd = FileOpen(path.c_str(), kOpenCreate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileWrite(fd, bytes, sizeof(bytes)), static_cast<int32_t>(sizeof(bytes)));
  EXPECT_EQ(FileLength(fd), static_cast<int64_t>(sizeof(bytes)));
  EXPECT_EQ(FileFlush(fd), 1);
  EXPECT_EQ(FileClose(fd), 1);
  EXPECT_EQ(ReadWhole(temp.Native() / "data.bin"), std::string(bytes, sizeof(bytes)));

  const int32_t in = FileOpen(path.c_str(), kOpenRead);
  ASSERT_GE(in, 0);
  // Twice the 8 bytes in the file, so the read comes back short with the count really read instead
  // of failing.
  char back[16] = {};
  EXPECT_EQ(FileRead(in, back, sizeof(back)), static_cast<int32_t>(sizeof(bytes)));
  EXPECT_EQ(std::memcmp(back, bytes, sizeof(bytes)), 0);
  // The end of the file is 0 and a failure is -1; callers that loop until the data runs out need
  // the two apart.
  EXPECT_EQ(FileRead(in, back, sizeof(back)), 0);  // at the end
  EXPECT_EQ(FileWrite(in, bytes, 1), -1);           // read only
  EXPECT_EQ(FileClose(in), 1);
}

TEST(File, SeekAndPositionedRead) {
  TempFolder temp;
  WriteWhole(temp.Native() / "abc.txt", "0123456789");
  const int32_t fd = FileOpen(temp.Path(u"abc.txt").c_str(), kOpenRead);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileLength(fd), 10);
  // The last argument is the origin: 0 the start, 1 the current position, 2 the end. The calls go
  // to 3, then 3 + 2 = 5, then 10 - 1 = 9.
  EXPECT_EQ(FileSeek(fd, 3, 0), 3);
  EXPECT_EQ(FileSeek(fd, 2, 1), 5);
  EXPECT_EQ(FileSeek(fd, -1, 2), 9);
  EXPECT_EQ(FileSeek(fd, -20, 1), -1);  // before the start: refused,
  EXPECT_EQ(FileSeek(fd, 0, 1), 9);     // position kept
  EXPECT_EQ(FileSeek(fd, 0, 3), -1);    // bad origin
  EXPECT_EQ(FileSeek(fd, 4, 0), 4);

  char part[8] = {};
  // Offset 7 plus 3 bytes ends exactly at the length of 10, so the read is full. From offset 8
  // just 2 of the 4 bytes asked are left. Starting at or past the end gives 0, and a negative
  // offset is an error.
  EXPECT_EQ(FileReadAt(fd, part, 3, 7), 3);
  EXPECT_EQ(std::string(part, 3), "789");
  EXPECT_EQ(FileReadAt(fd, part, 4, 8), 2);   // cut at the end
  EXPECT_EQ(FileReadAt(fd, part, 4, 10), 0);  // at the end
  EXPECT_EQ(FileReadAt(fd, part, 4, 50), 0);  // past it
  EXPECT_EQ(FileReadAt(fd, part, 4, -1), -1);
  // None of that moved the position.
  EXPECT_EQ(FileSeek(fd, 0, 1), 4);
  EXPECT_EQ(FileRead(fd, part, 2), 2);
  EXPECT_EQ(std::string(part, 2), "45");
  EXPECT_EQ(FileClose(fd), 1);
}

TEST(File, PositionedReadsFromManyThreads) {
  TempFolder temp;
  std::string content(64 * 1024, '\0');
  // i * 7 alone would repeat every 256 bytes. Adding i / 251 makes bytes 256 apart differ by 1 or
  // 2, so a chunk read from a wrong offset by that distance is noticed.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  WriteWhole(temp.Native() / "big.bin", content);
  const int32_t fd = FileOpen(temp.Path(u"big.bin").c_str(), kOpenRead);
  ASSERT_GE(fd, 0);
  // Parks the shared position at a known place; it is checked again after the threads are done, to
  // show that FileReadAt neither uses nor moves it.
  ASSERT_EQ(FileSeek(fd, 1234, 0), 1234);
  // One counter for each thread, so the threads write to separate elements and need no lock. The
  // expectation on them runs in the main thread after the joins.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      char chunk[97];
      for (int i = 0; i < 300; ++i) {
        // The divisor is 65536 - 97 = 65439, so the largest possible offset is 65438 and a chunk
        // from there ends at 65535, inside the file. Each read can therefore be expected to return
        // all 97 bytes.
        const int64_t at = (t * 7919 + i * 211) % static_cast<int64_t>(content.size() - sizeof(chunk));
        if (FileReadAt(fd, chunk, sizeof(chunk), at) != static_cast<int32_t>(sizeof(chunk)) ||
            std::memcmp(chunk, content.data() + at, sizeof(chunk)) != 0) {
          ++wrong[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_EQ(FileSeek(fd, 0, 1), 1234);
  FileClose(fd);
}

TEST(File, RefusedOpens) {
  TempFolder temp;
  std::filesystem::create_directory(temp.Native() / "folder");
  WriteWhole(temp.Native() / "x.txt", "x");
  EXPECT_EQ(FileOpen(temp.Path(u"missing.txt").c_str(), kOpenRead), -1);
  EXPECT_EQ(FileOpen(temp.Path(u"missing.txt").c_str(), kOpenReadWrite), -1);
  // Create makes the file but not its missing parent folder.
  EXPECT_EQ(FileOpen(temp.Path(u"nofolder\\new.txt").c_str(), kOpenCreate), -1);
  EXPECT_EQ(FileOpen(temp.Path(u"folder").c_str(), kOpenRead), -1);
  EXPECT_EQ(FileOpen(temp.Path(u"folder").c_str(), kOpenCreate), -1);
  // The file exists and could be opened otherwise, so the refusal comes from the mode value 3.
  EXPECT_EQ(FileOpen(temp.Path(u"x.txt").c_str(), 3), -1);
  EXPECT_EQ(FileOpen(nullptr, kOpenRead), -1);
  EXPECT_EQ(FileOpen(u"", kOpenRead), -1);
  // FileClose reports failure as 0, unlike the open, read and length calls, which use -1.
  EXPECT_EQ(FileClose(-1), 0);
  EXPECT_EQ(FileRead(-1, nullptr, 0), -1);
  EXPECT_EQ(FileLength(-1), -1);
}

// A failed open says why: nothing of that name (which a save may create), or
// something there that cannot be opened (which must be kept), with the
// system's reason.
TEST(File, AFailedOpenTellsMissingFromThere) {
  TempFolder temp;
  std::filesystem::create_directory(temp.Native() / "folder");
  WriteWhole(temp.Native() / "x.txt", "x");
  WriteWhole(temp.Native() / "held.txt", "held");
  // Another open that refuses readers: a lock of this file layer on POSIX,
  // a share mode on Win32 (another program holds the file the same way).
  const int32_t holder = FileOpen(temp.Path(u"held.txt").c_str(), kOpenReadWrite);
  ASSERT_GE(holder, 0);
  struct Case {
    std::u16string path;
    int32_t mode;
    bool missing;
  };
  const Case cases[] = {
      {temp.Path(u"missing.txt"), kOpenRead, true},
      {temp.Path(u"missing.txt"), kOpenReadWrite, true},
      {temp.Path(u"nofolder\\new.txt"), kOpenCreate, true},
      {temp.Path(u"nofolder\\old.txt"), kOpenRead, true},
      {temp.Path(u"x.txt\\below.txt"), kOpenRead, true},  // a file where a folder would be
      {u"", kOpenRead, true},
      {temp.Path(u"folder"), kOpenRead, false},
      {temp.Path(u"folder"), kOpenCreate, false},
      {temp.Path(u"held.txt"), kOpenRead, false},
      {temp.Path(u"held.txt"), kOpenReadWrite, false},
      {temp.Path(u"held.txt"), kOpenCreate, false},
      {temp.Path(u"x.txt"), 3, false},  // a bad mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path.c_str()) + " mode " + std::to_string(c.mode));
    SystemSetLastError(0);
    EXPECT_EQ(FileOpen(c.path.c_str(), c.mode), -1);
    const int32_t code = SystemLastError();
    EXPECT_NE(code, 0);
    EXPECT_EQ(FileErrorIsMissing(code), c.missing ? 1 : 0) << WideToUtf8(SystemErrorText(code).c_str());
    EXPECT_FALSE(SystemErrorText(code).empty());
  }
  EXPECT_EQ(FileErrorIsMissing(0), 0);
  FileClose(holder);
  // Nothing was changed by the refused opens.
  EXPECT_EQ(ReadWhole(temp.Native() / "held.txt"), "held");
  EXPECT_TRUE(std::filesystem::is_directory(temp.Native() / "folder"));
}

// A FIFO or a device is no file: refused at once in every mode (a FIFO with
// no writer would block a plain open for ever).
TEST(File, OnlyRegularFilesOpen) {
  TempFolder temp;
  std::vector<std::u16string> others;
  if (PathResolveIsActive()) {
    const std::string fifo = (temp.Native() / "fifo").string();
    ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
    others = {temp.Path(u"fifo"), u"\\dev\\null", u"\\dev\\tty"};
  } else {
    others = {u"CON", u"CONIN$", u"CONOUT$", u"NUL", temp.Path(u"NUL")};
  }
  for (const std::u16string& path : others) {
    for (int32_t mode : {kOpenRead, kOpenReadWrite, kOpenCreate}) {
      const int32_t fd = FileOpen(path.c_str(), mode);
      EXPECT_EQ(fd, -1) << std::string(path.begin(), path.end()) << " mode " << mode;
      // There, not missing: never created or completed over.
      EXPECT_EQ(FileErrorIsMissing(SystemLastError()), 0) << std::string(path.begin(), path.end());
      if (fd >= 0) FileClose(fd);
    }
  }
  if (PathResolveIsActive()) {
    EXPECT_TRUE(std::filesystem::is_fifo(temp.Native() / "fifo"));
  }
}

// Sharing between two opens of one file; the answers are the same on both
// platforms for the modes of this file layer.
TEST(File, SharingBetweenOpens) {
  struct Case {
    int32_t first;
    int32_t second;
    bool allowed;
  };
  // All nine pairs of the three modes. Just two readers may share a file; a holder that can write
  // shuts out every other open, and a reader shuts out every open that can write.
  const Case cases[] = {
      {kOpenRead, kOpenRead, true},        {kOpenRead, kOpenCreate, false},
      {kOpenRead, kOpenReadWrite, false},  {kOpenCreate, kOpenRead, false},
      {kOpenCreate, kOpenCreate, false},   {kOpenCreate, kOpenReadWrite, false},
      {kOpenReadWrite, kOpenRead, false},  {kOpenReadWrite, kOpenReadWrite, false},
      {kOpenReadWrite, kOpenCreate, false},
  };
  TempFolder temp;
  const std::u16string path = temp.Path(u"shared.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", second " << c.second);
    // Written anew for each pair, because a create in the previous round has emptied the file.
    WriteWhole(temp.Native() / "shared.dat", "keep me");
    const int32_t first = FileOpen(path.c_str(), c.first);
    ASSERT_GE(first, 0);
    const int32_t second = FileOpen(path.c_str(), c.second);
    EXPECT_EQ(second >= 0, c.allowed);
    if (second >= 0) FileClose(second);
    FileClose(first);
    // A refused create must not have truncated the file under its holder.
    if (c.first != kOpenCreate) {
      // When the first open is itself a create, the file is empty by right, so the content is
      // compared for the other modes alone.
      EXPECT_EQ(ReadWhole(temp.Native() / "shared.dat"), "keep me");
    }
    // Once the first is closed, the second is granted.
    const int32_t later = FileOpen(path.c_str(), c.second);
    EXPECT_GE(later, 0);
    FileClose(later);
  }
}

TEST(File, CreateTruncatesAndReadWriteKeeps) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"t.txt");
  WriteWhole(temp.Native() / "t.txt", "abcdef");
  int32_t fd = FileOpen(path.c_str(), kOpenReadWrite);
  ASSERT_GE(fd, 0);
  // Writing 2 bytes at position 2 turns "abcdef" into "abXYef". The positioned read sees them
  // through the same descriptor before it is closed.
  EXPECT_EQ(FileSeek(fd, 2, 0), 2);
  EXPECT_EQ(FileWrite(fd, "XY", 2), 2);
  char back[6];
  EXPECT_EQ(FileReadAt(fd, back, 6, 0), 6);
  EXPECT_EQ(std::string(back, 6), "abXYef");
  FileClose(fd);
  fd = FileOpen(path.c_str(), kOpenCreate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileLength(fd), 0);
  char one;
  EXPECT_EQ(FileRead(fd, &one, 1), -1);  // write only
  FileClose(fd);
  EXPECT_EQ(ReadWhole(temp.Native() / "t.txt"), "");
}
