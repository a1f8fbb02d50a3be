// kestrova-cat, run in-process: every command, its output and exit status,
// the safety rules of extract, and progress only on a terminal.
#include <gtest/gtest.h>

#include "../catalog/catalog_support.h"
#include "cat_tool.h"
#include "files/catalog.h"
#include "platform/console.h"

using cattest::Bytes;
using cattest::TempFolder;

namespace {

class FakeConsole final : public CatConsole {
 public:
  explicit FakeConsole(bool terminal = false) : m_terminal(terminal) {}
  void Output(const void* bytes, int32_t n) override { out.append(static_cast<const char*>(bytes), n); }
  void Error(const char16_t* text) override { err += WideToUtf8(text); }
  bool ErrorIsTerminal() override { return m_terminal; }
  char16_t Separator() override { return ConsolePathSeparator(); }
  std::string out;
  std::string err;

 private:
  bool m_terminal;
};

// A path below folder as a user types it on this platform.
std::u16string Typed(const TempFolder& folder, const std::u16string& below = u"") {
  std::u16string path = folder.Path(below);
  for (char16_t& c : path) {
    if (c == u'\\') c = ConsolePathSeparator();
  }
  return path;
}

std::string Native(const std::string& catalogName) {
  std::string out = catalogName;
  for (char& c : out) {
    if (c == '\\') c = static_cast<char>(ConsolePathSeparator());
  }
  return out;
}

struct ToolRun {
  int32_t status;
  std::string out;
  std::string err;
};

ToolRun Tool(std::vector<std::u16string> arguments, bool terminal = false) {
  FakeConsole console(terminal);
  const int32_t status = RunCatTool(arguments, console);
  return {status, console.out, console.err};
}

// A small tree of sources and the catalog built from it.
struct Built {
  Built() {
    folder.Write(u"src\\c.txt", "other\n");
    folder.Write(u"src\\Menu\\a.ini", "hello\n");
    folder.Write(u"src\\Menu\\Sub\\b.ini", "hello\n");
    folder.Write(u"loose\\x\\y\\z.dat", "zz");
    catalog = Typed(folder, u"out.cat");
    build = Tool({u"build", catalog, Typed(folder, u"src"), Typed(folder, u"loose\\x\\y\\z.dat") + u",1"});
  }
  TempFolder folder;
  std::u16string catalog;
  ToolRun build;
};

TEST(CatTool, BuildsListsAndShowsMembers) {
  Built b;
  ASSERT_EQ(b.build.status, 0) << b.build.err;
  EXPECT_EQ(b.build.out, WideToUtf8(b.catalog.c_str()) + ": 4 members (1 shared), 14 bytes of data\n");
  EXPECT_EQ(b.build.err, "");  // not a terminal: no progress

  const int64_t table = 24 + (14 + 10) + (14 + 20) + (14 + 28) + (14 + 14) + 3 * (6 + 6);
  const auto at = [&](int64_t offset) {
    std::string text = std::to_string(offset);
    return std::string(10 - text.size(), ' ') + text;
  };
  const ToolRun list = Tool({u"list", b.catalog});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "     0 " + at(table) + "          6 -      C.TXT\n" +
                          "     1 " + at(table + 6) + "          6 -      " + Native("MENU\\A.INI") + "\n" +
                          "     2 " + at(table + 6) + "          6 shared " + Native("MENU\\SUB\\B.INI") + "\n" +
                          "     3 " + at(table + 12) + "          2 -      " + Native("Y\\Z.DAT") + "\n");

