// The builder: its exact layout, shared contents, dropped sources, and the
// same bytes as the plain compare-with-every-earlier-source algorithm; a save
// that fails leaves nothing under the output name.
#include <gtest/gtest.h>

#include <random>

#include "catalog_support.h"
#include "files/catalog.h"
#include "files/catalog_builder.h"
#include "platform/file_faults.h"
#include "util/path.h"

using cattest::Bytes;
using cattest::MessageRecorder;
using cattest::TempFolder;

namespace {

// Folds only a to z, by subtracting 32, and leaves every other character as it is. The tests use
// it to predict the upper-case paths that the builder stores and reports.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return s;
}

// The catalog the plain algorithm writes: each source compared byte by
// byte with every earlier unshared source of its size (read again from
// disk), offsets in record order, extensions of the source paths.
std::string ReferenceBuild(const TempFolder& folder, const std::vector<std::u16string>& specifications) {
  // source keeps the caller's spelling, because the file is read from disk again under it, while
  // path is the upper-case form from which the stored name and the extension are cut. offset
  // counts from the start of the data area until the table size is known.
  struct Record {
    std::u16string source, path, stored;
    std::string data;
    bool missing = false, shared = false;
    int64_t offset = 0;
  };
  std::vector<Record> records;
  // The header takes 24 bytes: "CAT" with its terminator 8, two 16-bit fields 4, three 32-bit
  // fields 12. Records and extensions are added to table as they are found.
  int64_t table = 24, data = 0;
  auto readFile = [&](const std::u16string& path, std::string* out) {
    // Native takes a path relative to the test folder, so the folder and the separator after it
    // are cut off. A source must therefore lie inside that folder.
    std::ifstream in(folder.Native(path.substr(folder.Path().size() + 1)), std::ios::binary);
    if (!in) return false;
    *out = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  };
  for (const auto& spec : specifications) {
    Record r;
    const std::u16string upper = Upper(spec);
    // Everything before the first comma is the path and the number after it is how many parent
    // folders the stored name keeps. Without a comma, find gives npos, substr takes the whole text
    // and the level count is 0.
    const std::size_t comma = upper.find(u',');
    r.path = upper.substr(0, comma);
    r.source = spec.substr(0, comma);
    const int levels = comma == std::u16string::npos ? 0 : std::stoi(WideToUtf8(upper.substr(comma + 1).c_str()));
    if (!readFile(spec.substr(0, comma), &r.data)) {
      r.missing = true;
      records.push_back(r);
      continue;
    }
    // Comparing with unshared records is enough, since the first holder of any content is itself
    // unshared. Empty sources match too: a second one becomes shared with the first and takes its
    // offset.
    for (const Record& earlier : records) {
      std::string again;
      if (earlier.missing || earlier.shared || earlier.data.size() != r.data.size()) continue;
      if (readFile(earlier.source, &again) && again == r.data) {
        r.shared = true;
        r.offset = earlier.offset;
        break;
      }
    }
    if (!r.shared) {
      // Relative to the data area for now. Absolute offsets must wait, because each later record
      // and extension still moves the start of the data.
      r.offset = data;
      data += static_cast<int64_t>(r.data.size());
    }
    char16_t stored[260];
    GetTailPath(r.path.c_str(), stored, 260, levels);
    r.stored = stored;
    // Three 32-bit fields take 12 bytes and the name 2 * (n + 1) with its terminator, so 14 + 2n
    // in all. "A.INI" with 5 characters makes a record of 24 bytes.
    table += 14 + 2 * static_cast<int64_t>(r.stored.size());
    records.push_back(r);
  }
  // Distinct extensions in the order they first appear. They come from the upper-case path, so
  // "a.ini" and "b.INI" give one entry.
  std::vector<std::u16string> extensions;
  // Missing sources leave no record in the file, so the header must hold this count and not
  // records.size().
  int64_t kept = 0;
  for (const Record& r : records) {
    if (r.missing) continue;
    ++kept;
    char16_t ext[260];
    GetExtension(r.path.c_str(), ext, 260);
    if (std::find(extensions.begin(), extensions.end(), std::u16string(ext)) == extensions.end()) {
      extensions.push_back(ext);
      // A 32-bit length plus the terminated text: 4 + 2 * (n + 1) bytes, which is 12 for "INI".
      table += 6 + 2 * static_cast<int64_t>(extensions.back().size());
    }
  }
  Bytes b;
  b.Wide(u"CAT").U16(1).U16(0).I32(kept).I32(static_cast<int64_t>(extensions.size())).I32(data);
  for (const Record& r : records) {
    // Only here is table final, so adding it turns the relative offset into a position in the
    // file. The name length is in bytes and includes the terminator.
    if (!r.missing) b.I32(r.offset + table).I32(static_cast<int64_t>(r.data.size())).I32(2 * static_cast<int64_t>(r.stored.size() + 1)).Wide(r.stored);
  }
  for (const auto& e : extensions) b.I32(2 * static_cast<int64_t>(e.size() + 1)).Wide(e);
  for (const Record& r : records) {
    // A shared record points at bytes already written for an earlier one. Writing them again would
    // shift the offsets of all later data.
    if (!r.missing && !r.shared) b.Raw(r.data);
  }
  return b.Data();
}

