// kestrova-cat, run in-process: every command, its output and exit status,
// the safety rules of extract, and progress only on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "../catalog/catalog_support.h"
#include "cat_tool.h"
#include "files/catalog.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/system_error.h"

using cattest::Bytes;
using cattest::TempFolder;

namespace {

// Runs the command-line tool inside the test process by calling RunCatTool with a console whose
// streams are plain strings. Each test lays out sources or a hand-made catalog in its own
// temporary folder, passes arguments through Tool, and checks the exit status, the captured output
// and error text, and what is left on disk. Status 0 is success, 1 an operation that failed or was
// refused in part, and 2 a wrong command line. Paths are converted to the platform's separator
// before use, so the same expectations hold where it is a slash and where it is a backslash. Runs
// share nothing but the files in the folder, and faults set for a run must be reset after it.
class FakeConsole final : public CatConsole {
 public:
  explicit FakeConsole(bool terminal = false) : m_terminal(terminal) {}
  void Output(const void* bytes, int32_t n) override { out.append(static_cast<const char*>(bytes), n); }
  void Error(const char16_t* text) override { err += WideToUtf8(text); }
  bool ErrorIsTerminal() override { return m_terminal; }
  char16_t Separator() override { return ConsolePathSeparator(); }
  int32_t Columns() override { return columns; }
  // Hands out the next piece of the prepared input and moves inAt past it. At the end of the input
  // the minimum is 0, so the caller sees a read of 0 bytes as end of file. With 10 bytes prepared
  // and reads of 8, the results are 8, 2 and 0. The cast needs n to be zero or more.
  int32_t ReadInput(void* buffer, int32_t n) override {
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), in.size() - inAt);
    std::memcpy(buffer, in.data() + inAt, take);
    inAt += take;
    return static_cast<int32_t>(take);
  }
  // Held as a std::string so that a binary catalog, zero bytes included, can be fed in as standard
  // input.
  std::string in;
  std::size_t inAt = 0;
  // The width reported to the tool; progress lines are cut to fit it.
  int32_t columns = 80;
  std::string out;
  std::string err;

 private:
  bool m_terminal;
};

// A path below folder as a user types it on this platform.
std::u16string Typed(const TempFolder& folder, const std::u16string& below = u"") {
  std::u16string path = folder.Path(below);
  for (char16_t& c : path) {
    // Test paths are spelled with backslashes, as catalog names are. Only the separators change
    // here, so the letters keep the case in which the test wrote them.
    if (c == u'\\') c = ConsolePathSeparator();
  }
  return path;
}

// Turns a name as the catalog stores it, with backslashes, into the form the tool prints. Expected
// texts go through this so that they match under either separator.
std::string Native(const std::string& catalogName) {
  std::string out = catalogName;
  for (char& c : out) {
    if (c == '\\') c = static_cast<char>(ConsolePathSeparator());
  }
  return out;
}

// The whole visible result of one run, copied out of the console so that it outlives it.
struct ToolRun {
  int32_t status;
  std::string out;
  std::string err;
};

// Gives every run a fresh console, so no output, input position or width carries over from an
// earlier call. The input is given as bytes and may hold a complete catalog. By default the run
// sees no terminal, which keeps progress out of err.
ToolRun Tool(std::vector<std::u16string> arguments, bool terminal = false, const std::string& input = "",
             int32_t columns = 80) {
  FakeConsole console(terminal);
  console.in = input;
  console.columns = columns;
  const int32_t status = RunCatTool(arguments, console);
  return {status, console.out, console.err};
}

// A small tree of sources and the catalog built from it.
struct Built {
  // The folder member must be constructed before this body uses it, and it is deleted with the
  // struct. The two ini files hold the same 6 bytes and so are stored once. The suffix ",1" on the
  // loose file keeps one folder of its path, which gives Y\Z.DAT. The build result is kept for the
  // tests to check, not asserted here.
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
  // Shared bytes count once: 6 for C.TXT, 6 for the two ini files together and 2 for Z.DAT make
  // 14.
  EXPECT_EQ(b.build.out, WideToUtf8(b.catalog.c_str()) + ": 4 members (1 shared), 14 bytes of data\n");
  EXPECT_EQ(b.build.err, "");  // not a terminal: no progress

