// Directories and whole files: current folder, create and remove, delete,
// move, copy, enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path_resolve.h"
#include "platform/system_error.h"
#include "tests/support/temp_folder.h"

namespace {

// The marker "<absent>" keeps a file that cannot be opened apart from an empty one, so a test can
// tell a moved file from a truncated one.
std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<absent>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// For ASCII names in traces and comparisons; each UTF-16 unit from 0x80 up becomes a question
// mark, so different non-ASCII names can come out equal.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Folds just A to Z, by adding 32: 'D' (68) becomes 'd' (100). Paths are compared this way where
// the spelling of the case may differ between what was asked and what is reported.
std::u16string Folded(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

// Restores the current directory at the end of a test that changes it.
class KeepCurrentDir {
 public:
  // Must be created before the directory is changed. As a local of the test body it is destroyed
  // before the fixture's temp, also when a failed ASSERT returns early, so the process is out of
  // the folder by then.
  KeepCurrentDir() : m_saved(std::filesystem::current_path()) {}
  ~KeepCurrentDir() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

class FileSystem : public testing::Test {
 protected:
  // The mixed case of Data, Sub and Options.INI is deliberate input: the tests name the same
  // entries in other cases and expect them to be found.
  void SetUp() override {
    std::filesystem::create_directories(temp.Native() / "Data" / "Sub");
    WriteWhole(temp.Native() / "Data" / "Sub" / "Options.INI", "opt");
  }
  std::filesystem::path Native(const char* below) const { return temp.Native() / below; }
  TempFolder temp;
};

}  // namespace

TEST_F(FileSystem, CurrentDirectoryRoundTrip) {
  KeepCurrentDir keep;
  ASSERT_EQ(FsChangeDir(temp.Path().c_str()), 1);
  char16_t out[1024];
  const int32_t length = FsGetCurrentDir(out, 1024);
  // Reported with backslashes; absolute paths of POSIX begin with one.
  EXPECT_EQ(Folded(std::u16string(out)), Folded(temp.Path()));
  // The returned length leaves out the terminator, which is why the exact buffer below is given
  // length + 1.
  EXPECT_EQ(length, static_cast<int32_t>(temp.Path().size()));
  EXPECT_EQ(out[0] == u'\\', FsLeadingBackslashIsAbsolute() == 1);

  // Exactly the room it needs, and one character less.
  char16_t exact[1024];
  EXPECT_EQ(FsGetCurrentDir(exact, length + 1), length);
  EXPECT_EQ(std::u16string(exact), std::u16string(out));
  // Puts a character in front, so the empty string after the refused call must have been written
  // by that call and is not a leftover.
  exact[0] = u'x';
  EXPECT_EQ(FsGetCurrentDir(exact, length), 0);
  EXPECT_EQ(exact[0], u'\0');
  EXPECT_EQ(FsGetCurrentDir(nullptr, 10), 0);

  // A relative change, in another case.
  ASSERT_EQ(FsChangeDir(u"data\\SUB"), 1);
  FsGetCurrentDir(out, 1024);
  EXPECT_EQ(Folded(std::u16string(out)), Folded(temp.Path(u"Data\\Sub")));
  // Compares the identity of the two directories instead of their text, so it holds whatever case
  // the path is spelled in.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), Native("Data") / "Sub"));
  // The three refused changes, to a missing folder, a file and an empty path, must leave the
  // current directory where it was, as the last check shows.
  EXPECT_EQ(FsChangeDir(u"..\\Missing"), 0);
  EXPECT_EQ(FsChangeDir(u"Options.INI"), 0);
  EXPECT_EQ(FsChangeDir(u""), 0);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), Native("Data") / "Sub"));
}

