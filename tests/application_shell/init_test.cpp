// InitApplicationShell and the platform facts it reads: program name, start
// directory, the roots (with "Saved Games" created on Win32), processor count; on
// POSIX the roots' sources and their redirection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system_folders.h"
#include "platform/system_info.h"
#include "shell_window.h"
#include "tests/support/temp_folder.h"
#include "util/cursor_list.h"
#include "util/file_system.h"
#include "util/wide_string.h"

using namespace apptest;

namespace {

// Registered by the first test just to put an entry in the callback list, so that finding the list
// null afterwards shows a real reset.
void NoCallback(uintptr_t, intptr_t) {}

// Turns the shell's backslash paths into ones std::filesystem can split. On POSIX a backslash is
// an ordinary file name character, so "a\b" would otherwise be one name instead of b inside a;
// Win32 accepts forward slashes too.
std::filesystem::path Host(const std::u16string& path) {
  std::u16string text = path;
  for (char16_t& c : text)
    if (c == u'\\') c = u'/';
  return std::filesystem::path(text);
}

// The size test has to come first: with a tail longer than the text the subtraction would wrap
// around and compare would throw std::out_of_range.
bool EndsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The variables the POSIX folders are read from, cleared for a test and put
// back afterwards.
class FolderEnvironment {
 public:
  FolderEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied into a string before the variable is overwritten, since the pointer
      // from getenv need not survive that. An unset variable is saved as "", so it comes back
      // empty rather than unset, which the folder rules treat alike.
      m_saved.emplace_back(name, value != nullptr ? value : "");
      SetEnvironment(name, "");
    }
  }
  // Runs on any exit from the scope, including the early return of a failed ASSERT, so a test's
  // folders don't leak into the next one.
  ~FolderEnvironment() {
    for (const auto& [name, value] : m_saved) SetEnvironment(name, value);
  }
  // A copy would put the saved values back a second time, possibly over what a later test has set.
  FolderEnvironment(const FolderEnvironment&) = delete;
  FolderEnvironment& operator=(const FolderEnvironment&) = delete;

  // A test may only set variables listed here: another one would be neither cleared before the
  // test nor put back after it.
  static constexpr const char* kNames[] = {
      "HOME", "KESTROVA_HOME", "KESTROVA_LOCAL_APPDATA", "KESTROVA_PROFILE", "KESTROVA_APPDATA",
      "KESTROVA_DOCUMENTS", "KESTROVA_COMMON_APPDATA", "KESTROVA_CACHE", "XDG_STATE_HOME", "XDG_DATA_HOME",
      "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME"};

 private:
  std::vector<std::pair<std::string, std::string>> m_saved;
};

// The user root that a profile gives: its "Saved Games" folder on Win32, the
// profile stand-in itself on POSIX.
std::u16string SavedGames(const std::u16string& profile) {
  const std::u16string name = SysSavedGamesFolderName();
  return name.empty() ? profile : profile + u"\\" + name;
}

// Returns the folder's path, or an empty text when the call fails and leaves an empty buffer. The
// length check is an EXPECT because gtest's fatal ASSERT macros can't be used in a function that
// returns a value.
std::u16string Folder(sysFolderKind kind, int32_t create) {
  char16_t out[appPathSize];
  const int32_t length = SysGetFolder(kind, create, out, appPathSize);
  EXPECT_EQ(length, StringLength(out));
  return out;
}

}  // namespace