  // The header takes 24 bytes. A record takes 12 bytes of numbers plus the name in two-byte units
  // with its terminator, so C.TXT needs 14 + 10. Each of the three extensions takes a 4-byte
  // length and 8 bytes of text. The sum is 188, where the first member's data begins.
  const int64_t table = 24 + (14 + 10) + (14 + 20) + (14 + 28) + (14 + 14) + 3 * (6 + 6);
  const auto at = [&](int64_t offset) {
    std::string text = std::to_string(offset);
    // Right-aligns the offset in ten columns, so 188 gets seven spaces before it. The subtraction
    // is unsigned and needs a text of at most ten digits, which these small catalogs never exceed.
    return std::string(10 - text.size(), ' ') + text;
  };
  const ToolRun list = Tool({u"list", b.catalog});
  EXPECT_EQ(list.status, 0);
  // The second ini file repeats the offset of the first, 194, and is the one marked shared. Z.DAT
  // follows at 200, directly after the single stored copy.
  EXPECT_EQ(list.out, "     0 " + at(table) + "          6 -      C.TXT\n" +
                          "     1 " + at(table + 6) + "          6 -      " + Native("MENU\\A.INI") + "\n" +
                          "     2 " + at(table + 6) + "          6 shared " + Native("MENU\\SUB\\B.INI") + "\n" +
                          "     3 " + at(table + 12) + "          2 -      " + Native("Y\\Z.DAT") + "\n");

