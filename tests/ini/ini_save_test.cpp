// Saving: the bytes written, a document read and saved unchanged, the file
// name, and a save that fails leaving the old file whole.
#include <filesystem>
#include <string>

#include "platform/filesystem.h"
#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

class IniSave : public IniTest {};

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
  // The temporary name is taken by a folder: nothing can be written.
  std::filesystem::create_directory(folder.Native("k.ini.tmp"));
  EXPECT_EQ(doc.Save(), 0);
  EXPECT_EQ(ReadBytes(folder.Native("k.ini")), old);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Native("k.ini.tmp")));
  EXPECT_EQ(Dump(doc), "[Keep]\nK=0:2\n");
  // A folder that does not exist.
  EXPECT_EQ(doc.Save(folder.Path(u"missing\\x.ini").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.Native("missing")));
}

}  // namespace
}  // namespace initest