// Pass keep to look at the builder's counts after the save; otherwise a local builder is used and
// destroyed on return. Results of AddSourceFile are ignored, so a refused specification shows up
// only in the catalog.
bool Build(const std::vector<std::u16string>& specifications, const std::u16string& output,
           fmgCatalogBuilderClass* keep = nullptr) {
  fmgCatalogBuilderClass local;
  fmgCatalogBuilderClass& builder = keep != nullptr ? *keep : local;
  for (const auto& s : specifications) builder.AddSourceFile(s.c_str());
  return builder.SaveCatalog(output.c_str()) != 0;
}

std::vector<std::string> FilesIn(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Native())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted to compare with a fixed list.
  // Subfolders are listed by name but not entered.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CatalogBuilder, WritesTheLayoutWithOffsetsAfterTheTable) {
  TempFolder folder;
  folder.Write(u"src\\a.ini", std::string(10, 'a'));
  folder.Write(u"src\\sub\\b.txt", std::string(20, 'b'));
  folder.Write(u"src\\c.ini", std::string(30, 'c'));
  fmgCatalogBuilderClass builder;
  ASSERT_TRUE(Build({folder.Path(u"src\\a.ini"), folder.Path(u"src\\sub\\b.txt") + u",2",
                     folder.Path(u"src\\c.ini") + u",0"},
                    folder.Path(u"out.cat"), &builder));
  // Start of the data: 24 + 24 + 40 + 24 + 12 + 12 = 136. The three sources therefore begin at
  // 136, 146 and 166. "INI" is counted once although two sources have it.
  const int64_t h = 24 + (14 + 2 * 5) + (14 + 2 * 13) + (14 + 2 * 5) + (6 + 6) + (6 + 6);
  Bytes expected;
  expected.Wide(u"CAT").U16(1).U16(0).I32(3).I32(2).I32(60);
  expected.I32(h).I32(10).I32(12).Wide(u"A.INI");
  expected.I32(h + 10).I32(20).I32(28).Wide(u"SRC\\SUB\\B.TXT");  // two levels kept
  expected.I32(h + 30).I32(30).I32(12).Wide(u"C.INI");
  expected.I32(8).Wide(u"INI").I32(8).Wide(u"TXT");
  expected.Raw(std::string(10, 'a') + std::string(20, 'b') + std::string(30, 'c'));
  EXPECT_EQ(folder.Read(u"out.cat"), expected.Data());
  EXPECT_EQ(builder.MemberCount(), 3);
  EXPECT_EQ(builder.SharedCount(), 0);
  EXPECT_EQ(builder.DataSize(), 60);
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"out.cat", "src"}));  // no temporary left
}

TEST(CatalogBuilder, StoresEqualContentsOnceAndDropsMissingSources) {
  TempFolder folder;
  folder.Write(u"a.dat", "same bytes");
  folder.Write(u"b.dat", "same bytes");
  folder.Write(u"c.dat", "other byte");  // same size, other content
  fmgCatalogBuilderClass builder;
  ASSERT_TRUE(Build({folder.Path(u"a.dat"), folder.Path(u"gone.dat"), folder.Path(u"b.dat"), folder.Path(u"c.dat")},
                    folder.Path(u"out.cat"), &builder));
  // Shared members still count as members: a, b and c remain of the four sources added.
  EXPECT_EQ(builder.MemberCount(), 3);
  EXPECT_EQ(builder.SharedCount(), 1);
  // a.dat and c.dat bring 10 bytes each; b.dat adds none because it reuses those of a.dat.
  EXPECT_EQ(builder.DataSize(), 20);
  EXPECT_EQ(builder.SourceCount(), 3);  // the missing one is gone from the list
  fmgCatalogClass catalog(folder.Path(u"out.cat").c_str());
  ASSERT_TRUE(catalog.IsOpen());
  ASSERT_EQ(catalog.MemberCount(), 3);
  // Member 1 is b.dat, since the missing source leaves no gap in the table.
  EXPECT_EQ(catalog.Member(1)->nOffset, catalog.Member(0)->nOffset);
  EXPECT_EQ(catalog.Member(1)->nSize, 10);
  EXPECT_EQ(catalog.Member(1)->nFlags, static_cast<uint32_t>(fmgCatalogShared));
  EXPECT_EQ(catalog.Member(2)->nFlags, 0u);
  EXPECT_EQ(catalog.FileLength(), catalog.TableEnd() + 20);
}