  const ToolRun json = Tool({u"list", b.catalog, u"--json"});
  EXPECT_EQ(json.status, 0);
  // A backslash has to be escaped inside a JSON string, so where it is the separator two of them
  // are expected in the text.
  const std::string sep = ConsolePathSeparator() == u'/' ? "/" : "\\\\";
  EXPECT_NE(json.out.find("{\"index\": 2, \"offset\": " + std::to_string(table + 6) +
                          ", \"size\": 6, \"shared\": true, \"name\": \"MENU" + sep + "SUB" + sep +
                          "B.INI\", \"damaged\": false, \"unsafe\": false, \"unfindable\": false}"),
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
  EXPECT_EQ(verify.out, WideToUtf8(b.catalog.c_str()) + ": 4 members, all inside the file and found by the game\n");

  const ToolRun dump = Tool({u"dump", b.catalog, Typed(b.folder, u"dump.txt")});
  EXPECT_EQ(dump.status, 0);
  // The listing starts with the byte order mark of little-endian UTF-16.
  EXPECT_EQ(b.folder.Read(u"dump.txt").substr(0, 2), "\xFF\xFE");
}

TEST(CatTool, ExitStatusesAndHelp) {
  Built b;
  const std::u16string absent = Typed(b.folder, u"absent.cat");
  // Each row pairs a command line with its status and a telling part of the message. Mistakes in
  // the command line itself give 2, even where the catalog named is good; a well-formed command
  // that fails on a file or member gives 1.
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
      {{u"extract", b.catalog, u"-C"}, 2, "-C needs a value"},
      {{u"list", b.catalog, u"--json=yes"}, 2, "--json takes no value"},
      {{u"list", b.catalog, u"-v"}, 2, "list does not take the option -v"},
      {{u"cat", b.catalog, u"C.TXT", u"--skip-unreadable"}, 2, "does not take the option --skip-unreadable"},
      {{u"help", u"nothing"}, 2, "no such command"},
      {{u"verify", Typed(b.folder, u"src")}, 1, "src: cannot open the catalog: "},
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
    // A failed command leaves standard output empty, so nothing partial reaches a pipe.
    EXPECT_EQ(r.out, "") << shown;
  }
  // The reason is the system's, and the path is shown as typed.
  const std::string missing = WideToUtf8(absent.c_str()) + ": cannot open the catalog: ";
  for (const char16_t* command : {u"list", u"verify", u"cat", u"extract", u"dump"}) {
    std::vector<std::u16string> arguments = {command, absent};
    // These two commands take a second operand. Without it the run would end as a usage error with
    // status 2 and never try to open the catalog.
    if (arguments[0] == u"cat" || arguments[0] == u"dump") arguments.push_back(u"X.TXT");
    const ToolRun r = Tool(arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1).find("kestrova-cat: " + missing), 0u) << r.err;
    // The program prefix is 14 characters and the newline one more, so a message without a reason
    // would be 15 longer than the text in missing. Requiring more than 16 proves that something
    // follows the last colon, without fixing the system's wording.
    EXPECT_GT(r.err.size(), missing.size() + 16) << "no reason given: " << r.err;
    if (ConsolePathSeparator() == u'/') {
      EXPECT_EQ(r.err.find('\\'), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(b.folder.Native(u"new.cat")));  // a failed build writes nothing
}

TEST(CatTool, VerifyNamesEveryMemberOutsideTheFile) {
  TempFolder folder;
  Bytes b;
  b.Wide(u"CAT").U16(1).U16(0).I32(3).I32(1).I32(0);
  // Three records of 12 + 12 bytes and one extension of 4 + 8 after the 24-byte header put the end
  // of the table at 108. With 4 bytes of data the file is 112 bytes long.
  const int64_t table = 24 + 3 * (12 + 12) + 4 + 8;
  b.I32(table).I32(4).I32(12).Wide(u"A.DAT");
  // Starts at a valid offset but claims 400 bytes, so it would end at 508 in a file of 112.
  b.I32(table).I32(400).I32(12).Wide(u"B.DAT");
  // Lies wholly inside the file, yet its bytes 8 to 12 belong to the header. A check against the
  // file size alone would let it pass.
  b.I32(8).I32(4).I32(12).Wide(u"C.DAT");
  b.I32(8).Wide(u"DAT").Raw("data");
  folder.Write(u"bad.cat", b.Data());
  const std::u16string path = Typed(folder, u"bad.cat");
  const ToolRun r = Tool({u"verify", path});
  EXPECT_EQ(r.status, 1);
  const std::string p = WideToUtf8(path.c_str());
  // The text is compared in full, which also shows that the sound member A.DAT is not mentioned
  // and that the reports come in member order.
  EXPECT_EQ(r.out, p + ": member 1 (B.DAT): ends at byte " + std::to_string(table + 400) +
                       ", past the end of the file (" + std::to_string(table + 4) + " bytes)\n" + p +
                       ": member 2 (C.DAT): lies in the catalog's table (which ends at byte " + std::to_string(table) +
                       ")\n");
  // extract refuses the damaged member and keeps no half of it.
  const ToolRun x = Tool({u"extract", path, u"-C", Typed(folder, u"ex"), u"B.DAT"});
  EXPECT_EQ(x.status, 1);
  EXPECT_NE(x.err.find("B.DAT: refused: damaged: ends at byte"), std::string::npos) << x.err;
  EXPECT_FALSE(std::filesystem::exists(folder.Native(u"ex\\B.DAT")));
  // Data inside the table is refused the same way, and cat will not show it.
  const ToolRun inTable = Tool({u"extract", path, u"-C", Typed(folder, u"ex")});
  EXPECT_EQ(inTable.status, 1);
  EXPECT_NE(inTable.err.find("C.DAT: refused: damaged: lies in the catalog's table"), std::string::npos)
      << inTable.err;
  // One refused member sets the status to 1 but does not stop the run; the sound member is still
  // written.
  EXPECT_EQ(folder.Read(u"ex\\A.DAT"), "data");
  EXPECT_FALSE(std::filesystem::exists(folder.Native(u"ex\\C.DAT")));
  const ToolRun show = Tool({u"cat", path, u"C.DAT"});
  EXPECT_EQ(show.status, 1);
  EXPECT_EQ(show.out, "");
}

// A catalog whose members carry the names given, each holding "data".
std::u16string CatalogOfNames(const TempFolder& folder, const std::vector<std::u16string>& names) {
  // The names go into the catalog directly and not through the build command, so a test can store
  // names that no build from real files would give. A second call for the same folder replaces
  // names.cat.
  std::vector<cattest::Member> members;
  for (const auto& n : names) members.push_back({n, "data"});
  folder.Write(u"names.cat", cattest::VersionOne(members, {u"TXT", u""}));
  return Typed(folder, u"names.cat");
}

TEST(CatTool, ExtractRefusesNamesThatLeaveTheFolder) {
  TempFolder folder;
  // Covers parent steps at the front and in the middle, rooted and server paths, drives with and
  // without a root, empty components, a name that ends in a separator, single dots and a forward
  // slash. These are refused on every platform.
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
  // The target lies two levels down. If a name such as ..\EVIL.TXT were followed, it would land in
  // deep, still within the temporary folder, where the walk at the end of the test would find it.
  const ToolRun r = Tool({u"extract", path, u"-C", Typed(folder, u"deep\\ex")});
  EXPECT_EQ(r.status, 1);
  for (const auto& name : refused) {
    std::string shown = WideToUtf8(name.c_str());
    for (char& c : shown) {
      if (c == '\\') c = static_cast<char>(ConsolePathSeparator());
    }
    // Control characters are printed as escapes, so the tab in the refused name appears in the
    // message as \x09.
    if (shown.find('\t') != std::string::npos) shown.replace(shown.find('\t'), 1, "\\x09");
    EXPECT_NE(r.err.find("kestrova-cat: " + shown + ": refused: "), std::string::npos) << shown << "\n" << r.err;
  }
  // The good name comes last in the catalog, so this also proves that the refusals before it did
  // not end the extraction.
  EXPECT_EQ(folder.Read(u"deep\\ex\\OK\\GOOD.TXT"), "data");
  // Nothing was written anywhere else.
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Native())) {
    if (entry.is_regular_file()) written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  // Upper case sorts before lower case in this byte comparison, hence GOOD.TXT ahead of names.cat,
  // the catalog itself.
  EXPECT_EQ(written, (std::vector<std::string>{"GOOD.TXT", "names.cat"}));
}