TEST_F(FileSystem, CreateQueryAndRemoveDirectories) {
  EXPECT_EQ(FsCreateDir(temp.Path(u"Data\\New").c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Native("Data") / "New"));
  EXPECT_EQ(FsCreateDir(temp.Path(u"Data\\New").c_str()), 0);          // exists
  EXPECT_EQ(FsCreateDir(temp.Path(u"DATA\\new").c_str()), 0);          // in another case
  EXPECT_EQ(FsCreateDir(temp.Path(u"Data\\Sub\\Options.INI").c_str()), 0);
  EXPECT_EQ(FsCreateDir(temp.Path(u"No\\Parents").c_str()), 0);        // one level only
  // On a case-sensitive disk this could have failed or made a second tree named "data"; the next
  // check looks for Deeper below the existing Data and Sub.
  EXPECT_EQ(FsCreateDir(temp.Path(u"data\\sub\\Deeper").c_str()), 1);  // under the resolved folder
  EXPECT_TRUE(std::filesystem::is_directory(Native("Data") / "Sub" / "Deeper"));

  EXPECT_EQ(FsIsDirectory(temp.Path(u"DATA\\SUB").c_str()), 1);
  EXPECT_EQ(FsIsDirectory(temp.Path(u"Data\\Sub\\Options.INI").c_str()), 0);
  EXPECT_EQ(FsIsDirectory(temp.Path(u"Data\\Gone").c_str()), 0);
  EXPECT_EQ(FsIsFile(temp.Path(u"data\\sub\\options.ini").c_str()), 1);
  EXPECT_EQ(FsIsFile(temp.Path(u"Data\\Sub").c_str()), 0);
  EXPECT_EQ(FsIsFile(nullptr), 0);

  // Sub still holds Options.INI and Deeper, and removal takes empty directories alone.
  EXPECT_EQ(FsRemoveDir(temp.Path(u"Data\\Sub").c_str()), 0);  // not empty
  EXPECT_EQ(FsRemoveDir(temp.Path(u"data\\NEW").c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(Native("Data") / "New"));
  EXPECT_EQ(FsRemoveDir(temp.Path(u"Data\\New").c_str()), 0);
}

TEST_F(FileSystem, DeleteFiles) {
  EXPECT_EQ(FsDeleteFile(temp.Path(u"Data\\Sub").c_str()), 0);  // a directory
  EXPECT_EQ(FsDeleteFile(temp.Path(u"Data\\Sub\\Gone.txt").c_str()), 0);
  EXPECT_EQ(FsDeleteFile(temp.Path(u"DATA\\sub\\OPTIONS.ini").c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(Native("Data") / "Sub" / "Options.INI"));
  EXPECT_TRUE(std::filesystem::is_directory(Native("Data") / "Sub"));
}

TEST_F(FileSystem, MoveFiles) {
  // The moves form a chain: b.txt gets the content "A" from a.txt, becomes c.txt in Data and is
  // then respelled C.TXT, so each step needs the one before it.
  const std::filesystem::path sub = Native("Data") / "Sub";
  WriteWhole(sub / "a.txt", "A");
  WriteWhole(sub / "b.txt", "B");
  // Without replacing, an existing target refuses the move.
  EXPECT_EQ(FsMoveFile(temp.Path(u"Data\\Sub\\a.txt").c_str(), temp.Path(u"Data\\Sub\\B.TXT").c_str(), 0), 0);
  EXPECT_EQ(ReadWhole(sub / "a.txt"), "A");
  EXPECT_EQ(ReadWhole(sub / "b.txt"), "B");
  // Replacing, it takes the target's place.
  EXPECT_EQ(FsMoveFile(temp.Path(u"data\\sub\\A.txt").c_str(), temp.Path(u"Data\\Sub\\B.TXT").c_str(), 1), 1);
  EXPECT_EQ(ReadWhole(sub / "a.txt"), "<absent>");
  EXPECT_EQ(ReadWhole(sub / "b.txt"), "A");
  // To a new name in another folder.
  EXPECT_EQ(FsMoveFile(temp.Path(u"Data\\Sub\\b.txt").c_str(), temp.Path(u"DATA\\c.txt").c_str(), 0), 1);
  EXPECT_EQ(ReadWhole(Native("Data") / "c.txt"), "A");
  // To another case of its own name: one file stays. Where this layer
  // resolves case itself it takes the new spelling (the Win32 file system
  // decides that for itself).
  EXPECT_EQ(FsMoveFile(temp.Path(u"Data\\c.txt").c_str(), temp.Path(u"Data\\C.TXT").c_str(), 0), 1);
  // The names are read from the directory itself, because a lookup by name could match in either
  // case and would not show the stored spelling.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Native("Data"))) {
    names.push_back(entry.path().filename().string());
  }
  // With Sub taken out, exactly one name may remain; two would mean that c.txt and C.TXT exist
  // side by side.
  names.erase(std::remove(names.begin(), names.end(), "Sub"), names.end());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0] == "C.TXT" || (names[0] == "c.txt" && !PathResolveIsActive())) << names[0];
  // Failures.
  EXPECT_EQ(FsMoveFile(temp.Path(u"Data\\Gone.txt").c_str(), temp.Path(u"Data\\x.txt").c_str(), 1), 0);
  // The source exists but the target folder does not. The failed move must leave the source in
  // place, which the last line checks.
  EXPECT_EQ(FsMoveFile(temp.Path(u"Data\\C.TXT").c_str(), temp.Path(u"Missing\\x.txt").c_str(), 1), 0);
  EXPECT_EQ(FsIsFile(temp.Path(u"Data\\C.TXT").c_str()), 1);
}