TEST(CatalogBuilder, StreamsDataThroughABoundedBuffer) {
  TempFolder folder;
  std::string big(3 * 1024 * 1024, 'b');
  // Marks the start of each 4096-byte block with its number modulo 256, so that neighbouring
  // blocks swapped or repeated while streaming would change the output.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  folder.Write(u"big1.dat", big);
  folder.Write(u"big2.dat", big);  // equal: hashed and compared, streamed too
  const std::vector<std::u16string> specs = {folder.Path(u"big1.dat"), folder.Path(u"big2.dat")};
  const std::u16string output = folder.Path(u"out.cat");
  auto& memory = cattest::FailingMemory();
  memory.Attach();
  // With 0 no allocation is made to fail; the fake manager is attached here only to measure the
  // largest request.
  memory.FailCall(0);
  bool saved;
  {
    // The inner block destroys the builder before Detach, while the manager that served it is
    // still attached.
    fmgCatalogBuilderClass builder;
    for (const auto& s : specs) builder.AddSourceFile(s.c_str());
    saved = builder.SaveCatalog(output.c_str()) != 0;
  }
  memory.Detach();
  ASSERT_TRUE(saved);
  EXPECT_LT(memory.Largest(), 512u * 1024u);  // never a buffer of a whole source
  EXPECT_EQ(folder.Read(u"out.cat"), ReferenceBuild(folder, specs));
}

TEST(CatalogBuilder, AddsEachSpecificationOnce) {
  MessageRecorder recorder;
  fmgCatalogBuilderClass builder;
  EXPECT_EQ(builder.AddSourceFile(u"Data\\A.ini,1"), 1);
  EXPECT_EQ(builder.AddSourceFile(u"DATA\\a.INI,1"), 0);  // same text in another case
  EXPECT_EQ(builder.AddSourceFile(u"Data\\A.ini"), 1);    // another level count is another text
  EXPECT_EQ(builder.AddSourceFile(nullptr), 0);
  EXPECT_EQ(builder.AddSourceFile(u""), 1);
  EXPECT_EQ(builder.AddSourceFile(u""), 1);  // empty ones are not compared
  // The four are the two spellings with different level counts and the two empty texts. The repeat
  // and the null added nothing.
  EXPECT_EQ(builder.SourceCount(), 4);
  EXPECT_TRUE(recorder.Texts().empty());
}

TEST(CatalogBuilder, WritesWhatThePlainAlgorithmWrites) {
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    TempFolder folder;
    std::mt19937 random(seed);
    // Equal sizes with different contents ("hello", "world", "hellp") force a real comparison, and
    // "hellp" differs from "hello" only in its last byte. The doubled entry makes equal contents
    // more frequent.
    static const char* const kContents[] = {"", "x", "y", "hello", "world", "hellp", "0123456789", "0123456789"};
    std::vector<std::u16string> specs;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      const std::u16string dir = u"d" + std::u16string(1, static_cast<char16_t>(u'0' + random() % 3));
      const char16_t* const exts[] = {u".ini", u".txt", u"", u".jpeg"};
      // The index i makes each path unique. ReferenceBuild does not drop repeated specifications
      // as AddSourceFile does, so a repeat would make the two disagree.
      const std::u16string rel = dir + u"\\f" + Utf8ToWide(std::to_string(i).c_str()) + exts[random() % 4];
      if (random() % 8 != 0) {  // the rest stay missing
        std::string content = kContents[random() % 8];
        // Only three lengths and two letters, six contents in all, so that longer sources also
        // often match in size or completely.
        if (random() % 3 == 0) content = std::string(300 + random() % 3, static_cast<char>('a' + random() % 2));
        folder.Write(rel, content);
      }
      std::u16string spec = folder.Path(rel);
      if (random() % 2 == 0) spec += u"," + Utf8ToWide(std::to_string(random() % 4).c_str());
      specs.push_back(spec);
    }
    ASSERT_TRUE(Build(specs, folder.Path(u"out.cat"))) << seed;
    ASSERT_EQ(folder.Read(u"out.cat"), ReferenceBuild(folder, specs)) << seed;
  }
}