TEST(CatTool, ExtractOverwritesOnlyWhenForced) {
  Built b;
  const std::u16string dir = Typed(b.folder, u"ex");
  // The folder is made in lower case before the catalog's MENU is extracted. On a file system that
  // tells case apart, a tool that did not look for existing names would create a second folder
  // beside it.
  std::filesystem::create_directories(b.folder.Native(u"ex\\menu"));
  ASSERT_EQ(Tool({u"extract", b.catalog, u"-C", dir}).status, 0);
  EXPECT_EQ(b.folder.Read(u"ex\\menu\\SUB\\B.INI"), "hello\n");
  b.folder.Write(u"ex\\C.TXT", "changed by hand");
  // A folder that exists in another case is used, not doubled.
  EXPECT_EQ(b.folder.Read(u"ex\\menu\\A.INI"), "hello\n");
  // The request is in lower case while the member is stored as C.TXT, so the lookup must ignore
  // case. The refusal names the stored spelling.
  const ToolRun again = Tool({u"extract", b.catalog, u"-C", dir, u"c.txt"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("C.TXT: exists (--force overwrites it)"), std::string::npos) << again.err;
  EXPECT_EQ(b.folder.Read(u"ex\\C.TXT"), "changed by hand");
  EXPECT_EQ(Tool({u"extract", b.catalog, u"-C", dir, u"--force", u"c.txt"}).status, 0);
  EXPECT_EQ(b.folder.Read(u"ex\\C.TXT"), "other\n");
}

TEST(CatTool, ExtractKeepsTheOldFileWhenTheDiskIsFull) {
  Built b;
  const std::u16string dir = Typed(b.folder, u"ex");
  ASSERT_EQ(Tool({u"extract", b.catalog, u"-C", dir}).status, 0);
  // All the faults below are expected to surface with the system's own disk-full text, including
  // those on create and rename, so one string serves for every case.
  const std::string full = WideToUtf8(SystemErrorText(SystemErrorDiskFull()).c_str());
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Storing the action
    // lets it be armed only after the files of the case are in place.
    void (*fault)();
    bool fresh;  // no old file: nothing of the new one may stay
  } cases[] = {
      {"no byte can be written", [] { FileFaultsFailWritesAfter(0); }, false},
      {"the disk fills during the write", [] { FileFaultsFailWritesAfter(3); }, false},
      {"the temporary cannot be created", [] { FileFaultsFailNth(kFileCallCreate, 1); }, false},
      {"the rename fails", [] { FileFaultsFailNth(kFileCallRename, 1); }, false},
      {"a new file fills the disk", [] { FileFaultsFailWritesAfter(3); }, true},
  };
  for (const Case& k : cases) {
    // Every case begins from the same state, whatever the one before it left: either no C.TXT at
    // all or one with the hand-made text.
    std::filesystem::remove(b.folder.Native(u"ex\\C.TXT"));
    if (!k.fresh) b.folder.Write(u"ex\\C.TXT", "changed by hand");
    k.fault();
    const ToolRun r = Tool({u"extract", b.catalog, u"-C", dir, u"--force", u"c.txt"});
    // The faults apply to the whole process, so they are cleared before anything else touches
    // files; otherwise they would reach into the next case.
    FileFaultsReset();
    EXPECT_EQ(r.status, 1) << k.what;
    EXPECT_NE(r.err.find("C.TXT: cannot be "), std::string::npos) << k.what << ": " << r.err;
    EXPECT_NE(r.err.find(": " + full + "\n"), std::string::npos) << k.what << ": " << r.err;
    // A failure to write must not be reported as a fault of the catalog's own data.
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << k.what << ": " << r.err;
    EXPECT_EQ(std::filesystem::exists(b.folder.Native(u"ex\\C.TXT")), !k.fresh) << k.what;
    if (!k.fresh) {
      EXPECT_EQ(b.folder.Read(u"ex\\C.TXT"), "changed by hand") << k.what;
    }
    // Listing the folder shows that no temporary file stays behind. Only the two folders from the
    // first extraction remain, plus the old C.TXT where there was one.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(b.folder.Native(u"ex"))) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        k.fresh ? std::vector<std::string>{"MENU", "Y"} : std::vector<std::string>{"C.TXT", "MENU", "Y"};
    EXPECT_EQ(left, expected) << k.what;
  }
}