TEST(InitApplicationShell, StartsFromACleanStateWithTheProgramAndItsFolders) {
  TempFolder home;
  FolderEnvironment environment;
  // Must follow the FolderEnvironment, whose constructor empties this variable along with the
  // others.
  SetEnvironment("KESTROVA_HOME", Host(home.Path()).string());  // POSIX: a sandbox
  appApplicationShellClass shell;
  // The object is dirtied first, so the checks after the call can't pass merely on what the
  // constructor left.
  shell.m_bActive = 1;
  shell.SetWindowed(1);
  shell.SetPendingText(u"left over");
  shell.RequestQuit();
  shell.AddMessageCallback(kWmUser, NoCallback);
  // The window handle is a made-up value that needs only to be non-null, so that the null expected
  // later proves it was cleared.
  shell.SetWindowHandles(reinterpret_cast<kvWindowHandle>(uintptr_t{0x10}), WinProgramInstance(), nullptr);

  shell.InitApplicationShell();
  EXPECT_EQ(shell.IsActive(), 0);
  EXPECT_EQ(shell.IsWindowed(), 0);
  EXPECT_EQ(shell.HasPendingText(), 0);
  // The text itself must be emptied as well as its flag.
  EXPECT_EQ(shell.m_szPendingText[0], u'\0');
  EXPECT_EQ(shell.m_bQuitRequest, 0);
  EXPECT_EQ(shell.m_pMessageCallbacks, nullptr);
  EXPECT_EQ(shell.GetWindowHandle(), nullptr);
  EXPECT_EQ(shell.GetInstanceHandle(), nullptr);
  EXPECT_EQ(shell.m_hSavedCursor, WinGetCursor());

  // The u16string makes EXPECT_EQ compare characters; two bare pointers would be compared by
  // address.
  EXPECT_EQ(std::u16string(shell.GetProgramName()), u"test_application_shell");
  char16_t current[appPathSize];
  ASSERT_EQ(GetCurrentDir(current, appPathSize), 1);
  EXPECT_EQ(std::u16string(shell.GetStartDirectory()), current);
  EXPECT_EQ(shell.GetProcessorCount(), SysProcessorCount());
  EXPECT_GE(shell.GetProcessorCount(), 1);

  // The system reports 6.0 or later here (Wine, and the POSIX backend).
  int32_t major = 0;
  ASSERT_EQ(SysSystemVersion(&major, nullptr, nullptr), 1);
  // The roots expected below are those of the branch for 6.0 and later, so an older version stops
  // the test here.
  ASSERT_GE(major, 6);
  EXPECT_EQ(std::u16string(shell.GetLocalDataDirectory()), Folder(sysFolderLocalAppData, 0));
  EXPECT_EQ(std::u16string(shell.GetCommonDataDirectory()), Folder(sysFolderCommonAppData, 0));
  const std::u16string profile = Folder(sysFolderProfile, 0);
  ASSERT_FALSE(profile.empty());
  EXPECT_EQ(std::u16string(shell.GetUserDirectory()), SavedGames(profile));
}

TEST(InitApplicationShell, CreatesAMissingSavedGamesFolder) {
  TempFolder home;
  FolderEnvironment environment;
  SetEnvironment("KESTROVA_HOME", Host(home.Path()).string());  // POSIX: a sandbox

  // The profile is created first, so that just the folder below it can be missing. On POSIX there
  // is no folder below it and the path is the profile itself, which the shell then has to make
  // again.
  const std::filesystem::path saved = Host(SavedGames(Folder(sysFolderProfile, 1)));
  // With an error code, remove reports a folder that isn't empty here instead of throwing; whether
  // it really went is asked of exists afterwards.
  std::error_code error;
  std::filesystem::remove(saved, error);  // only when empty: Wine's prefix keeps what is in it
  const bool wasThere = std::filesystem::exists(saved);

  appApplicationShellClass shell;
  shell.InitApplicationShell();
  EXPECT_TRUE(std::filesystem::is_directory(saved));
  EXPECT_EQ(Host(shell.GetUserDirectory()), saved);
  // Had the folder still been there, the is_directory check would prove nothing. That is tolerated
  // on Win32, where the folder may hold files, but not in the fresh POSIX sandbox.
  EXPECT_FALSE(wasThere && WinIsHeadless()) << "the sandbox starts without it";
}

TEST(SystemFolders, ProgramFileAndVersion) {
  char16_t path[4096];
  const int32_t length = SysProgramFileName(path, 4096);
  ASSERT_GT(length, 0);
  // Built from the returned length, not up to the terminator: a length that counted the terminator
  // would leave a null at the end and make both EndsWith checks fail.
  const std::u16string name(path, static_cast<std::size_t>(length));
  EXPECT_TRUE(EndsWith(name, u"\\test_application_shell") || EndsWith(name, u"\\test_application_shell.exe"))
      << std::filesystem::path(name).string();

  // Eight characters can't hold even the file name, which has 22. The first one is preset so that
  // the emptied buffer can be told from an untouched one.
  char16_t small[8] = {u'x'};
  EXPECT_EQ(SysProgramFileName(small, 8), 0) << "a cut path names another file";
  EXPECT_EQ(small[0], u'\0');
  EXPECT_EQ(SysProgramFileName(nullptr, 8), 0);

  // Preset to -1 so that a major or minor number left unwritten fails its range check.
  int32_t major = -1, minor = -1, build = -1;
  EXPECT_EQ(SysSystemVersion(&major, &minor, &build), 1);
  EXPECT_GE(major, 5);
  EXPECT_GE(minor, 0);
  EXPECT_EQ(SysSystemVersion(nullptr, nullptr, nullptr), 1);
}

