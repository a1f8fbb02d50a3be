// Loading: both layouts, every check with its message in order, damaged and
// lying files, and failures of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "catalog_support.h"
#include "files/catalog.h"
#include "platform/file.h"

using cattest::Bytes;
using cattest::Member;
using cattest::MessageRecorder;
using cattest::TempFolder;

namespace {

// Feeds hand-made catalog files to the loader and checks the result, the messages and what the
// catalog then holds. Many tests hand their bytes to LoadBytes, which writes x.cat, loads it while
// a recorder listens and, after a failure, probes whether the file was left open. Tests that need
// the loading constructor or the failing memory manager load the file themselves under their own
// recorder. With that manager the order is attach, choose the call to fail, load, detach.
std::string Utf8(const std::u16string& s) { return WideToUtf8(s.c_str()); }

// Loads bytes as a catalog file: the result, and the messages reported.
struct LoadResult {
  bool loaded;
  std::vector<std::string> messages;
  std::string path;  // as UTF-8, for the expected texts
};

// The catalog is loaded into keep when one is given, so that the caller can inspect it afterwards;
// otherwise into a local one that ends with this call. Each call writes x.cat anew, so one folder
// serves a whole series of inputs.
LoadResult LoadBytes(const TempFolder& folder, const std::string& bytes, fmgCatalogClass* keep = nullptr) {
  folder.Write(u"x.cat", bytes);
  // Must exist before Load runs, or the messages of the load would go unrecorded.
  MessageRecorder recorder;
  fmgCatalogClass local;
  fmgCatalogClass& catalog = keep != nullptr ? *keep : local;
  const std::u16string path = folder.Path(u"x.cat");
  const bool loaded = catalog.Load(path.c_str()) != 0;
  // The return value and the state of the object have to agree, on success as well as on failure.
  EXPECT_EQ(loaded, catalog.IsOpen() != 0);
  if (!loaded) {
    // No descriptor is left: the file can be opened exclusively again.
    const int32_t fd = FileOpen(path.c_str(), kOpenCreate);
    EXPECT_GE(fd, 0) << "a failed load left the catalog file open";
    if (fd >= 0) {
      // Writes the same bytes back through the probe's descriptor, so that x.cat has its contents
      // again whatever the opening did to them.
      FileWrite(fd, bytes.data(), static_cast<int32_t>(bytes.size()));
      FileClose(fd);
    }
  }
  return {loaded, recorder.Texts(), Utf8(path)};
}

// Version 1 header with the counts given.
Bytes Header(int64_t files, int64_t extensions, int64_t data = 0, uint16_t version = 1) {
  Bytes b;
  b.Wide(u"CAT").U16(version).U16(0).I32(files).I32(extensions).I32(data);
  return b;
}

TEST(CatalogLoader, LoadsAVersionOneCatalog) {
  TempFolder folder;
  fmgCatalogClass catalog;
  // The names and one extension are given in lower case on purpose, since the expectations below
  // ask for the upper-cased form.
  const auto r = LoadBytes(folder,
                           cattest::VersionOne({{u"a\\b\\f.ini", "hello"}, {u"G.TXT", "world!"}}, {u"ini", u"TXT"}),
                           &catalog);
  ASSERT_TRUE(r.loaded);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(catalog.Header().nFileCount, 2);
  EXPECT_EQ(catalog.Header().nExtensionCount, 2);
  EXPECT_EQ(catalog.Header().nDataSize, 11);
  ASSERT_EQ(catalog.MemberCount(), 2);
  EXPECT_EQ(std::u16string(catalog.Member(0)->pszName), u"A\\B\\F.INI");  // upper-cased once
  EXPECT_EQ(catalog.Member(1)->nSize, 6);
  EXPECT_EQ(std::u16string(catalog.Extension(0)), u"INI");
  // G.TXT has no directory and adds no entry, which leaves A\B alone.
  ASSERT_EQ(catalog.DirectoryCount(), 1);
  EXPECT_EQ(std::u16string(catalog.Directory(0)), u"A\\B");
  EXPECT_EQ(std::u16string(catalog.Path()), folder.Path(u"x.cat"));
  // Ties the two lengths together: the table ends at 24 + 32 + 24 + 2 * 12 = 104, and the 11 bytes
  // of data bring the file to 115.
  EXPECT_EQ(catalog.TableEnd() + 11, catalog.FileLength());
}

TEST(CatalogLoader, ReportsEveryCheckWithItsMessage) {
  TempFolder folder;
  const std::string p = Utf8(folder.Path(u"x.cat"));
  // Puts the path of x.cat in place of the first %s. The path is the same for all cases, because
  // LoadBytes writes to that name in this folder each time.
  auto named = [&](const std::string& format) {
    std::string text = format;
    text.replace(text.find("%s"), 2, p);
    return text;
  };
  // The cases sit on the edges of each check. A name length counts bytes with the terminator, so
  // 128 characters give 2 * 129 = 258, which loads, while 260 is refused, as are zero, negative
  // and odd lengths. A length that runs past the end of the file reports the index of the record,
  // counted from 0. Counts below zero load as if there were nothing to read. The last case has a
  // bad version and a bad name length, and the version is what gets reported.
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // "" for a load that succeeds
  } cases[] = {
      {"empty file", "", named("Error reading CatalogHeader for %s!")},
      {"23 bytes", Header(0, 0).Data().substr(0, 23), named("Error reading CatalogHeader for %s!")},
      {"version 2", Header(0, 0, 0, 2).Data(), named("%s is not a correct version! (2)")},
      {"version read signed", Header(0, 0, 0, 0xFFFF).Data(), named("%s is not a correct version! (-1)")},
      {"magic in lower case", Bytes().Wide(u"cat").U16(1).U16(0).I32(0).I32(0).I32(0).Data(), ""},
      {"magic without terminator", Bytes().Wide(u"CATS", false).U16(1).U16(0).I32(0).I32(0).I32(0).Data(),
       named("%s is not a catalog file!")},
      {"not a catalog", std::string(40, 'x'), named("%s is not a catalog file!")},
      {"legacy header cut at 24", Bytes().Narrow("CAT").Raw(std::string(20, '\0')).Data(),
       named("Error reading CatalogHeader for %s!")},
      {"name of 128 characters", Header(1, 0).I32(0).I32(0).I32(258).Wide(std::u16string(128, u'N')).Data(), ""},
      {"name length 260", Header(1, 0).I32(0).I32(0).I32(260).Wide(std::u16string(129, u'N')).Data(),
       named("Error while reading catalog %s: invalid filename length 260!")},
      {"name length 0", Header(1, 0).I32(0).I32(0).I32(0).Data(),
       named("Error while reading catalog %s: invalid filename length 0!")},
      {"name length negative", Header(1, 0).I32(0).I32(0).I32(-4).Wide(u"A").Data(),
       named("Error while reading catalog %s: invalid filename length -4!")},
      {"name length odd", Header(1, 0).I32(0).I32(0).I32(3).Wide(u"A").Data(),
       named("Error while reading catalog %s: invalid filename length 3!")},
      {"name without terminator", Header(1, 0).I32(0).I32(0).I32(4).Wide(u"AB", false).Data(),
       named("Error while reading catalog %s: invalid filename length 4!")},
      {"cut inside a name", Header(1, 0).I32(0).I32(0).I32(8).Wide(u"A").Data(),
       named("Error while reading catalog %s: unable to read filename 0!")},
      {"cut inside a field", Header(1, 0).I32(0).Data() + "\x01",
       named("Error while reading catalog %s: unable to read filename 0!")},
      {"one record fewer than counted", Header(2, 0).I32(0).I32(0).I32(4).Wide(u"A").Data(),
       named("Error while reading catalog %s: unable to read filename 1!")},
      {"a count that is huge", Header(0x7FFFFFFF, 0).I32(0).I32(0).I32(4).Wide(u"A").Data(),
       named("Error while reading catalog %s: unable to read filename 1!")},
      {"counts below zero", Header(-5, -7, -1).Data(), ""},
      {"extension length 260", Header(0, 1).I32(260).Data(),
       named("Error while reading catalog %s: invalid extension length 260!")},
      {"extension length 0", Header(0, 1).I32(0).Data(),
       named("Error while reading catalog %s: invalid extension length 0!")},
      {"extension cut short", Header(0, 2).I32(8).Wide(u"INI").I32(8).Wide(u"T").Data(),
       named("Error while reading catalog %s: unable to read extension 1!")},
      {"extension without terminator", Header(0, 1).I32(6).Wide(u"INI", false).Data(),
       named("Error while reading catalog %s: invalid extension length 6!")},
      {"first failure wins", Header(2, 0, 0, 3).I32(0).I32(0).I32(0).Data(),
       named("%s is not a correct version! (3)")},
  };
  for (const Case& k : cases) {
    const auto r = LoadBytes(folder, k.bytes);
    if (k.message.empty()) {
      EXPECT_TRUE(r.loaded) << k.what;
      EXPECT_TRUE(r.messages.empty()) << k.what;
    } else {
      EXPECT_FALSE(r.loaded) << k.what;
      // Compares the whole list, so a second message after the right one fails the case too.
      EXPECT_EQ(r.messages, std::vector<std::string>{k.message}) << k.what;
    }
  }
}