TEST(CatTool, ExtractNeverFollowsALink) {
  TempFolder folder;
  const std::u16string path = CatalogOfNames(folder, {u"LINK\\X.TXT", u"FILE.TXT", u"DANGLING.TXT"});
  std::filesystem::create_directories(folder.Native(u"outside"));
  std::filesystem::create_directories(folder.Native(u"ex"));
  folder.Write(u"outside\\FILE.TXT", "precious");
  std::error_code e;
  // The error-code form lets the test skip itself where links cannot be created, which on Windows
  // may need a special right. The links after it use the throwing form, as this one has then shown
  // that links work.
  std::filesystem::create_directory_symlink(folder.Native(u"outside"), folder.Native(u"ex\\LINK"), e);
  if (e) GTEST_SKIP() << "no symbolic links here: " << e.message();
  std::filesystem::create_symlink(folder.Native(u"outside\\FILE.TXT"), folder.Native(u"ex\\FILE.TXT"));
  // Points to a file that does not exist. Opening it for writing through the link would create
  // NEW.TXT in the outside folder, although a plain check for existence would call the name free.
  std::filesystem::create_symlink(folder.Native(u"outside\\NEW.TXT"), folder.Native(u"ex\\DANGLING.TXT"));
  // With --force an existing file alone is no ground for refusal, so what stops these writes must
  // be the links themselves.
  const ToolRun r = Tool({u"extract", path, u"-C", Typed(folder, u"ex"), u"--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(Native("LINK\\X.TXT") + ": refused"), std::string::npos) << r.err;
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
  // Each progress text starts with a carriage return, which makes it overwrite the one before it
  // on the same terminal line.
  EXPECT_NE(terminal.err.find("\rreading 1/1"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find("\rwriting 1/1"), std::string::npos) << terminal.err;
  EXPECT_EQ(terminal.out.find('\r'), std::string::npos);
  std::vector<std::u16string> quiet = build;
  quiet.push_back(u"--quiet");
  EXPECT_EQ(Tool(quiet, true).err, "");
  EXPECT_EQ(Tool(build, false).err, "");
}

// A path as the tool prints it: platform separators and the case in which the test typed it.
std::string Shown(const TempFolder& folder, const std::u16string& below) {
  return WideToUtf8(Typed(folder, below).c_str());
}

// Takes the last space-separated field of each line of a listing, in order. It works only for
// names without spaces, and a final line that lacks its newline is left out.
std::vector<std::string> Names(const std::string& listing) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = listing.substr(start, end - start);
    names.push_back(line.substr(line.find_last_of(' ') + 1));
  }
  return names;
}

TEST(CatTool, BuildNamesEverySourceItLeavesOut) {
  TempFolder folder;
  const bool posix = ConsolePathSeparator() == u'/';
  folder.Write(u"src\\keep.txt", "keep");
  folder.Write(u"src\\locked.txt", "locked");
  folder.Write(u"src\\page.shtml", "<p>");
  folder.Write(u"src\\README", "r");
  folder.Write(u"one\\same.txt", "1");
  folder.Write(u"two\\SAME.txt", "2");
  if (posix) {
    folder.Write(u"src\\Case.h", "upper");
    folder.Write(u"src\\case.h", "lower");
    // On POSIX a backslash is an ordinary character in a file name, but in the catalog it
    // separates folders, so this name cannot be stored as it is.
    std::ofstream(folder.Native(u"src") / "back\\slash.txt") << "x";
    std::ofstream(folder.Native(u"src") / std::string("bad\xFF.txt")) << "x";
  }
  // Holding the file open for reading and writing makes the tool's own attempt to read it fail,
  // even from the same process. The handle must stay open through both builds below.
  const int32_t lock = FileOpen(folder.Path(u"src\\locked.txt").c_str(), kOpenReadWrite);
  ASSERT_GE(lock, 0);
  const std::u16string output = Typed(folder, u"out.cat");
  std::vector<std::u16string> build = {u"build", output, Typed(folder, u"src"), Typed(folder, u"one\\same.txt"),
                                       Typed(folder, u"two\\SAME.txt"), Typed(folder, u"one\\same.txt")};
  const ToolRun failed = Tool(build);
  EXPECT_EQ(failed.status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder.Native(u"out.cat")));
  const std::string sep(1, static_cast<char>(ConsolePathSeparator()));
  std::vector<std::string> expected = {
      Shown(folder, u"src\\locked.txt") + ": not stored: cannot be read: ",
      Shown(folder, u"two\\SAME.txt") + ": not stored: the same stored name (SAME.TXT) as " +
          Shown(folder, u"one\\same.txt"),
      Shown(folder, u"one\\same.txt") + ": named twice, stored once",
      "warning: " + Shown(folder, u"src\\page.shtml") +
          ": stored as PAGE.SHTML, but the game never finds it: its extension is longer than four characters",
      "warning: " + Shown(folder, u"src\\README") + ": stored as README, but the game never finds it: it has no extension",
      posix ? "5 of 11 sources cannot be stored; nothing was written" : "2 of 7 sources cannot be stored",
  };
  if (posix) {
    expected.push_back(Shown(folder, u"src\\case.h") + ": not stored: the same stored name (CASE.H) as " +
                       Shown(folder, u"src\\Case.h"));
    expected.push_back(Shown(folder, u"src") + "/back\\slash.txt: not stored: a name the game cannot hold");
    // The invalid byte is shown as the UTF-8 form of U+FFFD, the replacement character.
    expected.push_back(Shown(folder, u"src") + "/bad\xEF\xBF\xBD.txt: not stored: a name the game cannot hold (not valid");
  }
  for (const auto& text : expected) {
    EXPECT_NE(failed.err.find("kestrova-cat: " + text), std::string::npos) << text << "\n" << failed.err;
  }

  // The same command now succeeds: it leaves out what cannot be stored and builds from the rest.
  // The files that only drew warnings are stored.
  build.push_back(u"--skip-unreadable");
  const ToolRun skipped = Tool(build);
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  FileClose(lock);
  std::vector<std::string> stored = Names(Tool({u"list", output}).out);
  // The order fits the spelling of the sources and not the stored names: README comes before
  // keep.txt because capitals sort first.
  std::vector<std::string> want = {"README", "KEEP.TXT", "PAGE.SHTML", "SAME.TXT"};
  if (posix) want.insert(want.begin(), "CASE.H");
  EXPECT_EQ(stored, want);
  // Of two sources with one stored name the first one given is kept, so the content is that of
  // one\same.txt.
  EXPECT_EQ(Tool({u"cat", output, u"same.txt"}).out, "1");

  // A catalog built into its own source folder does not take in its
  // previous self.
  const std::vector<std::u16string> self = {u"build", Typed(folder, u"src\\self.cat"), Typed(folder, u"src"),
                                            u"--skip-unreadable"};
  // The first run creates self.cat inside the source folder; only the second finds it there as a
  // possible source. The option is still needed on POSIX, where some names in the folder cannot be
  // stored.
  ASSERT_EQ(Tool(self).status, 0);
  ASSERT_EQ(Tool(self).status, 0);
  stored = Names(Tool({u"list", Typed(folder, u"src\\self.cat")}).out);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "SELF.CAT"), 0) << Tool({u"list", Typed(folder, u"src\\self.cat")}).out;
  // The lock has been released by now, so the file left out before is stored this time.
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "LOCKED.TXT"), 1);
}