TEST(CatalogBuilder, AFailedSaveLeavesTheOutputAsItWas) {
  TempFolder folder;
  folder.Write(u"a.ini", "first");
  folder.Write(u"b.ini", "second");
  folder.Write(u"out.cat", "the old catalog");
  fmgCatalogBuilderClass builder;
  builder.AddSourceFile(folder.Path(u"a.ini").c_str());
  builder.AddSourceFile(folder.Path(u"b.ini").c_str());
  // b.ini disappears once the table is written, before its data is read.
  struct Context {
    const TempFolder* folder;
  } context{&folder};
  // The callback has no captures, so the folder reaches it through the context pointer. context
  // must live until SaveCatalog has returned.
  builder.SetProgress(
      [](void* c, int32_t phase, int32_t done, int32_t, const char16_t*) {
        if (phase == 1 && done == 1) std::filesystem::remove(static_cast<Context*>(c)->folder->Native(u"b.ini"));
      },
      &context);
  MessageRecorder recorder;
  // A source missing from the start is simply dropped, but one that vanishes now must fail the
  // save: the table already written promises its bytes.
  EXPECT_EQ(builder.SaveCatalog(folder.Path(u"out.cat").c_str()), 0);
  EXPECT_EQ(folder.Read(u"out.cat"), "the old catalog");
  // b.ini is absent because the callback removed it; no temporary file may appear beside the
  // others.
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"a.ini", "out.cat"}));
  EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Unable to read source file " +
                                                       WideToUtf8(Upper(folder.Path(u"b.ini")).c_str()) + "!"});
}

// A disk that fills at any step of writing the catalog: the save fails
// with its report, the old catalog stays, no temporary is left.
TEST(CatalogBuilder, AFullDiskLeavesTheOldCatalog) {
  TempFolder folder;
  folder.Write(u"a.ini", std::string(100000, 'a'));
  // Together with a.ini this makes 150000 bytes of data, more than the 120000 the short-write
  // fault lets through, so that fault strikes while b.ini is being written.
  folder.Write(u"b.ini", std::string(50000, 'b'));
  folder.Write(u"out.cat", "the old catalog");
  const std::u16string output = folder.Path(u"out.cat");
  const std::string report = "Unable to create catalog file " + WideToUtf8(output.c_str()) + "!";
  struct Fault {
    const char* what;
    void (*arm)();
  };
  const Fault faults[] = {
      {"create", [] { FileFaultsFailNth(kFileCallCreate, 1); }},
      {"first write", [] { FileFaultsFailNth(kFileCallWrite, 1); }},
      {"third write", [] { FileFaultsFailNth(kFileCallWrite, 3); }},
      {"short write", [] { FileFaultsFailWritesAfter(120000); }},
      {"rename", [] { FileFaultsFailNth(kFileCallRename, 1); }},
  };
  for (const Fault& f : faults) {
    MessageRecorder recorder;
    f.arm();
    const bool built = Build({folder.Path(u"a.ini"), folder.Path(u"b.ini")}, output);
    // Disarm before checking, so that a leftover fault cannot disturb the next round or the final
    // save.
    FileFaultsReset();
    EXPECT_FALSE(built) << f.what;
    EXPECT_EQ(folder.Read(u"out.cat"), "the old catalog") << f.what;
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"a.ini", "b.ini", "out.cat"})) << f.what;
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{report}) << f.what;
  }
  // The same sources and output succeed once no fault is armed, which shows that the faults alone
  // caused the failures.
  EXPECT_TRUE(Build({folder.Path(u"a.ini"), folder.Path(u"b.ini")}, output));
  EXPECT_EQ(fmgCatalogClass(output.c_str()).MemberCount(), 2);
}

