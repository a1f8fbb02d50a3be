// Saving: the bytes written, a document read and saved unchanged, the file
// name, a save that fails leaving the old file whole, and a file that holds
// the text already left as it is.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/file_replace.h"
#include "platform/filesystem.h"
#include "platform/path_resolve.h"
#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

class IniSave : public IniTest {
 protected:
  void TearDown() override {
    FileFaultsReset();
    IniTest::TearDown();
  }
  // The names in the test's folder.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Makes dir the current directory for the life of the object.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& dir) : m_saved(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

TEST_F(IniSave, ADocumentSavedUnchangedReadsBackTheSame) {
  const std::u16string out = folder.Path(u"out.ini");
  {
    // The fixture includes a file by a relative name, which the file
    // manager takes from the current directory.
    InFolder in(DataFolder());
    iniFileClass doc(u"roundtrip.ini", 0, 0);
    ASSERT_EQ(doc.m_nNotRead, 0);
    ASSERT_EQ(doc.Save(out.c_str()), 1);
  }
  // Comments, the include line and the duplicates are gone; the included
  // sections come last; UTF-16LE with the mark and CR LF.
  EXPECT_EQ(ReadBytes(folder.Native("out.ini")), ReadBytes(DataFolder() / "roundtrip.saved.ini"));

  // Read back and saved again: the same bytes.
  iniFileClass again(out.c_str(), 0, 0);
  ASSERT_EQ(again.Save(folder.Path(u"again.ini").c_str()), 1);
  EXPECT_EQ(ReadBytes(folder.Native("again.ini")), ReadBytes(folder.Native("out.ini")));
}

TEST_F(IniSave, AnEmptyDocumentIsTheMarkAlone) {
  iniFileClass doc(folder.Path(u"none.ini").c_str(), 0, 0);
  ASSERT_EQ(doc.Save(), 1);
  EXPECT_EQ(ReadBytes(folder.Native("none.ini")), (Bytes{0xFF, 0xFE}));
}

TEST_F(IniSave, ANewNameBecomesTheDocumentsFile) {
  iniFileClass doc(Put("a.ini", Ansi("[S]\r\nK=1\r\n")).c_str(), 0, 0);
  const std::u16string renamed = folder.Path(u"Renamed");
  ASSERT_EQ(doc.Save(renamed.c_str()), 1);
  EXPECT_EQ(std::u16string(doc.m_szFileName), renamed + u".INI");
  doc.SetInt(u"S", u"K", 2);
  ASSERT_EQ(doc.Save(), 1);
  EXPECT_EQ(ReadBytes(folder.Native("Renamed.INI")), Utf16(u"[S]\r\nK=2\r\n\r\n"));
  EXPECT_EQ(ReadBytes(folder.Native("a.ini")), Ansi("[S]\r\nK=1\r\n"));
}

TEST_F(IniSave, TheOldFileIsReplacedInOneStepAndNoTemporaryStays) {
  const std::u16string path = Put("o.ini", Ansi("[Old]\r\n"));
  iniFileClass doc(path.c_str(), 0, 1);
  doc.SetString(u"New", u"K", u"v");
  ASSERT_EQ(doc.Save(), 1);
  EXPECT_EQ(ReadBytes(folder.Native("o.ini")), Utf16(u"[New]\r\nK=v\r\n\r\n"));
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Native())) {
    static_cast<void>(entry);
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(IniSave, AFailedSaveLeavesTheOldFileWhole) {
  const Bytes old = Ansi("[Keep]\r\nK=1\r\n");
  const std::u16string path = Put("k.ini", old);
  iniFileClass doc(path.c_str(), 0, 0);
  doc.SetString(u"Keep", u"K", u"2");
  // The save lock's name is taken by a folder: nothing can be written.
  std::filesystem::create_directory(folder.Native("k.ini.lock"));
  EXPECT_EQ(doc.Save(), 0);
  EXPECT_EQ(ReadBytes(folder.Native("k.ini")), old);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Native("k.ini.lock")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"k.ini", "k.ini.lock"}));
  EXPECT_EQ(Dump(doc), "[Keep]\nK=0:2\n");
  // A folder that does not exist.
  EXPECT_EQ(doc.Save(folder.Path(u"missing\\x.ini").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.Native("missing")));
}