TEST_F(FileSystem, CopyFiles) {
  const std::filesystem::path sub = Native("Data") / "Sub";
  const std::u16string options = temp.Path(u"Data\\Sub\\Options.INI");
  EXPECT_EQ(FsCopyFile(temp.Path(u"data\\sub\\options.ini").c_str(), temp.Path(u"Data\\Copy.ini").c_str(), 0), 1);
  EXPECT_EQ(ReadWhole(Native("Data") / "Copy.ini"), "opt");
  // Makes the target differ from the source, so the content shows whether a copy took place:
  // "changed" after the refusal, "opt" after the replacing copy.
  WriteWhole(Native("Data") / "Copy.ini", "changed");
  EXPECT_EQ(FsCopyFile(options.c_str(), temp.Path(u"DATA\\COPY.INI").c_str(), 0), 0);  // exists
  EXPECT_EQ(ReadWhole(Native("Data") / "Copy.ini"), "changed");
  EXPECT_EQ(FsCopyFile(options.c_str(), temp.Path(u"DATA\\COPY.INI").c_str(), 1), 1);
  EXPECT_EQ(ReadWhole(Native("Data") / "Copy.ini"), "opt");
  // Never onto itself, never from nothing.
  EXPECT_EQ(FsCopyFile(options.c_str(), temp.Path(u"data\\sub\\OPTIONS.INI").c_str(), 1), 0);
  // Opening the target for create would truncate the source when both are one file, so the content
  // is checked as well as the result.
  EXPECT_EQ(ReadWhole(sub / "Options.INI"), "opt");
  EXPECT_EQ(FsCopyFile(temp.Path(u"Data\\Gone.ini").c_str(), temp.Path(u"Data\\New.ini").c_str(), 1), 0);
  EXPECT_FALSE(std::filesystem::exists(Native("Data") / "New.ini"));
  EXPECT_EQ(FsCopyFile(temp.Path(u"Data\\Sub").c_str(), temp.Path(u"Data\\New.ini").c_str(), 1), 0);
  // A target that is open for reading stays as it is.
  const int32_t reader = FileOpen(temp.Path(u"Data\\Copy.ini").c_str(), kOpenRead);
  ASSERT_GE(reader, 0);
  // The source is a good file with other content and replacing is allowed, so the open reader is
  // what stops the copy. The target is read after the reader is closed and must still be "opt".
  WriteWhole(sub / "Other.ini", "other");
  EXPECT_EQ(FsCopyFile(temp.Path(u"Data\\Sub\\Other.ini").c_str(), temp.Path(u"Data\\Copy.ini").c_str(), 1), 0);
  FileClose(reader);
  EXPECT_EQ(ReadWhole(Native("Data") / "Copy.ini"), "opt");
}