TEST(CatalogBuilder, RefusesWhatNoLoaderCouldRead) {
  TempFolder folder;
  // Stored names of 128 characters load; 129 need a length of 260 bytes.
  const std::u16string fits = std::u16string(60, u'd') + u"\\" + std::u16string(61, u'e') + u"\\f.ini";
  // 60 + 1 + 62 + 1 + 5 = 129 characters, one more than the name above, and 2 * (129 + 1) = 260
  // bytes with the terminator.
  const std::u16string over = std::u16string(60, u'd') + u"\\" + std::u16string(62, u'e') + u"\\f.ini";
  folder.Write(fits, "x");
  folder.Write(over, "y");
  folder.Write(u"out.cat", "kept");
  MessageRecorder recorder;
  // Level 2 keeps both long folders in the stored name. Without it only "F.INI" would be stored
  // and the limit would not be reached.
  EXPECT_FALSE(Build({folder.Path(over) + u",2"}, folder.Path(u"out.cat")));
  EXPECT_EQ(folder.Read(u"out.cat"), "kept");
  ASSERT_EQ(recorder.Texts().size(), 1u);
  EXPECT_NE(recorder.Texts()[0].find("is too long for a catalog!"), std::string::npos);
  EXPECT_TRUE(Build({folder.Path(fits) + u",2"}, folder.Path(u"out.cat")));
  fmgCatalogClass catalog(folder.Path(u"out.cat").c_str());
  ASSERT_TRUE(catalog.IsOpen());
  // The loaded length counts characters without the terminator, while the file holds 258 bytes for
  // this name.
  EXPECT_EQ(catalog.Member(0)->nNameLength, 128);
}

TEST(CatalogBuilder, AnOutputThatCannotBeCreatedIsReported) {
  TempFolder folder;
  folder.Write(u"a.ini", "x");
  MessageRecorder recorder;
  // The save does not create the missing folder, and the report names the output as the caller
  // spelled it, not in upper case.
  const std::u16string output = folder.Path(u"missing\\out.cat");
  EXPECT_FALSE(Build({folder.Path(u"a.ini")}, output));
  EXPECT_EQ(recorder.Texts(),
            std::vector<std::string>{"Unable to create catalog file " + WideToUtf8(output.c_str()) + "!"});
}

TEST(CatalogBuilder, EveryFailedAllocationFailsTheSaveCleanly) {
  TempFolder folder;
  std::vector<std::u16string> specs;
  for (int i = 0; i < 12; ++i) {
    const std::u16string rel = u"f" + Utf8ToWide(std::to_string(i).c_str()) + (i % 2 ? u".ini" : u".txt");
    // Files 0, 3, 6 and 9 have equal contents, so allocations made for shared sources are among
    // those that fail.
    folder.Write(rel, i % 3 == 0 ? "shared" : "own " + std::to_string(i));
    specs.push_back(folder.Path(rel));
  }
  auto& memory = cattest::FailingMemory();
  const std::string expected = ReferenceBuild(folder, specs);
  const std::u16string output = folder.Path(u"out.cat");
  int failures = 0;
  // Fails the n-th allocation of a complete build, one further each round. The loop ends when a
  // build finishes before reaching its n-th allocation.
  for (int64_t n = 1;; ++n) {
    // A catalog left by an earlier round could otherwise pass for the result of this one.
    std::filesystem::remove(folder.Native(u"out.cat"));
    MessageRecorder recorder;
    memory.Attach();
    memory.FailCall(n);
    bool saved;
    {
      fmgCatalogBuilderClass builder;
      bool added = true;
      // The call stands before "&& added" so that the remaining sources are still added after one
      // has failed.
      for (const auto& s : specs) added = builder.AddSourceFile(s.c_str()) != 0 && added;
      saved = builder.SaveCatalog(output.c_str()) != 0;
      // A catalog saved without a source that could not be added is incomplete and counts as a
      // failure.
      saved = saved && added;
    }
    // Read before FailCall(0) sets the fake up anew.
    const bool failed = memory.Failed();
    memory.FailCall(0);
    memory.Detach();
    if (!failed) break;
    // A failed allocation may be survived, but then the catalog must be complete, byte for byte.
    if (saved) {
      EXPECT_EQ(folder.Read(u"out.cat"), expected) << n;
    } else {
      ++failures;
      EXPECT_EQ(recorder.Texts().size(), 1u) << n;
    }
    // Never a temporary file or a save lock left behind.
    for (const auto& name : FilesIn(folder)) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << n;
      EXPECT_EQ(name.find(".lock"), std::string::npos) << n;
    }
  }
  // Guards against a loop that ends at once, or whose saves all succeed, and so tests nothing.
  EXPECT_GE(failures, 3);
}

}  // namespace