// A full disk at each step of a save: the save fails, the old file stays
// whole and no temporary is left.
TEST_F(IniSave, AFullDiskAtAnyStepLeavesTheOldFile) {
  struct Case {
    const char* what;
    void (*arm)();
  };
  const Case cases[] = {
      {"create", [] { FileFaultsFailNth(kFileCallCreate, 1); }},
      {"first write", [] { FileFaultsFailNth(kFileCallWrite, 1); }},
      {"second write", [] { FileFaultsFailNth(kFileCallWrite, 2); }},
      {"short write", [] { FileFaultsFailWritesAfter(100); }},
      {"nothing written", [] { FileFaultsFailWritesAfter(0); }},
      {"rename", [] { FileFaultsFailNth(kFileCallRename, 1); }},
  };
  const Bytes old = Ansi("[Keep]\r\nK=1\r\n");
  const std::u16string path = Put("k.ini", old);
  iniFileClass doc(path.c_str(), 0, 0);
  // More than one writer buffer of text, so that a save takes several writes.
  for (int i = 0; i < 1500; ++i) doc.SetInt(u"Big", (u"Key" + U16(std::to_string(i))).c_str(), i);
  for (const Case& c : cases) {
    c.arm();
    EXPECT_EQ(doc.Save(), 0) << c.what;
    FileFaultsReset();
    EXPECT_EQ(ReadBytes(folder.Native("k.ini")), old) << c.what;
    EXPECT_EQ(Names(), std::vector<std::string>{"k.ini"}) << c.what;
  }
  EXPECT_EQ(doc.Save(), 1);
  EXPECT_EQ(iniFileClass(path.c_str(), 0, 0).GetInt(u"Big", u"Key1499", -1), 1499);
}

// POSIX: a save keeps the file's permissions, makes a new file private, and
// writes through a symbolic link to its target.
TEST_F(IniSave, PermissionsAndLinksSurviveASave) {
  if (!PathResolveIsActive()) GTEST_SKIP() << "POSIX permissions and links";
  namespace fs = std::filesystem;
  const fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms kShared = kOwnerOnly | fs::perms::group_read | fs::perms::others_read;
  // A new file, and a kept 0600 and 0644.
  iniFileClass fresh(folder.Path(u"new.ini").c_str(), 0, 1);
  fresh.SetString(u"Multiplayer", u"Password", u"secret");
  ASSERT_EQ(fresh.Save(), 1);
  EXPECT_EQ(fs::status(folder.Native("new.ini")).permissions() & fs::perms::mask, kOwnerOnly);
  for (const fs::perms perms : {kOwnerOnly, kShared}) {
    const std::u16string path = Put("kept.ini", Ansi("[S]\r\n"));
    fs::permissions(folder.Native("kept.ini"), perms);
    iniFileClass doc(path.c_str(), 0, 0);
    doc.SetInt(u"S", u"K", 1);
    ASSERT_EQ(doc.Save(), 1);
    EXPECT_EQ(fs::status(folder.Native("kept.ini")).permissions() & fs::perms::mask, perms);
  }
  // Through a chain of two links (one relative) to the target, which takes
  // the new text; the links stay links.
  fs::create_directory(folder.Native("real"));
  WriteBytes(folder.Native("real/target.ini"), Ansi("[Old]\r\n"));
  fs::create_symlink("real/target.ini", folder.Native("middle.ini"));
  fs::create_symlink(folder.Native("middle.ini"), folder.Native("Options.ini"));
  {
    iniFileClass doc(folder.Path(u"Options.ini").c_str(), 0, 0);
    doc.SetInt(u"New", u"K", 2);
    ASSERT_EQ(doc.Save(), 1);
  }
  EXPECT_TRUE(fs::is_symlink(folder.Native("Options.ini")));
  EXPECT_TRUE(fs::is_symlink(folder.Native("middle.ini")));
  EXPECT_EQ(ReadBytes(folder.Native("real/target.ini")), Utf16(u"[Old]\r\n\r\n[New]\r\nK=2\r\n\r\n"));
  // A dangling link: its target is created.
  fs::create_symlink(folder.Native("real/later.ini"), folder.Native("dangling.ini"));
  iniFileClass later(folder.Path(u"dangling.ini").c_str(), 0, 1);
  later.SetInt(u"S", u"K", 3);
  ASSERT_EQ(later.Save(), 1);
  EXPECT_TRUE(fs::is_symlink(folder.Native("dangling.ini")));
  EXPECT_EQ(ReadBytes(folder.Native("real/later.ini")), Utf16(u"[S]\r\nK=3\r\n\r\n"));
  // A link to a device or a loop is refused; the device is not touched.
  fs::create_symlink("/dev/null", folder.Native("null.ini"));
  fs::create_symlink(folder.Native("loop.ini"), folder.Native("loop.ini"));
  for (const char16_t* name : {u"null.ini", u"loop.ini"}) {
    iniFileClass doc(folder.Path(name).c_str(), 0, 1);
    doc.SetInt(u"S", u"K", 4);
    EXPECT_EQ(doc.Save(), 0) << Narrow(name);
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists("/dev/null.tmp"));
}