TEST_F(FileSystem, FindEntries) {
  const std::filesystem::path sub = Native("Data") / "Sub";
  WriteWhole(sub / "a.txt", "abc");
  WriteWhole(sub / "noext", "");
  std::filesystem::create_directory(sub / "Folder");
  struct Case {
    const char16_t* pattern;
    std::vector<std::string> names;  // sorted, "." and ".." left out
  };
  // "*.*" also finds names without a dot, and "noext.*" finds "noext" itself. "*.txtx" must not
  // match "a.txt". The expected lists are in byte order, capitals before small letters, as
  // std::sort leaves the names found.
  const Case cases[] = {
      {u"*.*", {"Folder", "Options.INI", "a.txt", "noext"}},
      {u"*", {"Folder", "Options.INI", "a.txt", "noext"}},
      {u"*.ini", {"Options.INI"}},
      {u"OPTIONS.INI", {"Options.INI"}},
      {u"?.TXT", {"a.txt"}},
      {u"*t*", {"Options.INI", "a.txt", "noext"}},
      {u"noext.*", {"noext"}},
      {u"*.txtx", {}},
      {u"zzz*", {}},
  };
  // One object serves all the patterns; each First starts a new search, also after one that found
  // nothing.
  platformFindFiles find;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.pattern));
    std::vector<std::string> names;
    const std::u16string pattern = temp.Path(u"data\\SUB\\") + c.pattern;
    // First already supplies an entry, so the body reads Entry before Next is called. A result of
    // 0 from either ends the loop.
    for (int32_t more = find.First(pattern.c_str()); more; more = find.Next()) {
      const std::string name = Narrow(find.Entry().name);
      if (name == "." || name == "..") continue;
      names.push_back(name);
      if (name == "a.txt") {
        // The size is checked for the one file whose 3 bytes were written above.
        EXPECT_EQ(find.Entry().size, 3);
      }
      EXPECT_EQ(find.Entry().isDirectory, name == "Folder" ? 1 : 0);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
  find.Close();
  // After Close there is no search to continue, so Next reports the end. The following calls show
  // that a missing folder, a path without a name pattern and an empty pattern find nothing.
  EXPECT_EQ(find.Next(), 0);
  EXPECT_EQ(find.First(temp.Path(u"Missing\\*.*").c_str()), 0);
  EXPECT_EQ(find.First(temp.Path(u"Data\\").c_str()), 0);
  EXPECT_EQ(find.First(u""), 0);

  // Without a folder the pattern is taken in the current directory.
  KeepCurrentDir keep;
  ASSERT_EQ(FsChangeDir(temp.Path(u"Data\\Sub").c_str()), 1);
  ASSERT_EQ(find.First(u"*.ini"), 1);
  EXPECT_EQ(Narrow(find.Entry().name), "Options.INI");
  EXPECT_EQ(find.Next(), 0);
}

// A move to another volume copies and deletes. Runs where a second volume is
// at hand (the tmpfs of Linux).
TEST_F(FileSystem, MoveAcrossVolumes) {
  const std::filesystem::path other = "/dev/shm";
  std::error_code error;
  // The overload with an error code returns false for a missing folder instead of throwing, so the
  // test is skipped where this path does not exist.
  if (!PathResolveIsActive() || !std::filesystem::is_directory(other, error)) {
    GTEST_SKIP() << "no second volume";
  }
  // The target lies outside the temp folder. Carrying that folder's name ties the file to this
  // run.
  const std::filesystem::path target = other / ("kestrova-move-" + temp.Native().filename().string());
  std::u16string to = target.u16string();
  // The native path has forward slashes, while the paths given to this layer are written with
  // backslashes.
  for (char16_t& c : to) {
    if (c == u'/') c = u'\\';
  }
  // A plain rename cannot cross volumes on POSIX, so success here, with the content at the target
  // and the source gone, needs the copy and the delete.
  EXPECT_EQ(FsMoveFile(temp.Path(u"Data\\Sub\\Options.INI").c_str(), to.c_str(), 0), 1);
  EXPECT_EQ(ReadWhole(target), "opt");
  EXPECT_FALSE(std::filesystem::exists(Native("Data") / "Sub" / "Options.INI"));
  // Back again onto an existing file: only with replace.
  WriteWhole(Native("Data") / "Sub" / "Options.INI", "new");
  // The refused move must leave the file on the other volume, since the next call moves that same
  // file back with replace set.
  EXPECT_EQ(FsMoveFile(to.c_str(), temp.Path(u"Data\\Sub\\Options.INI").c_str(), 0), 0);
  EXPECT_EQ(FsMoveFile(to.c_str(), temp.Path(u"Data\\Sub\\Options.INI").c_str(), 1), 1);
  EXPECT_EQ(ReadWhole(Native("Data") / "Sub" / "Options.INI"), "opt");
  EXPECT_FALSE(std::filesystem::exists(target));
  // Clears up outside the temp folder in case a move above failed. The error code keeps a removal
  // failure from throwing.
  std::filesystem::remove(target, error);
}

