// Documents read through the process's file manager: from a catalog, with
// includes that are members too, and disk files before catalog members.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/catalog_builder.h"
#include "files/file_manager.h"
#include "platform/console.h"
#include "platform/path_resolve.h"
#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

class IniThroughFileManager : public IniTest {
 protected:
  void SetUp() override {
    IniTest::SetUp();
    m_saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.Native());
    m_files.Initialise();
    g_pFileManager = &m_files;
  }
  void TearDown() override {
    m_files.Shutdown();
    std::filesystem::current_path(m_saved);
    IniTest::TearDown();
  }
  // A catalog in the test's folder holding the given files (written to a
  // sources folder first).
  void Catalog(const std::vector<std::pair<std::string, Bytes>>& members) {
    std::filesystem::create_directory(folder.Native("sources"));
    fmgCatalogBuilderClass builder;
    for (const auto& [name, bytes] : members) {
      WriteBytes(folder.Native("sources") / name, bytes);
      ASSERT_EQ(builder.AddSourceFile(folder.Path(u"sources\\" + U16(name)).c_str()), 1);
    }
    ASSERT_EQ(builder.SaveCatalog(folder.Path(u"data.cat").c_str()), 1);
    ASSERT_EQ(m_files.OpenCatalog(folder.Path(u"data.cat").c_str()), 1);
  }

  fmgFileManagerClass m_files;
  std::filesystem::path m_saved;
};

TEST_F(IniThroughFileManager, ADocumentAndItsIncludesComeFromACatalog) {
  const Bytes menu = Utf16(u"[Menu]\r\nStart=1\r\n#include Parts\\Inc.ini\r\n#include absent.ini\r\n");
  Catalog({{"Menu.ini", menu}, {"Inc.ini", Ansi("[Inc]\r\nK=v\r\n")}});
  std::filesystem::remove_all(folder.Native("sources"));
  iniFileClass doc(u"MENU", 0, 0, 100);
  EXPECT_EQ(doc.m_nNotRead, 0);
  EXPECT_EQ(Dump(doc), "[Menu]\nStart=0:1\n[Inc]\nK=0:v\n");
  // Sized from the member, as from a disk file: the extra room is left.
  EXPECT_EQ(doc.m_Text.m_nCapacity, static_cast<int32_t>(menu.size()) + 100 + 1);
  // A missing include is reported by the file manager and skipped.
  EXPECT_EQ(debug.Texts(dbgKindError), std::vector<std::u16string>{u"File absent.ini not found!"});
  EXPECT_EQ(m_files.OpenFileCount(), 0);
}

// A FIFO or a device named as an include or as the document's own file is
// skipped at once, with the file manager's message of why it cannot be
// read; as the own file it is there, not missing, and is never saved over.
TEST_F(IniThroughFileManager, AFifoOrADeviceIsSkippedAndToldApart) {
  std::vector<std::u16string> others;
  if (PathResolveIsActive()) {
    ASSERT_EQ(std::system(("mkfifo '" + folder.Native("pipe.ini").string() + "'").c_str()), 0);
    others = {u"pipe.ini", u"\\dev\\tty"};
  } else {
    others = {u"CON", u"CONIN$"};
  }
  for (const std::u16string& other : others) {
    SCOPED_TRACE(Narrow(other));
    debug.Clear();
    WriteBytes(folder.Native("main.ini"),
               Ansi("[Main]\nK=1\n#include " + Narrow(other) + "\n#include after.ini\n"));
    WriteBytes(folder.Native("after.ini"), Ansi("[After]\n"));
    iniFileClass doc(u"main.ini", 0, 0);
    EXPECT_EQ(Dump(doc), "[Main]\nK=0:1\n[After]\n");
    const std::vector<std::u16string> errors = debug.Texts(dbgKindError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(u"Unable to read file " + other + u" (", 0), 0u) << Narrow(errors[0]);
    // As a document's own file (a name without an extension gets ".INI",
    // and names another file).
    iniFileClass own(other.c_str(), 1, 0);
    EXPECT_NE(own.m_nNotRead, 0);
    if (other == u"pipe.ini") {
      EXPECT_EQ(own.m_nNotRead, iniNotReadUnreadable);
    }
    EXPECT_EQ(own.GetSectionCount(), 0);
  }
}

TEST_F(IniThroughFileManager, ADiskFileComesBeforeTheCatalogMember) {
  Catalog({{"Options.ini", Ansi("[FromCatalog]\r\n")}});
  WriteBytes(folder.Native("Options.ini"), Ansi("[FromDisk]\r\n"));
  iniFileClass doc(u"Options.ini", 0, 0);
  EXPECT_EQ(Dump(doc), "[FromDisk]\n");
  // Saving writes the disk file, never the catalog.
  ASSERT_EQ(doc.Save(), 1);
  EXPECT_EQ(ReadBytes(folder.Native("Options.ini")), Utf16(u"[FromDisk]\r\n\r\n"));
}

// An include names its file as the platform's users type paths: with '/'
// on POSIX (as the command line takes it), with '\\' on Windows; absolute or
// relative to the current directory, quoted when it holds a blank. The
// backslash form works everywhere.
TEST_F(IniThroughFileManager, AnIncludeTakesTheSeparatorThePlatformsUsersType) {
  const auto typed = [](std::u16string path) {
    for (char16_t& c : path)
      if (c == u'\\') c = ConsolePathSeparator();
    return Narrow(path);
  };
  std::filesystem::create_directories(folder.Native("My Mods") / "sub");
  WriteBytes(folder.Native("My Mods") / "extra.ini", Ansi("[Extra]\r\nK=1\r\n#include \"My Mods\\sub\\deep.ini\"\r\n"));
  WriteBytes(folder.Native("My Mods") / "sub" / "deep.ini", Ansi("[Deep]\r\n"));
  WriteBytes(folder.Native("My Mods") / "sub" / "near.ini", Ansi("[Near]\r\n"));
  const std::string absolute = typed(folder.Path(u"My Mods\\extra.ini"));
  WriteBytes(folder.Native("main.ini"), Ansi("[Main]\r\n#include \"" + absolute + "\"\r\n#include \"" +
                                             typed(u"My Mods\\sub\\near.ini") + "\"\r\n"));
  iniFileClass doc(u"main.ini", 0, 0);
  EXPECT_EQ(Dump(doc), "[Main]\n[Extra]\nK=0:1\n[Deep]\n[Near]\n");
  EXPECT_TRUE(debug.Empty());
  EXPECT_EQ(m_files.OpenFileCount(), 0);
}

}  // namespace
}  // namespace initest