// A file that already holds exactly the text is not written again (no file
// is created: an injected create failure does not touch the save); a file
// that differs anywhere, also by a longer or shorter end, is replaced.
TEST_F(IniSave, AFileHoldingTheTextAlreadyIsLeftAsItIs) {
  const std::u16string text = u"[S]\r\nK=2\r\nName=value\r\n\r\n";
  struct Case {
    const char* what;
    Bytes existing;
    bool written;
  };
  Bytes longer = Utf16(text);
  longer.push_back('x');
  longer.push_back(0);
  Bytes shorter = Utf16(text);
  shorter.resize(shorter.size() - 2);
  Bytes lastDiffers = Utf16(text);
  lastDiffers[lastDiffers.size() - 2] = 'x';
  const Case cases[] = {
      {"the same text", Utf16(text), false},
      {"the last character differs", lastDiffers, true},
      {"the file is longer", longer, true},
      {"the file is shorter", shorter, true},
      {"the text without the mark", Utf16(text, false), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path = Put("same.ini", Ansi("[S]\r\nK=2\r\nName=value\r\n"));
    iniFileClass doc(path.c_str(), 0, 0);
    Put("same.ini", c.existing);
    FileFaultsFailNth(kFileCallCreate, 1);
    EXPECT_EQ(doc.Save(), c.written ? 0 : 1);
    FileFaultsReset();
    EXPECT_EQ(ReadBytes(folder.Native("same.ini")), c.existing);
    ASSERT_EQ(doc.Save(), 1);
    EXPECT_EQ(ReadBytes(folder.Native("same.ini")), Utf16(text));
    // The lists were walked, as by a save that writes.
    EXPECT_EQ(doc.m_Sections.m_pCursor, nullptr);
  }
}

// A file the player made read-only (POSIX: no write permission; Win32: the
// read-only attribute) is kept as it is, with a warning, and nothing is left
// beside it; a file that holds the text already needs no warning.
TEST_F(IniSave, AReadOnlyFileIsKeptWithAWarning) {
  namespace fs = std::filesystem;
  const Bytes old = Ansi("[Frozen]\r\nK=1\r\n");
  const std::u16string path = Put("frozen.ini", old);
  fs::permissions(folder.Native("frozen.ini"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  iniFileClass doc(path.c_str(), 0, 0);
  doc.SetInt(u"Frozen", u"K", 2);
  EXPECT_EQ(doc.Save(), 0);
  doc.SetInt(u"Frozen", u"K", 3);
  EXPECT_EQ(doc.Save(), 0);  // said once
  EXPECT_EQ(ReadBytes(folder.Native("frozen.ini")), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"frozen.ini"});
  EXPECT_EQ(debug.Texts(dbgKindWarning),
            std::vector<std::u16string>{u"File " + path + u" is read-only; it was kept as it is."});
  EXPECT_TRUE(debug.Texts(dbgKindError).empty());
  // The same text already there: nothing to keep, nothing said.
  debug.Take();
  const std::u16string same = Put("same.ini", Utf16(u"[S]\r\nK=1\r\n\r\n"));
  fs::permissions(folder.Native("same.ini"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  iniFileClass unchanged(same.c_str(), 0, 0);
  EXPECT_EQ(unchanged.Save(), 1);
  EXPECT_TRUE(debug.Texts(dbgKindWarning).empty());
  for (const char* name : {"frozen.ini", "same.ini"}) fs::permissions(folder.Native(name), fs::perms::owner_write, fs::perm_options::add);
}

// Temporary files that killed saves left beside the file are removed by the
// next save; one that a live save holds open is not touched, nor is a name
// of another file's or one that only looks alike.
TEST_F(IniSave, LeftTemporariesGoButALiveOneStays) {
  const std::u16string path = Put("t.ini", Ansi("[S]\r\n"));
  for (const char* name : {"t.ini.0123abcd.tmp", "t.ini.deadbeef.tmp", "u.ini.0123abcd.tmp", "t.ini.tmp",
                           "t.ini.0123abc.tmp", "t.ini.0123abcd.tmp.x", "t.ini.lock"}) {
    WriteBytes(folder.Native(name), Ansi("left"));
  }
  // A save in another process that is writing its temporary now.
  const int32_t live = FileOpen(folder.Path(u"t.ini.00c0ffee.tmp").c_str(), kOpenCreate);
  ASSERT_GE(live, 0);
  iniFileClass doc(path.c_str(), 0, 0);
  doc.SetInt(u"S", u"K", 1);
  EXPECT_EQ(doc.Save(), 1);
  FileClose(live);
  EXPECT_EQ(Names(), (std::vector<std::string>{"t.ini", "t.ini.00c0ffee.tmp", "t.ini.0123abc.tmp",
                                               "t.ini.0123abcd.tmp.x", "t.ini.tmp", "u.ini.0123abcd.tmp"}));
  EXPECT_EQ(ReadBytes(folder.Native("t.ini")), Utf16(u"[S]\r\nK=1\r\n\r\n"));
}

// A save of a file that another save is writing waits for it to end, then
// replaces its file: the later save's text stays.
TEST_F(IniSave, ASaveWaitsForTheSaveBeforeIt) {
  const std::u16string path = Put("w.ini", Ansi("[S]\r\nK=0\r\n"));
  platformFileReplacement first;
  ASSERT_EQ(FileReplaceBegin(path.c_str(), 1, &first), 1);
  const Bytes firstText = Utf16(u"[S]\r\nK=1\r\n\r\n");
  ASSERT_EQ(FileWrite(first.fd, firstText.data(), static_cast<int32_t>(firstText.size())),
            static_cast<int32_t>(firstText.size()));
  iniFileClass doc(path.c_str(), 0, 0);
  doc.SetInt(u"S", u"K", 2);
  std::atomic<int32_t> saved{-1};
  std::thread second([&] { saved = doc.Save(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(saved.load(), -1) << "the second save did not wait";
  EXPECT_EQ(ReadBytes(folder.Native("w.ini")), Ansi("[S]\r\nK=0\r\n"));
  EXPECT_EQ(FileReplaceCommit(&first), 1);
  second.join();
  EXPECT_EQ(saved.load(), 1);
  EXPECT_EQ(ReadBytes(folder.Native("w.ini")), Utf16(u"[S]\r\nK=2\r\n\r\n"));
  EXPECT_EQ(Names(), std::vector<std::string>{"w.ini"});
}

// Several savers of one file at once (threads here; processes take the same
// lock): every save succeeds, a reader never sees a part of a file, and the
// file ends as one of the savers wrote it, with no other file left.
TEST_F(IniSave, ConcurrentSavesOfOneFileFollowOneAnother) {
  constexpr int kSavers = 4;
  constexpr int kRounds = 15;
  constexpr int kKeys = 3000;  // several writes for each save
  const std::u16string path = folder.Path(u"shared.ini");
  // Every document has the same length, so a whole file has one size.
  std::vector<std::unique_ptr<iniFileClass>> docs;
  for (int t = 0; t < kSavers; ++t) {
    docs.push_back(std::make_unique<iniFileClass>(path.c_str(), 0, 0));
    docs.back()->SetInt(u"Saver", u"Id", 100 + t);
    docs.back()->SetInt(u"Saver", u"Round", 100);
    for (int i = 0; i < kKeys; ++i) docs.back()->SetInt(u"Big", (u"Key" + U16(std::to_string(10000 + i))).c_str(), 10000 + i);
    docs.back()->SetInt(u"End", u"Mark", 1);
  }
  ASSERT_EQ(docs[0]->Save(), 1);
  const Bytes first = ReadBytes(folder.Native("shared.ini"));
  const Bytes tail = Utf16(u"[End]\r\nMark=1\r\n\r\n", false);
  ASSERT_GT(first.size(), 90000u);

  std::atomic<bool> done{false};
  std::atomic<int> failedSaves{0};
  std::atomic<int> partReads{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    std::vector<char> buffer(first.size() + 16);
    // A reader as the game has them: it holds the file for one read, then
    // lets it go for a while (on Win32 a file held open cannot be replaced,
    // so a reader that never let go would hold every save back).
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int32_t fd = FileOpen(path.c_str(), kOpenRead);
      if (fd < 0) continue;  // a sharing rule: tried again
      int32_t got = 0;
      for (int32_t n; (n = FileRead(fd, buffer.data() + got, static_cast<int32_t>(buffer.size()) - got)) > 0;) got += n;
      FileClose(fd);
      ++reads;
      const bool whole = static_cast<size_t>(got) == first.size() &&
                         std::equal(tail.begin(), tail.end(), buffer.begin() + (got - static_cast<int32_t>(tail.size())),
                                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
      if (!whole) ++partReads;
    }
  });
  std::vector<std::thread> savers;
  for (int t = 0; t < kSavers; ++t) {
    savers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        docs[t]->SetInt(u"Saver", u"Round", 101 + round);
        if (docs[t]->Save() != 1) ++failedSaves;
      }
    });
  }
  for (std::thread& s : savers) s.join();
  done = true;
  reader.join();
  EXPECT_EQ(failedSaves.load(), 0);
  EXPECT_EQ(partReads.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"shared.ini"});
  iniFileClass last(path.c_str(), 0, 0);
  EXPECT_EQ(last.GetInt(u"Saver", u"Round", -1), 100 + kRounds);
  const int32_t id = last.GetInt(u"Saver", u"Id", -1);
  EXPECT_TRUE(id >= 100 && id < 100 + kSavers) << id;
}

}  // namespace
}  // namespace initest