// A folder named in bytes that are not UTF-8 (a Latin-1 "josé"): the current
// directory, a listing and the environment report it with its bytes kept as
// U+DC00 + byte, and that name opens, creates and lists the same folder.
TEST_F(FileSystem, ANameInBytesThatAreNotUtf8KeepsItsBytes) {
  if (FsLeadingBackslashIsAbsolute() == 0) GTEST_SKIP() << "Win32 names are UTF-16 already";
  KeepCurrentDir keep;
  const std::string latin1 = "jos\xE9";
  std::filesystem::create_directories(temp.Native() / latin1);
  WriteWhole(temp.Native() / latin1 / "Options.ini", "kept");
  const std::u16string inside = temp.Path(u"jos") + static_cast<char16_t>(0xDCE9);

  ASSERT_EQ(FsChangeDir(inside.c_str()), 1);
  char16_t current[1024];
  ASSERT_GT(FsGetCurrentDir(current, 1024), 0);
  EXPECT_EQ(std::u16string(current), inside);

  ASSERT_EQ(FsCreateDir((inside + u"\\Halvane").c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(temp.Native() / latin1 / "Halvane"));
  const int32_t fd = FileOpen((inside + u"\\Halvane\\New.ini").c_str(), kOpenCreate);
  ASSERT_GE(fd, 0);
  FileClose(fd);
  EXPECT_TRUE(std::filesystem::is_regular_file(temp.Native() / latin1 / "Halvane" / "New.ini"));

  // Found in a listing of its parent, and opened by the name found.
  platformFindFiles find;
  ASSERT_EQ(find.First((temp.Path() + u"\\jos*").c_str()), 1);
  const std::u16string found = find.Entry().name;
  EXPECT_EQ(found, u"jos" + std::u16string(1, 0xDCE9));
  EXPECT_EQ(find.Entry().isDirectory, 1);
  const int32_t read = FileOpen((temp.Path() + u"\\" + found + u"\\OPTIONS.INI").c_str(), kOpenRead);
  ASSERT_GE(read, 0) << "found in any case below the folder";
  char bytes[8] = {};
  EXPECT_EQ(FileRead(read, bytes, 8), 4);
  FileClose(read);
  EXPECT_EQ(std::string(bytes), "kept");

  // A lone surrogate that no byte gives names nothing: refused, not mapped
  // to another name.
  const std::u16string other = temp.Path(u"jos") + static_cast<char16_t>(0xD800);
  EXPECT_EQ(FsCreateDir(other.c_str()), 0);
  EXPECT_EQ(SystemLastError(), EILSEQ);
  EXPECT_EQ(FileOpen((other + u"\\x.ini").c_str(), kOpenCreate), -1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Native()), {}), 2) << "Data and jos\\xE9 only";
}

TEST_F(FileSystem, PrivateFoldersAndWhetherFilesCanBeCreatedInAFolder) {
  const std::u16string own = temp.Path(u"Own");
  ASSERT_EQ(FsCreatePrivateDir(own.c_str()), 1);
  EXPECT_EQ(FsCreatePrivateDir(own.c_str()), 0) << "exists";
  if (FsLeadingBackslashIsAbsolute() == 1) {
    const auto permissions = std::filesystem::status(Native("Own")).permissions();
    EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  }
  EXPECT_EQ(FsCanCreateIn(own.c_str()), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native("Own")), {}), 0) << "the try leaves nothing";

  // A file where the folder should be, and a folder that is not there.
  EXPECT_EQ(FsCanCreateIn(temp.Path(u"Data\\Sub\\Options.INI").c_str()), 0);
  EXPECT_NE(SystemLastError(), 0);
  EXPECT_EQ(FsCanCreateIn(temp.Path(u"Missing").c_str()), 0);
  EXPECT_NE(SystemLastError(), 0);
  EXPECT_EQ(FsCanCreateIn(u""), 0);
}