TEST(CatTool, OptionsStreamsAndVerboseLists) {
  TempFolder folder;
  folder.Write(u"src\\a.txt", "same");
  folder.Write(u"src\\b.txt", "same");
  folder.Write(u"src\\e1.dat", "");
  folder.Write(u"src\\e2.dat", "");
  // -C takes the sources from a folder; "-" writes the catalog to the output.
  const ToolRun built = Tool({u"build", u"-v", u"--directory", Typed(folder), u"-", u"src"});
  ASSERT_EQ(built.status, 0) << built.err;
  // The length is given because the text contains zero bytes; without it the string would end
  // after the C.
  EXPECT_EQ(built.out.substr(0, 8), std::string("C\0A\0T\0\0\0", 8));
  // The summary counts as shared what list shows shared (empty files are not).
  EXPECT_NE(built.err.find("A.TXT\nB.TXT\nE1.DAT\nE2.DAT\n"), std::string::npos) << built.err;
  EXPECT_NE(built.err.find("-: 4 members (1 shared), 4 bytes of data\n"), std::string::npos) << built.err;

  const ToolRun listed = Tool({u"list", u"-"}, false, built.out);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(Names(listed.out), (std::vector<std::string>{"A.TXT", "B.TXT", "E1.DAT", "E2.DAT"}));
  // Stored names are in upper case, so the only lower-case h in the listing comes from the word
  // shared. One such letter means one shared member, and the two empty files are not counted as a
  // pair.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), 'h'), 1) << listed.out;  // one "shared"
  EXPECT_EQ(Tool({u"cat", u"-", u"b.txt"}, false, built.out).out, "same");
  const ToolRun dumped = Tool({u"dump", u"-", u"-"}, false, built.out);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.out.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Tool({u"list", u"-"}, false, "not a catalog").status, 1);

  folder.Write(u"c.cat", built.out);
  const ToolRun extracted = Tool({u"extract", u"--verbose", Typed(folder, u"c.cat"), u"--directory=" + Typed(folder, u"ex")});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(extracted.out, "A.TXT\nB.TXT\nE1.DAT\nE2.DAT\n");
  EXPECT_EQ(folder.Read(u"ex\\B.TXT"), "same");
  // The value may be joined directly to -C, and a bare -- ends the options, so what follows it is
  // taken as a member name.
  EXPECT_EQ(Tool({u"extract", Typed(folder, u"c.cat"), u"-C" + Typed(folder, u"ex2"), u"--", u"A.TXT"}).status, 0);
  EXPECT_EQ(folder.Read(u"ex2\\A.TXT"), "same");

  // Help goes to the output with exit 0.
  for (const auto& arguments : std::vector<std::vector<std::u16string>>{
           {u"--help"}, {u"help"}, {u"-h", u"extract"}, {u"help", u"build"}, {u"list", u"--help"}}) {
    const ToolRun help = Tool(arguments);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("usage:"), std::string::npos);
    EXPECT_NE(help.out.find("--opt=value"), std::string::npos);
  }
  EXPECT_NE(Tool({u"help"}).out.find("kestrova-cat verify CATALOG"), std::string::npos);
  EXPECT_NE(Tool({u"help", u"build"}).out.find("--skip-unreadable"), std::string::npos);
  const ToolRun version = Tool({u"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kestrova-cat ", 0), 0u) << version.out;
}