TEST(CatalogLoader, AMissingFileIsReported) {
  TempFolder folder;
  MessageRecorder recorder;
  // The constructor with a path loads at once, which is why the recorder is declared above it.
  fmgCatalogClass catalog(folder.Path(u"absent.cat").c_str());
  EXPECT_FALSE(catalog.IsOpen());
  EXPECT_EQ(recorder.Texts(),
            std::vector<std::string>{"Unable to open catalog file " + Utf8(folder.Path(u"absent.cat")) + "!"});
}

TEST(CatalogLoader, EveryCutOfAGoodCatalogFailsCleanly) {
  TempFolder folder;
  const std::string good =
      cattest::VersionOne({{u"A\\F.INI", "abc"}, {u"G.TXT", "de"}, {u"B\\C\\H.INI", ""}}, {u"INI", u"TXT"});
  // The members hold 3 + 2 + 0 bytes of data at the end of the file, so taking off 5 leaves
  // header, records and extensions: 132 bytes here.
  const std::size_t table = good.size() - 5;
  // Stops short of the full table, so in each round at least one byte of it is missing, be it in
  // the magic, a count, a name or the last extension.
  for (std::size_t cut = 0; cut < table; ++cut) {
    const auto r = LoadBytes(folder, good.substr(0, cut));
    EXPECT_FALSE(r.loaded) << cut;
    EXPECT_EQ(r.messages.size(), 1u) << cut;
  }
  // Without the data area the table is whole: the catalog loads and its
  // members read nothing past the end of the file.
  fmgCatalogClass catalog;
  ASSERT_TRUE(LoadBytes(folder, good.substr(0, table), &catalog).loaded);
  fmgFileHandleRecord* member = catalog.OpenMember(0, 65536);
  char buffer[8];
  // The member claims 3 bytes, but its offset is the end of the shortened file, so the read gives
  // 0 bytes.
  EXPECT_EQ(catalog.ReadMember(member, buffer, 8), 0);
  catalog.CloseMember(member);
}

