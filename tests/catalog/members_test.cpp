// Open members: reads that never leave the member or the file, seeking,
// several threads reading at once, and close refused while members are open.
#include <gtest/gtest.h>

#include <thread>

#include "catalog_support.h"
#include "files/catalog.h"

using cattest::Bytes;
using cattest::MessageRecorder;
using cattest::TempFolder;

namespace {

struct Opened {
  explicit Opened(const std::string& bytes) {
    folder.Write(u"m.cat", bytes);
    catalog.Load(folder.Path(u"m.cat").c_str());
  }
  std::string ReadAll(fmgFileHandleRecord* record, uint32_t chunk = 7) {
    std::string out;
    char buffer[64];
    for (int32_t got; (got = catalog.ReadMember(record, buffer, chunk)) > 0;) out.append(buffer, got);
    return out;
  }
  TempFolder folder;
  fmgCatalogClass catalog;
};

TEST(CatalogMembers, ReadsStopAtTheMembersEnd) {
  Opened c(cattest::VersionOne({{u"A.TXT", "0123456789"}, {u"B.TXT", "abcdefghijklmnopqrstuvwxyz"}}, {u"TXT"}));
  ASSERT_TRUE(c.catalog.IsOpen());
  ASSERT_EQ(c.catalog.FindMember(u"B.TXT", u"TXT"), 1);
  EXPECT_EQ(c.catalog.MemberSize(), 26);
  fmgFileHandleRecord* b = c.catalog.OpenCurrentMember(131072);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pCatalog, &c.catalog);
  EXPECT_EQ(b->nHandle, 131072);
  EXPECT_EQ(b->nStart, c.catalog.Member(1)->nOffset);
  EXPECT_EQ(b->nPosition, b->nStart);
  EXPECT_EQ(b->nSize, 26);
  EXPECT_EQ(c.catalog.OpenFileCount(), 1);

  // 100 bytes asked 10 before the end: 10 read; then nothing.
  EXPECT_EQ(c.catalog.SeekMember(b, 16, fmgSeekStart), b->nStart + 16);
  char buffer[100];
  EXPECT_EQ(c.catalog.ReadMember(b, buffer, 100), 10);
  EXPECT_EQ(std::string(buffer, 10), "qrstuvwxyz");
  EXPECT_EQ(c.catalog.ReadMember(b, buffer, 100), 0);

  fmgFileHandleRecord* a = c.catalog.OpenMember(0, 65536);
  EXPECT_EQ(c.ReadAll(a), "0123456789");  // never runs into B's bytes
  c.catalog.CloseMember(a);
  c.catalog.CloseMember(b);
  EXPECT_EQ(c.catalog.OpenFileCount(), 0);
}

TEST(CatalogMembers, SeeksFromStartCurrentAndEnd) {
  Opened c(cattest::VersionOne({{u"A.TXT", "0123456789"}}, {u"TXT"}));
  fmgFileHandleRecord* a = c.catalog.OpenMember(0, 65536);
  const int32_t start = a->nStart;
  char byte;
  struct Step {
    int32_t offset, origin, position;  // position from the member's start
    int32_t read;                      // what a one-byte read then gives (-1: nothing)
  } steps[] = {
      {4, fmgSeekStart, 4, '4'},   {0, fmgSeekCurrent, 5, '5'},  {-3, fmgSeekEnd, 7, '7'},
      {-20, fmgSeekCurrent, -12, -1},  // before the member: nothing is read
      {0, fmgSeekEnd, 10, -1},     {5, fmgSeekEnd, 15, -1},      {3, 7, 15, -1},  // unknown origin: stays
  };
  for (const Step& s : steps) {
    EXPECT_EQ(c.catalog.SeekMember(a, s.offset, s.origin), start + s.position) << s.offset << "/" << s.origin;
    const int32_t got = c.catalog.ReadMember(a, &byte, 1);
    if (s.read < 0) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(a->nPosition, start + s.position);
    } else {
      EXPECT_EQ(got, 1);
      EXPECT_EQ(byte, static_cast<char>(s.read));
    }
  }
  // Seeks saturate instead of wrapping the 32-bit position.
  EXPECT_EQ(c.catalog.SeekMember(a, INT32_MAX, fmgSeekEnd), INT32_MAX);
  EXPECT_EQ(c.catalog.ReadMember(a, &byte, 1), 0);
  c.catalog.CloseMember(a);
}