TEST(CatTool, ProgressFitsTheTerminalAndShowsPathsAsTyped) {
  TempFolder folder;
  folder.Write(u"src\\deeper\\a_long_file_name.ini", "a");
  // The width of 40 is given explicitly. Lines may then use 39 columns at most, so the cursor
  // never moves past the last one and wraps.
  const ToolRun r = Tool({u"build", Typed(folder, u"o.cat"), Typed(folder, u"src")}, true, "", 40);
  ASSERT_EQ(r.status, 0);
  std::size_t start = 0;
  int32_t lines = 0;
  // Cuts the error text at every carriage return or newline and measures the piece between two of
  // them. The search starts one past the last mark, so each step moves on.
  for (std::size_t end; (end = r.err.find_first_of("\r\n", start + 1)) != std::string::npos; start = end) {
    const std::string line = r.err.substr(start + 1, end - start - 1);
    EXPECT_LE(line.size(), 39u) << line;
    ++lines;
  }
  EXPECT_GE(lines, 2);
  // A path too long for the line loses its beginning and keeps its end, where the file name is.
  // The next check shows that the spelling is the typed one and not the upper-case stored name.
  EXPECT_NE(r.err.find("...ng_file_name.ini"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("A_LONG_FILE_NAME.INI"), std::string::npos) << r.err;
}

TEST(CatTool, NamesReachTheTerminalEscaped) {
  TempFolder folder;
  // Holds an escape sequence that clears a terminal, a line break, and the control characters DEL
  // and U+009B, the last of which can itself start a sequence. Printed raw, they would act on the
  // terminal or forge extra lines.
  const std::u16string path = CatalogOfNames(folder, {u"EVIL\x1b[2J.TXT", u"LINE\nBREAK.TXT", u"DEL\x7f\x9b.TXT"});
  const ToolRun list = Tool({u"list", path});
  EXPECT_NE(list.out.find(" EVIL\\x1B[2J.TXT\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(" LINE\\x0ABREAK.TXT\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(" DEL\\x7F\\x9B.TXT\n"), std::string::npos) << list.out;
  // Twice: the second run names every member (exists, or refused where the
  // platform cannot hold the name).
  const std::u16string dir = Typed(folder, u"ex");
  Tool({u"extract", path, u"-C", dir});
  // The requested name holds an escape character as well, since text from the command line is
  // echoed in messages just as stored names are.
  const ToolRun again = Tool({u"extract", path, u"-C", dir, u"NOPE\x1b.TXT"});
  for (const ToolRun& r : {list, again, Tool({u"extract", path, u"-C", dir}), Tool({u"verify", path})}) {
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
  EXPECT_NE(again.err.find("NOPE\\x1B.TXT: no such member"), std::string::npos) << again.err;
  const ToolRun third = Tool({u"extract", path, u"-C", dir});
  // Three members give exactly three lines. An unescaped line break in the second name would make
  // it four.
  EXPECT_EQ(std::count(third.err.begin(), third.err.end(), '\n'), 3) << third.err;
}

TEST(CatTool, VerifyReportsNamesNoExtractionTakesAndMembersTheGameCannotFind) {
  TempFolder folder;
  std::vector<cattest::Member> members;
  for (const char16_t* n : {u"..\\EVIL.TXT", u"\\ROOT.TXT", u"A\\\\B.TXT", u"C:X.TXT", u"PAGE.SHTML", u"README",
                            u"OTHER.XYZ", u"OK\\GOOD.TXT"}) {
    members.push_back({n, "data"});
  }
  // Only TXT is in the extension list, which is what makes OTHER.XYZ unfindable although its name
  // is otherwise in order.
  folder.Write(u"v.cat", cattest::VersionOne(members, {u"TXT"}));
  const std::u16string path = Typed(folder, u"v.cat");
  const ToolRun r = Tool({u"verify", path});
  EXPECT_EQ(r.status, 1);
  const std::string p = Shown(folder, u"v.cat");
  for (const std::string& line : {
           std::string(": member 0 (") + Native("..\\EVIL.TXT") + "): no extraction accepts its name: a \"..\" component",
           std::string(": member 1 (") + Native("\\ROOT.TXT") + "): no extraction accepts its name: a rooted path",
           std::string(": member 2 (") + Native("A\\\\B.TXT") + "): no extraction accepts its name: an empty folder name",
           std::string(": member 3 (C:X.TXT): no extraction accepts its name: a drive"),
           std::string(": member 4 (PAGE.SHTML): the game never finds it: its extension is longer than four characters"),
           std::string(": member 5 (README): the game never finds it: it has no extension"),
           std::string(": member 6 (OTHER.XYZ): the game never finds it: its extension is not in the catalog's "
                       "extension list"),
       }) {
    // The newline belongs to the match, so the given reason must be the end of the line.
    EXPECT_NE(r.out.find(p + line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("member 7"), std::string::npos) << r.out;
  const ToolRun json = Tool({u"list", u"--json", path});
  EXPECT_NE(json.out.find("\"index\": 1, \"offset\": "), std::string::npos);
  // Cuts one member's object out of the JSON, from its index up to the next closing brace. The
  // comma after the number keeps index 1 from matching 10 or more.
  const auto record = [&](int index) {
    const std::size_t at = json.out.find("{\"index\": " + std::to_string(index) + ",");
    return json.out.substr(at, json.out.find('}', at) - at);
  };
  // The flags are independent: this name may not be extracted, yet the game can find the member,
  // since TXT is a listed extension. Member 4 is the reverse.
  EXPECT_NE(record(0).find("\"damaged\": false, \"unsafe\": true, \"unfindable\": false"), std::string::npos) << record(0);
  EXPECT_NE(record(4).find("\"unsafe\": false, \"unfindable\": true"), std::string::npos) << record(4);
  EXPECT_NE(record(6).find("\"unfindable\": true"), std::string::npos) << record(6);
  EXPECT_NE(record(7).find("\"damaged\": false, \"unsafe\": false, \"unfindable\": false"), std::string::npos);
}

TEST(CatTool, ExtractNeverLeavesTheFolderWhileLinksAreSwappedIn) {
  if (ConsolePathSeparator() != u'/') GTEST_SKIP() << "symbolic links are made with POSIX calls here";
  TempFolder folder;
  std::vector<cattest::Member> members;
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    // The names run from D\F0000.TXT to D\F2999.TXT, all in the one folder that is being swapped.
    // They are plain ASCII, so copying char by char into a UTF-16 string is correct.
    std::snprintf(name, sizeof(name), "D\\F%04d.TXT", i);
    members.push_back({std::u16string(name, name + std::strlen(name)), "x"});
  }
  folder.Write(u"race.cat", cattest::VersionOne(members, {u"TXT"}));
  std::filesystem::create_directories(folder.Native(u"outside"));
  std::filesystem::create_directories(folder.Native(u"ex\\D"));
  // Both values are shared between the two threads and are atomic for that reason.
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    std::error_code e;
    while (!stop) {
      // Each round moves the real folder aside, puts a link to outside in its place for a moment,
      // then restores it. Errors are collected in e and ignored, because the running extraction
      // can make any single step fail.
      std::filesystem::rename(folder.Native(u"ex\\D"), folder.Native(u"ex\\moved"), e);
      std::filesystem::create_directory_symlink(folder.Native(u"outside"), folder.Native(u"ex\\D"), e);
      std::this_thread::yield();
      std::filesystem::remove(folder.Native(u"ex\\D"), e);
      std::filesystem::rename(folder.Native(u"ex\\moved"), folder.Native(u"ex\\D"), e);
      ++swaps;
    }
  });
  const ToolRun r = Tool({u"extract", Typed(folder, u"race.cat"), u"-C", Typed(folder, u"ex")});
  stop = true;
  // The swapper must have ended before the folders are inspected; otherwise the walk below could
  // see them change.
  swapper.join();
  // Shows that at least one full round ran, so the test did not pass merely because nothing was
  // swapped.
  EXPECT_GT(swaps.load(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Native(u"outside"))) << r.err.substr(0, 2000);
  // Every member was written inside, or named as not written.
  int64_t written = 0;
  // Walks all of ex and not only D, since the real folder may have been left under the name moved.
  // The iterator does not follow folder links by default, so files are counted only where they
  // really lie.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Native(u"ex"))) {
    if (entry.is_regular_file()) ++written;
  }
  // Each member not written must give exactly one error line, so files and lines together make
  // 3000; a member lost in silence would leave the sum short.
  EXPECT_EQ(written + std::count(r.err.begin(), r.err.end(), '\n'), 3000) << r.err.substr(0, 2000);
}

}  // namespace