TEST(CatalogLoader, FlagsSharedContentsInVersionOne) {
  TempFolder folder;
  Bytes b = Header(4, 1, 6);
  b.I32(100).I32(4).I32(8).Wide(u"A.X");
  b.I32(100).I32(4).I32(8).Wide(u"B.X");   // same offset: shared
  b.I32(102).I32(2).I32(8).Wide(u"C.X");   // inside the first: shared
  b.I32(104).I32(2).I32(8).Wide(u"D.X");   // after it: new content
  b.I32(4).Wide(u"X");
  fmgCatalogClass catalog;
  ASSERT_TRUE(LoadBytes(folder, b.Data() + std::string(20, 'z'), &catalog).loaded);
  // The first record covers 100 to 103. The second starts at the same place and the third at 102,
  // within that range, so both are flagged; the fourth starts at 104, the first byte past it, and
  // is not.
  const uint32_t expected[] = {0, 1, 1, 0};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(catalog.Member(i)->nFlags, expected[i]) << i;
}

TEST(CatalogLoader, LegacyCatalogsTakeSizesFromOffsetsAndNamesFromTheAnsiCodePage) {
  TempFolder folder;
  Bytes b;
  // The legacy header is 28 bytes: a narrow magic of 4, 12 bytes of zeros, then the two counts and
  // the data size.
  b.Narrow("cat").Raw(std::string(12, '\0')).I32(3).I32(1).I32(450);
  for (const auto& [offset, name] : std::vector<std::pair<int32_t, std::string>>{
           {100, "a.ini"}, {250, "d\\b.ini"}, {400, "\xE9t\xE9"}}) {
    // A legacy record has no size field, just offset, name length and name. The length counts
    // single bytes with the terminator, so "a.ini" gives 6.
    b.I32(offset).I32(static_cast<int64_t>(name.size() + 1)).Narrow(name);
  }
  b.I32(4).Narrow("ini");
  fmgCatalogClass catalog;
  const auto r = LoadBytes(folder, b.Data(), &catalog);
  ASSERT_TRUE(r.loaded) << (r.messages.empty() ? "" : r.messages[0]);
  ASSERT_EQ(catalog.MemberCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // The first two sizes are the distances to the next offset, 250 - 100 and 400 - 250. The last
    // record has no successor; its 150 agrees with 100 + 450 - 400, the end of the data area less
    // its own offset.
    EXPECT_EQ(catalog.Member(i)->nSize, 150) << i;
    EXPECT_EQ(catalog.Member(i)->nFlags, 0u) << i;
  }
  EXPECT_EQ(std::u16string(catalog.Member(1)->pszName), u"D\\B.INI");
  // Expects an ANSI code page that maps byte E9 to U+00E9, as Windows-1252 does. The t between
  // them is folded, the accented letters are not.
  EXPECT_EQ(std::u16string(catalog.Member(2)->pszName), u"\u00E9T\u00E9");  // only A-Z are folded
  EXPECT_EQ(std::u16string(catalog.Extension(0)), u"INI");
  EXPECT_EQ(catalog.Header().nReserved, 0);
  EXPECT_EQ(catalog.Header().nDataSize, 450);
}