  const ToolRun json = Tool({u"list", b.catalog, u"--json"});
  EXPECT_EQ(json.status, 0);
  const std::string sep = ConsolePathSeparator() == u'/' ? "/" : "\\\\";
  EXPECT_NE(json.out.find("{\"index\": 2, \"offset\": " + std::to_string(table + 6) +
                          ", \"size\": 6, \"shared\": true, \"name\": \"MENU" + sep + "SUB" + sep + "B.INI\"}"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.front(), '[');

  // cat finds by the tail of the request's folder, as the game does.
  const ToolRun show = Tool({u"cat", b.catalog, u"any/Menu/Sub/b.ini"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, "hello\n");
  const ToolRun missing = Tool({u"cat", b.catalog, u"nothere.ini"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("nothere.ini: not found in"), std::string::npos);

  const ToolRun verify = Tool({u"verify", b.catalog});
  EXPECT_EQ(verify.status, 0);
  EXPECT_EQ(verify.out, WideToUtf8(b.catalog.c_str()) + ": 4 members, all inside the file\n");

  const ToolRun dump = Tool({u"dump", b.catalog, Typed(b.folder, u"dump.txt")});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(b.folder.Read(u"dump.txt").substr(0, 2), "\xFF\xFE");
}

TEST(CatTool, ExitStatusesAndHelp) {
  Built b;
  const std::u16string absent = Typed(b.folder, u"absent.cat");
  struct Case {
    std::vector<std::u16string> arguments;
    int32_t status;
    const char* err;  // a part of the error text
  } cases[] = {
      {{}, 2, "no command given"},
      {{u"frobnicate"}, 2, "no such command: frobnicate"},
      {{u"list"}, 2, "wrong number of operands for list"},
      {{u"list", b.catalog, u"--bogus"}, 2, "unknown option --bogus"},
      {{u"cat", b.catalog, u"C.TXT", u"--json"}, 2, "does not take"},
      {{u"list", b.catalog, u"--force"}, 2, "does not take"},
      {{u"extract", b.catalog, u"-C"}, 2, "-C needs a folder"},
      {{u"--help"}, 0, "usage:"},
      {{u"help"}, 0, "kestrova-cat verify CATALOG"},
      {{u"help", u"extract"}, 0, "--force"},
      {{u"build", u"--help"}, 0, "FOLDER,N"},
      {{u"help", u"nothing"}, 2, "no such command"},
      {{u"list", absent}, 1, "Unable to open catalog file"},
      {{u"verify", absent}, 1, "not a readable catalog"},
      {{u"build", Typed(b.folder, u"new.cat"), Typed(b.folder, u"nosuch")}, 1, "no such file or folder"},
      {{u"build", Typed(b.folder, u"new.cat"), Typed(b.folder, u"src") + u",x"}, 2, "must be a number"},
      {{u"dump", b.catalog, Typed(b.folder, u"no\\such\\dir\\d.txt")}, 1, "cannot write the listing"},
      {{u"extract", b.catalog, u"-C", Typed(b.folder, u"ex"), u"NOPE.TXT"}, 1, "NOPE.TXT: no such member"},
  };
  for (const Case& k : cases) {
    const ToolRun r = Tool(k.arguments);
    const std::string shown = k.arguments.empty() ? "(none)" : WideToUtf8(k.arguments[0].c_str());
    EXPECT_EQ(r.status, k.status) << shown << ": " << r.err;
    EXPECT_NE(r.err.find(k.err), std::string::npos) << shown << ": " << r.err;
    EXPECT_EQ(r.out, "") << shown;
  }
  EXPECT_FALSE(std::filesystem::exists(b.folder.Native(u"new.cat")));  // a failed build writes nothing
}

TEST(CatTool, VerifyNamesEveryMemberOutsideTheFile) {
  TempFolder folder;
  Bytes b;
  b.Wide(u"CAT").U16(1).U16(0).I32(3).I32(1).I32(0);
  const int64_t table = 24 + 3 * (12 + 12) + 4 + 8;
  b.I32(table).I32(4).I32(12).Wide(u"A.DAT");
  b.I32(table).I32(400).I32(12).Wide(u"B.DAT");
  b.I32(8).I32(4).I32(12).Wide(u"C.DAT");
  b.I32(8).Wide(u"DAT").Raw("data");
  folder.Write(u"bad.cat", b.Data());
  const std::u16string path = Typed(folder, u"bad.cat");
  const ToolRun r = Tool({u"verify", path});
  EXPECT_EQ(r.status, 1);
  const std::string p = WideToUtf8(path.c_str());
  EXPECT_EQ(r.out, p + ": member 1 (B.DAT): ends at byte " + std::to_string(table + 400) +
                       ", past the end of the file (" + std::to_string(table + 4) + " bytes)\n" + p +
                       ": member 2 (C.DAT): lies in the catalog's table (which ends at byte " + std::to_string(table) +
                       ")\n");
  // extract refuses the damaged member and keeps no half of it.
  const ToolRun x = Tool({u"extract", path, u"-C", Typed(folder, u"ex"), u"B.DAT"});
  EXPECT_EQ(x.status, 1);
  EXPECT_NE(x.err.find("B.DAT: damaged"), std::string::npos) << x.err;
  EXPECT_FALSE(std::filesystem::exists(folder.Native(u"ex\\B.DAT")));
}

// A catalog whose members carry the names given, each holding "data".
std::u16string CatalogOfNames(const TempFolder& folder, const std::vector<std::u16string>& names) {
  std::vector<cattest::Member> members;
  for (const auto& n : names) members.push_back({n, "data"});
  folder.Write(u"names.cat", cattest::VersionOne(members, {u"TXT", u""}));
  return Typed(folder, u"names.cat");
}

TEST(CatTool, ExtractRefusesNamesThatLeaveTheFolder) {
  TempFolder folder;
  std::vector<std::u16string> refused = {
      u"..\\EVIL.TXT", u"A\\..\\..\\EVIL.TXT", u"\\ROOT.TXT", u"\\\\SERVER\\SHARE\\X.TXT", u"C:EVIL.TXT",
      u"C:\\EVIL.TXT", u"A\\\\B.TXT", u"A\\", u".\\A.TXT", u"A\\.\\B.TXT", u"A/B.TXT"};
  if (ConsolePathSeparator() == u'\\') {  // names Windows cannot hold
    for (const char16_t* n : {u"CON.TXT", u"A\\NUL", u"A\"B.TXT", u"TRAIL.", u"Q?.TXT", u"A:B.TXT", u"TAB\t.TXT"}) {
      refused.push_back(n);
    }
  }
  std::vector<std::u16string> names = refused;
  names.push_back(u"OK\\GOOD.TXT");
  const std::u16string path = CatalogOfNames(folder, names);
  const ToolRun r = Tool({u"extract", path, u"-C", Typed(folder, u"deep\\ex")});
  EXPECT_EQ(r.status, 1);
  for (const auto& name : refused) {
    std::string shown = WideToUtf8(name.c_str());
    for (char& c : shown) {
      if (c == '\\') c = static_cast<char>(ConsolePathSeparator());
    }
    EXPECT_NE(r.err.find("kestrova-cat: " + shown + ": refused: "), std::string::npos) << shown << "\n" << r.err;
  }
  EXPECT_EQ(folder.Read(u"deep\\ex\\OK\\GOOD.TXT"), "data");
  // Nothing was written anywhere else.
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Native())) {
    if (entry.is_regular_file()) written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"GOOD.TXT", "names.cat"}));
}