TEST(CatalogMembers, RecordsThatLieNeverReadOutsideTheFile) {
  // Offsets and sizes past the end of the file, negative, or overlapping
  // the table: the catalog loads, and every read stays inside the file and
  // inside the member.
  Bytes b;
  b.Wide(u"CAT").U16(1).U16(0).I32(5).I32(1).I32(0);
  const int64_t table = 24 + 5 * (12 + 8) + 4 + 4;
  b.I32(table).I32(1000).I32(8).Wide(u"A.X");          // runs past the end
  b.I32(-50).I32(60).I32(8).Wide(u"B.X");              // starts before the file
  b.I32(table + 100000).I32(5).I32(8).Wide(u"C.X");    // wholly past the end
  b.I32(0).I32(24).I32(8).Wide(u"D.X");                // the header itself
  b.I32(table).I32(-7).I32(8).Wide(u"E.X");            // a negative size
  b.I32(4).Wide(u"X");
  b.Raw("DATA!");
  Opened c(b.Data());
  ASSERT_TRUE(c.catalog.IsOpen());
  const std::string file = c.folder.Read(u"m.cat");
  auto read = [&](int32_t index) {
    fmgFileHandleRecord* r = c.catalog.OpenMember(index, 65536 * (index + 1));
    const std::string bytes = c.ReadAll(r, 64);
    c.catalog.CloseMember(r);
    return bytes;
  };
  EXPECT_EQ(read(0), "DATA!");
  EXPECT_EQ(read(1), "");  // position -50 is outside the file
  EXPECT_EQ(read(2), "");
  EXPECT_EQ(read(3), file.substr(0, 24));
  EXPECT_EQ(read(4), "");
}

TEST(CatalogMembers, SeveralThreadsReadTheirOwnMembersAtOnce) {
  std::vector<cattest::Member> members;
  for (int i = 0; i < 16; ++i) {
    std::string data;
    for (int k = 0; k < 3000 + 101 * i; ++k) data.push_back(static_cast<char>('a' + (i + k / 7) % 26));
    members.push_back({u"M" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u".BIN", data});
  }
  Opened c(cattest::VersionOne(members, {u"BIN"}));
  ASSERT_TRUE(c.catalog.IsOpen());
  std::vector<fmgFileHandleRecord*> records;
  for (int i = 0; i < 16; ++i) records.push_back(c.catalog.OpenMember(i, 65536 * (i + 1)));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        for (int i = t; i < 16; i += 8) {
          c.catalog.SeekMember(records[i], 0, fmgSeekStart);
          std::string out;
          char buffer[97];
          for (int32_t got; (got = c.catalog.ReadMember(records[i], buffer, sizeof(buffer))) > 0;) out.append(buffer, got);
          if (out != members[i].data) ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  for (auto* r : records) c.catalog.CloseMember(r);
}

TEST(CatalogMembers, CloseIsRefusedWhileMembersAreOpen) {
  Opened c(cattest::VersionOne({{u"A.TXT", "x"}}, {u"TXT"}));
  fmgFileHandleRecord* a = c.catalog.OpenMember(0, 65536);
  MessageRecorder recorder;
  EXPECT_EQ(c.catalog.Close(), 0);
  EXPECT_TRUE(c.catalog.IsOpen());
  EXPECT_EQ(recorder.Texts(),
            std::vector<std::string>{"Catalog file " + WideToUtf8(c.folder.Path(u"m.cat").c_str()) +
                                     " is still in use! (OpenFileCount = 1)"});
  char byte = 0;
  EXPECT_EQ(c.catalog.ReadMember(a, &byte, 1), 1);  // still readable
  EXPECT_EQ(c.catalog.Load(c.folder.Path(u"m.cat").c_str()), 0);  // reloading needs a close too
  EXPECT_TRUE(c.catalog.IsOpen());
  EXPECT_EQ(c.catalog.OpenFileCount(), 1);
  recorder.Clear();
  c.catalog.CloseMember(a);
  EXPECT_EQ(c.catalog.Close(), 1);
  EXPECT_FALSE(c.catalog.IsOpen());
  EXPECT_EQ(c.catalog.MemberCount(), 0);
  EXPECT_EQ(c.catalog.FindMember(u"A.TXT", u"TXT"), 0);  // a closed catalog finds nothing
  EXPECT_EQ(c.catalog.OpenMember(0, 65536), nullptr);
}

TEST(CatalogMembers, AnOpenThatFindsNoMemoryChangesNothing) {
  Opened c(cattest::VersionOne({{u"A.TXT", "x"}}, {u"TXT"}));
  auto& memory = cattest::FailingMemory();
  memory.Attach();
  memory.FailCall(1);
  fmgFileHandleRecord* a = c.catalog.OpenMember(0, 65536);
  memory.FailCall(0);
  memory.Detach();
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(c.catalog.OpenFileCount(), 0);
}

}  // namespace