TEST(SystemFolders, EveryKindIsAnExistingFolderWhenCreated) {
  TempFolder home;
  FolderEnvironment environment;
  SetEnvironment("KESTROVA_HOME", Host(home.Path()).string());
  for (sysFolderKind kind : {sysFolderLocalAppData, sysFolderProfile, sysFolderAppData, sysFolderDocuments,
                             sysFolderCommonAppData, sysFolderCache}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::u16string folder = Folder(kind, 1);
    // Fatal, because back() on an empty string below would be undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(Host(folder)));
    // Callers append a backslash and a name themselves, as SavedGames does, so a trailing one
    // would be doubled.
    EXPECT_NE(folder.back(), u'\\');
  }
  char16_t tiny[4] = {u'x'};
  EXPECT_EQ(SysGetFolder(sysFolderProfile, 1, tiny, 4), 0);
  EXPECT_EQ(tiny[0], u'\0');
  EXPECT_EQ(SysGetFolder(static_cast<sysFolderKind>(99), 1, tiny, 4), 0);
}

// --- Where the POSIX folders come from ---------------------------------------

TEST(PosixFolders, OwnVariableThenOneHomeThenXdgThenTheHomeFolder) {
  if (!WinIsHeadless()) GTEST_SKIP() << "Win32 asks the shell";
  TempFolder root;
  const std::string r = Host(root.Path()).string();
  // One row: the variables to set, the folder asked for and the path it must give. Rows with
  // several variables show which one wins.
  struct Case {
    std::vector<std::pair<const char*, std::string>> set;
    sysFolderKind kind;
    std::string expected;  // below r
  } cases[] = {
      // Defaults under HOME.
      {{{"HOME", r + "/h"}}, sysFolderLocalAppData, "/h/.local/share"},
      {{{"HOME", r + "/h"}}, sysFolderProfile, "/h/.local/share"},
      {{{"HOME", r + "/h"}}, sysFolderAppData, "/h/.config"},
      {{{"HOME", r + "/h"}}, sysFolderDocuments, "/h/Documents"},
      {{{"HOME", r + "/h"}}, sysFolderCommonAppData, "/h/.local/state"},
      {{{"HOME", r + "/h"}}, sysFolderCache, "/h/.cache"},
      {{{"HOME", r + "/h"}, {"XDG_CACHE_HOME", r + "/cache"}}, sysFolderCache, "/cache"},
      {{{"KESTROVA_HOME", r + "/k"}}, sysFolderCache, "/k/Cache"},
      {{{"KESTROVA_HOME", r + "/k"}, {"KESTROVA_CACHE", r + "/own"}}, sysFolderCache, "/own"},
      // XDG when set and absolute; a relative value is skipped.
      {{{"HOME", r + "/h"}, {"XDG_DATA_HOME", r + "/data/"}}, sysFolderLocalAppData, "/data"},
      {{{"HOME", r + "/h"}, {"XDG_DATA_HOME", r + "/data"}}, sysFolderProfile, "/data"},
      {{{"HOME", r + "/h"}, {"XDG_STATE_HOME", r + "/state"}}, sysFolderCommonAppData, "/state"},
      {{{"HOME", r + "/h"}, {"XDG_CONFIG_HOME", r + "/config"}}, sysFolderAppData, "/config"},
      {{{"HOME", r + "/h"}, {"XDG_DOCUMENTS_DIR", r + "/docs"}}, sysFolderDocuments, "/docs"},
      {{{"HOME", r + "/h"}, {"XDG_DATA_HOME", "relative/data"}}, sysFolderProfile, "/h/.local/share"},
      // One home for all, over XDG.
      {{{"XDG_DATA_HOME", r + "/data"}, {"KESTROVA_HOME", r + "/k"}}, sysFolderLocalAppData, "/k/LocalAppData"},
      {{{"KESTROVA_HOME", r + "/k"}}, sysFolderProfile, "/k/Profile"},
      {{{"KESTROVA_HOME", r + "/k"}}, sysFolderAppData, "/k/AppData"},
      {{{"KESTROVA_HOME", r + "/k"}}, sysFolderDocuments, "/k/Documents"},
      {{{"KESTROVA_HOME", r + "/k"}}, sysFolderCommonAppData, "/k/CommonAppData"},
      // A folder's own variable over everything.
      {{{"KESTROVA_HOME", r + "/k"}, {"KESTROVA_LOCAL_APPDATA", r + "/own"}}, sysFolderLocalAppData, "/own"},
      {{{"KESTROVA_HOME", r + "/k"}, {"KESTROVA_PROFILE", r + "/own"}}, sysFolderProfile, "/own"},
      {{{"KESTROVA_HOME", r + "/k"}, {"KESTROVA_APPDATA", r + "/own"}}, sysFolderAppData, "/own"},
      {{{"KESTROVA_HOME", r + "/k"}, {"KESTROVA_DOCUMENTS", r + "/own"}}, sysFolderDocuments, "/own"},
      {{{"KESTROVA_HOME", r + "/k"}, {"KESTROVA_COMMON_APPDATA", r + "/own"}}, sysFolderCommonAppData, "/own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected + " for kind " + std::to_string(c.kind));
    // Made anew for each row: without it a KESTROVA_HOME left by one row would override the HOME
    // or XDG values of the next.
    FolderEnvironment environment;
    for (const auto& [name, value] : c.set) SetEnvironment(name, value);
    // Asked first without creating, since the absence check below must come before the creating
    // call. The comparison also covers the trailing slash: XDG_DATA_HOME as r/data/ has to come
    // back as r/data, which std::filesystem counts as a different path.
    EXPECT_EQ(Host(Folder(c.kind, 0)), std::filesystem::path(r + c.expected));
    EXPECT_FALSE(std::filesystem::exists(r + c.expected)) << "not created unless asked";
    EXPECT_EQ(Host(Folder(c.kind, 1)), std::filesystem::path(r + c.expected));
    EXPECT_TRUE(std::filesystem::is_directory(r + c.expected));
    // Removes the first folder below the root: for "/h/.local/share" that is h with all it holds.
    // Several rows expect the same path, and the next one must find it absent again.
    std::filesystem::remove_all(root.Native() / std::filesystem::path(c.expected).relative_path().begin()->string());
  }
}

// The program's own variables are meant whatever their form: a relative
// one is handed on as it is (made from the current folder), never skipped
// for the user's real folders.
TEST(PosixFolders, ARelativeOwnVariableIsHandedOnAsItIs) {
  if (!WinIsHeadless()) GTEST_SKIP() << "Win32 asks the shell";
  FolderEnvironment environment;
  TempFolder work;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(work.Native());
  // Points into the work folder so that a wrong fall back to HOME would leave a trace, which the
  // last check looks for.
  SetEnvironment("HOME", Host(work.Path(u"real-home")).string());
  // The trailing slash is dropped and the separator turned round: "Sandbox/" gives
  // Sandbox\Profile.
  SetEnvironment("KESTROVA_HOME", "Sandbox/");
  const std::u16string profile = Folder(sysFolderProfile, 1);
  // The folder's own variable wins over KESTROVA_HOME, which is still set: the result is Cache,
  // not Sandbox\Cache.
  SetEnvironment("KESTROVA_CACHE", "Cache");
  const std::u16string cache = Folder(sysFolderCache, 1);
  // Put back before the checks, with no ASSERT in between that could return early and leave the
  // process in the temporary folder.
  std::filesystem::current_path(previous);
  EXPECT_EQ(profile, u"Sandbox\\Profile");
  EXPECT_EQ(cache, u"Cache");
  EXPECT_TRUE(work.Exists("Sandbox/Profile"));
  EXPECT_FALSE(work.Exists("real-home"));
}

TEST(PosixFolders, RootsOfTheShellInASandbox) {
  if (!WinIsHeadless()) GTEST_SKIP() << "Win32 asks the shell";
  TempFolder home;
  FolderEnvironment environment;
  SetEnvironment("KESTROVA_HOME", Host(home.Path()).string());
  appApplicationShellClass shell;
  shell.InitApplicationShell();
  EXPECT_EQ(std::u16string(shell.GetLocalDataDirectory()), home.Path(u"LocalAppData"));
  EXPECT_EQ(std::u16string(shell.GetUserDirectory()), home.Path(u"Profile"));
  EXPECT_EQ(std::u16string(shell.GetCommonDataDirectory()), home.Path(u"CommonAppData"));
  for (const char* below : {"LocalAppData", "Profile", "CommonAppData"}) {
    EXPECT_TRUE(std::filesystem::is_directory(home.Native(below))) << below;
  }
  EXPECT_FALSE(home.Exists("AppData")) << "only the folders of the current branch are asked for";
  EXPECT_FALSE(home.Exists("Documents"));
}

TEST(PosixFolders, NoProfileGivesAnEmptyUserRootAndNoSavedGamesInTheCurrentFolder) {
  if (!WinIsHeadless()) GTEST_SKIP() << "Win32 asks the shell";
  FolderEnvironment environment;
  TempFolder work;
  const std::filesystem::path previous = std::filesystem::current_path();
  // An empty work folder is made current, so a "Saved Games" wrongly built on an empty profile
  // would turn up there.
  std::filesystem::current_path(work.Native());
  // A profile folder that cannot be created.
  SetEnvironment("KESTROVA_HOME", Host(work.Path(u"home")).string());
  // Overrides KESTROVA_HOME for the profile alone. On Linux /proc is the kernel's own file system,
  // where no folder can be made even by root, so the creation fails whoever runs the test.
  SetEnvironment("KESTROVA_PROFILE", "/proc/kestrova-cannot-create");
  appApplicationShellClass shell;
  shell.InitApplicationShell();
  std::filesystem::current_path(previous);
  // The user root stays empty; it doesn't fall back to the Profile folder below KESTROVA_HOME.
  EXPECT_EQ(std::u16string(shell.GetUserDirectory()), u"");
  EXPECT_FALSE(work.Exists("Saved Games"));
}