TEST(CatTool, ExtractOverwritesOnlyWhenForced) {
  Built b;
  const std::u16string dir = Typed(b.folder, u"ex");
  ASSERT_EQ(Tool({u"extract", b.catalog, u"-C", dir}).status, 0);
  EXPECT_EQ(b.folder.Read(u"ex\\MENU\\SUB\\B.INI"), "hello\n");
  b.folder.Write(u"ex\\C.TXT", "changed by hand");
  const ToolRun again = Tool({u"extract", b.catalog, u"-C", dir, u"c.txt"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("C.TXT: exists (--force overwrites it)"), std::string::npos) << again.err;
  EXPECT_EQ(b.folder.Read(u"ex\\C.TXT"), "changed by hand");
  EXPECT_EQ(Tool({u"extract", b.catalog, u"-C", dir, u"--force", u"c.txt"}).status, 0);
  EXPECT_EQ(b.folder.Read(u"ex\\C.TXT"), "other\n");
}

TEST(CatTool, ExtractNeverFollowsALink) {
  if (ConsolePathSeparator() != u'/') GTEST_SKIP() << "symbolic links are made with POSIX calls here";
  TempFolder folder;
  const std::u16string path = CatalogOfNames(folder, {u"LINK\\X.TXT", u"FILE.TXT", u"DANGLING.TXT"});
  std::filesystem::create_directories(folder.Native(u"outside"));
  std::filesystem::create_directories(folder.Native(u"ex"));
  folder.Write(u"outside\\FILE.TXT", "precious");
  std::filesystem::create_directory_symlink(folder.Native(u"outside"), folder.Native(u"ex\\LINK"));
  std::filesystem::create_symlink(folder.Native(u"outside\\FILE.TXT"), folder.Native(u"ex\\FILE.TXT"));
  std::filesystem::create_symlink(folder.Native(u"outside\\NEW.TXT"), folder.Native(u"ex\\DANGLING.TXT"));
  const ToolRun r = Tool({u"extract", path, u"-C", Typed(folder, u"ex"), u"--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("LINK/X.TXT: refused"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("FILE.TXT: refused"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("DANGLING.TXT: refused"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Read(u"outside\\FILE.TXT"), "precious");
  EXPECT_FALSE(std::filesystem::exists(folder.Native(u"outside\\X.TXT")));
  EXPECT_FALSE(std::filesystem::exists(folder.Native(u"outside\\NEW.TXT")));
}

TEST(CatTool, ShowsProgressOnATerminalOnly) {
  TempFolder folder;
  folder.Write(u"src\\a.ini", "a");
  const std::vector<std::u16string> build = {u"build", Typed(folder, u"o.cat"), Typed(folder, u"src")};
  const ToolRun terminal = Tool(build, true);
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.err.find("\rreading 1/1"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find("\rwriting 1/1"), std::string::npos) << terminal.err;
  EXPECT_EQ(terminal.out.find('\r'), std::string::npos);
  std::vector<std::u16string> quiet = build;
  quiet.push_back(u"--quiet");
  EXPECT_EQ(Tool(quiet, true).err, "");
  EXPECT_EQ(Tool(build, false).err, "");
}

}  // namespace