// Names of every length a record allows, of characters around the folded
// range and of backslashes, some cut short by an early terminator: each is
// stored as its upper-cased text up to the first terminator, and each
// directory (the text before the last backslash) is listed once, in order.
TEST(CatalogLoader, DecodesNamesOfEveryLengthAndListsTheirDirectories) {
  // Picks the neighbours of a to z (the backquote and the brace) and characters such as 0x0161 and
  // 0x8061, whose low byte alone looks like a small a. Values from 0x8000 up turn negative in
  // signed 16-bit comparisons. A folding that works on bytes or on signed units would change one
  // of these or miss a letter. The backslash occurs twice, so that directories are frequent.
  const char16_t alphabet[] = {u'a', u'z', u'A', u'Z', u'`', u'{', u'm', u'0', u'\\', u'.', 0x0161, 0x8061,
                               0xFF41, 0xFFFF, 0x7FFF, 0x8000, 0x0141, 0x007A, 0x005C};
  // A fixed seed, and mt19937 gives the same sequence everywhere, so a failing index names the
  // same record on each run.
  std::mt19937 random(5);
  Bytes b;
  std::vector<std::u16string> expected;
  std::vector<std::u16string> directories;
  const int32_t count = 3 * 129;
  b.Wide(u"CAT").U16(1).U16(0).I32(count).I32(0).I32(0);
  for (int32_t i = 0; i < count; ++i) {
    // Runs through 1 to 129 three times: from an empty name with just its terminator up to the
    // longest name of 128 characters.
    const int32_t units = 1 + i % 129;  // with the terminator
    std::u16string text;
    for (int32_t k = 0; k + 1 < units; ++k) text += alphabet[random() % (sizeof(alphabet) / sizeof(alphabet[0]))];
    // The first round of 129 keeps its names whole; in the later ones about half are cut. The
    // conditions are tested from left to right and draw from random only when reached, so
    // reordering them changes all the names that follow.
    if (i >= 129 && units > 2 && random() % 2 == 0) text[random() % (units - 1)] = u'\0';  // an early end
    // The length still covers the full text, including what lies behind an early terminator, so
    // the loader has to step over those units to find the next record.
    b.I32(0).I32(0).I32(2 * units).Wide(text);
    std::u16string name = text.substr(0, text.find(u'\0'));
    for (char16_t& c : name) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    expected.push_back(name);
    const std::size_t slash = name.rfind(u'\\');
    // A name whose last backslash is its first character has an empty directory, and that is not
    // listed.
    if (slash != std::u16string::npos && slash > 0) {
      const std::u16string dir = name.substr(0, slash);
      // The directory made of a dot and a backslash, as in a name with two backslashes after a
      // leading dot, is left out as well. Comparing after folding makes names that differ in case
      // share one entry.
      if (dir != u".\\" && std::find(directories.begin(), directories.end(), dir) == directories.end()) {
        directories.push_back(dir);
      }
    }
  }
  TempFolder folder;
  fmgCatalogClass catalog;
  const auto r = LoadBytes(folder, b.Data(), &catalog);
  ASSERT_TRUE(r.loaded) << (r.messages.empty() ? "" : r.messages[0]);
  ASSERT_EQ(catalog.MemberCount(), count);
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(std::u16string(catalog.Member(i)->pszName), expected[i]) << i;
    // The length stored is that of the text before the first terminator, not the one given in the
    // record.
    EXPECT_EQ(catalog.Member(i)->nNameLength, static_cast<int32_t>(expected[i].size())) << i;
  }
  ASSERT_EQ(catalog.DirectoryCount(), static_cast<int32_t>(directories.size()));
  for (int32_t j = 0; j < catalog.DirectoryCount(); ++j) {
    EXPECT_EQ(std::u16string(catalog.Directory(j)), directories[j]) << j;
  }
}

TEST(CatalogLoader, HoldsAtMost65534Records) {
  TempFolder folder;
  // The last count that fits and the first that does not. All records are alike and valid, so the
  // count alone decides the result.
  for (int32_t count : {65534, 65535}) {
    Bytes b = Header(count, 0);
    for (int32_t i = 0; i < count; ++i) b.I32(0).I32(0).I32(4).Wide(u"A");
    const auto r = LoadBytes(folder, b.Data());
    if (count == 65534) {
      EXPECT_TRUE(r.loaded);
    } else {
      EXPECT_FALSE(r.loaded);
      EXPECT_EQ(r.messages, std::vector<std::string>{"Unable to append new file header to the header list!"});
    }
  }
}

// As many directories as records: the directory list is not held to the
// array's growth limit of 32,768.
TEST(CatalogLoader, EveryRecordMayHaveADirectoryOfItsOwn) {
  TempFolder folder;
  const int32_t count = 65534;
  Bytes b = Header(count, 1);
  auto name = [](int32_t i) {
    std::u16string text = u"D";
    for (char c : std::to_string(i)) text += static_cast<char16_t>(c);
    // The tail "\F.INI" is 6 characters long, which the check further down takes off to get the
    // directory.
    return text + u"\\F.INI";
  };
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string text = name(i);
    b.I32(0).I32(0).I32(2 * static_cast<int64_t>(text.size() + 1)).Wide(text);
  }
  b.I32(8).Wide(u"INI");
  fmgCatalogClass catalog;
  const auto r = LoadBytes(folder, b.Data(), &catalog);
  ASSERT_TRUE(r.loaded) << (r.messages.empty() ? "" : r.messages[0]);
  EXPECT_EQ(catalog.DirectoryCount(), count);
  // Takes the two ends and both sides of 32,768, where a list held to that limit would stop.
  for (int32_t i : {0, 32767, 32768, 40000, count - 1}) {
    EXPECT_EQ(std::u16string(catalog.Directory(i)), name(i).substr(0, name(i).size() - 6)) << i;
    // The X in front makes the request's directory longer than the stored one, so the member must
    // be found by the tail of the directory. CurrentMember then shows which of the equally named
    // files was chosen.
    EXPECT_EQ(catalog.FindMember((u"X\\" + name(i)).c_str(), u"INI"), 1) << i;
    EXPECT_EQ(catalog.CurrentMember(), i);
  }
}

// A header that claims billions of records at the head of a large (sparse)
// file: what is reserved stays within the format's caps, not the file's
// length.
TEST(CatalogLoader, AHugeClaimInALargeFileReservesNoMoreThanTheCaps) {
  TempFolder folder;
  folder.Write(u"x.cat", Header(0x7FFFFFF0, 0x7FFFFFF0).I32(0).I32(0).I32(4).Wide(u"A").Data());
  // The grown part reads as zeros, so the second record has a name length of 0 and the load fails
  // there, after the space for the records has been reserved.
  std::filesystem::resize_file(folder.Native(u"x.cat"), 256ll * 1024 * 1024);
  auto& memory = cattest::FailingMemory();
  MessageRecorder recorder;
  {
    memory.Attach();
    // With 0 no allocation is made to fail; the manager is attached to measure the largest
    // request.
    memory.FailCall(0);
    fmgCatalogClass catalog(folder.Path(u"x.cat").c_str());
    memory.Detach();
    EXPECT_FALSE(catalog.IsOpen());
  }
  // 65,534 records of the table and the index slots for them: under 4 MiB
  // (the file's length would justify 18 million records).
  EXPECT_LT(memory.Largest(), 4u * 1024u * 1024u);
}

// The counterpart of the test above with a file of 40 bytes: here the length of the file, not the
// cap of the format, has to limit what is reserved.
TEST(CatalogLoader, CountsFromTheFileNeverDecideAnAllocationAlone) {
  TempFolder folder;
  auto& memory = cattest::FailingMemory();
  const std::string liar = Header(0x7FFFFFF0, 0x7FFFFFF0).I32(0).I32(0).I32(4).Wide(u"A").Data();
  folder.Write(u"x.cat", liar);
  MessageRecorder recorder;
  {
    memory.Attach();
    memory.FailCall(0);
    fmgCatalogClass catalog(folder.Path(u"x.cat").c_str());
    memory.Detach();
    EXPECT_FALSE(catalog.IsOpen());
  }
  // The table could hold two records at most: nothing near a gigabyte.
  EXPECT_LT(memory.Largest(), 64u * 1024u);
}

// Loads the same catalog again and again and makes the first allocation fail, then the second, and
// so on. Each round must end either in a working catalog without messages or in a failed load with
// exactly one known message, and in both cases without a block left over.
TEST(CatalogLoader, EveryFailedAllocationFailsTheLoadWithItsReport) {
  TempFolder folder;
  std::vector<Member> members;
  for (int i = 0; i < 40; ++i) {
    members.push_back({u"D" + std::u16string(1, static_cast<char16_t>(u'A' + i % 12)) + u"\\F" +
                           std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u".INI",
                       "x"});
  }
  std::vector<std::u16string> extensions;
  for (int i = 0; i < 12; ++i) extensions.push_back(u"E" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  extensions.push_back(u"INI");
  folder.Write(u"x.cat", cattest::VersionOne(members, extensions));
  const std::u16string path = folder.Path(u"x.cat");
  auto& memory = cattest::FailingMemory();
  const std::vector<std::string> allowed = {
      "Unable to allocate memory for catalog header!", "Unable to append new file header to the header list!",
      "Unable to allocate memory for catalog extension!", "Unable to append new extension to the extension list!",
      "Unable to allocate memory for the index of catalog " + Utf8(path) + "!"};
  int failures = 0;
  for (int64_t n = 1;; ++n) {
    MessageRecorder recorder;
    memory.Attach();
    // Taken after attaching and before the catalog exists, so that the later comparison sees just
    // the blocks of this round.
    const std::size_t live = memory.LiveBlocks();
    memory.FailCall(n);
    bool loaded;
    {
      fmgCatalogClass catalog(path.c_str());
      loaded = catalog.IsOpen() != 0;
      if (loaded) {
        // A load that got past a failed allocation must still give a usable catalog. Member 1 is
        // DB\FB.INI, found here through a longer directory.
        EXPECT_EQ(catalog.FindMember(u"X\\DB\\FB.INI", u"INI"), 1);
      }
    }
    // Read after the inner block has ended, so allocations made by the lookup are counted too, and
    // before the setting is cleared.
    const bool failed = memory.Failed();
    memory.FailCall(0);
    EXPECT_EQ(memory.LiveBlocks(), live) << n;  // nothing kept, whatever failed
    memory.Detach();
    // The way out of the endless loop: once n is larger than the number of allocations in a round,
    // none has failed.
    if (!failed) break;  // every allocation has been failed once
    const auto texts = recorder.Texts();
    if (loaded) {
      // Only a reservation may fail harmlessly: the array then grows.
      EXPECT_TRUE(texts.empty()) << n;
      continue;
    }
    ++failures;
    ASSERT_EQ(texts.size(), 1u) << n;
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), texts[0]), allowed.end()) << texts[0];
  }
  // Keeps the test from passing on empty ground: if the loader's allocations no longer went
  // through this manager, the loop would end in its first round with no failure seen.
  EXPECT_GE(failures, 5);
}

}  // namespace
