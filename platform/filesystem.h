#pragma once
// Directories and whole files on disk, named by UTF-16 paths.
//
// Paths are backslash-separated on both platforms; the POSIX backend
// converts them at the system call and resolves them without regard to
// ASCII case (platform/path_resolve.h). Paths reported back use backslashes
// too: the current directory of a POSIX process reads "\home\...".
// Relative paths are taken from the process's current directory.
//
// Results are 1 for success and 0 for failure unless stated otherwise; a
// null or empty path always fails. Nothing is reported: callers decide.
#include <cstdint>

// 1 when a path that begins with a backslash names a place independent of
// the current drive, as on POSIX where "\" is the root of the one tree; 0 on
// Win32, where "\x" is rooted on the current drive.
int32_t FsLeadingBackslashIsAbsolute();

// Copies the current directory into out (size characters with the
// terminator): its length. When it cannot be read or does not fit, out is ""
// and the result 0: a cut directory would name another folder.
int32_t FsGetCurrentDir(char16_t* out, int32_t size);
// Makes path the current directory.
int32_t FsChangeDir(const char16_t* path);
// Creates one directory (not its parents); fails when anything exists there.
int32_t FsCreateDir(const char16_t* path);
// The same for a folder of the user's own files: POSIX mode 0700, so that no
// one else may list the names in it (as XDG asks of the folders it holds);
// Win32 as FsCreateDir (a folder takes the access of the user's folder it
// lies in).
int32_t FsCreatePrivateDir(const char16_t* path);
// 1 when a file can be created in the existing folder path (a real try that
// leaves nothing behind: POSIX an unnamed O_TMPFILE file, or, on a file
// system without those, faccessat with the effective user; Win32 a hidden
// temporary file deleted on close). 0 otherwise, with the system's reason
// left (platform/system_error.h): no permission, a read-only file system,
// not a folder, missing, ...
int32_t FsCanCreateIn(const char16_t* path);
// Removes an empty directory.
int32_t FsRemoveDir(const char16_t* path);
// 1 when path names an existing directory.
int32_t FsIsDirectory(const char16_t* path);
// 1 when path names an existing entry that is not a directory.
int32_t FsIsFile(const char16_t* path);
// Deletes one file (never a directory). Win32 refuses a file that is open;
// POSIX deletes it and its open descriptors keep reading it.
int32_t FsDeleteFile(const char16_t* path);
// Moves or renames the file from to the path to. An existing file at to is
// replaced when replace is nonzero (in one step where both lie on one
// volume: Win32 MoveFileExW with MOVEFILE_REPLACE_EXISTING, POSIX rename),
// else the move fails. Across volumes the file is copied, then deleted.
// Renaming a file to another case of its own name succeeds; the POSIX
// backend then spells it as requested.
int32_t FsMoveFile(const char16_t* from, const char16_t* to, int32_t replace);
// Copies the file from to the path to; an existing file at to is replaced
// when replace is nonzero, else the copy fails. A failed copy leaves no
// partial file, and a file is never copied onto itself. Win32: CopyFileW;
// POSIX: a copy loop (a new file gets the source's permission bits under the
// umask) that honours the locks of platform/file.h: refused while the target
// is open there, or the source is open for writing.
int32_t FsCopyFile(const char16_t* from, const char16_t* to, int32_t replace);

// One entry found by platformFindFiles.
struct platformFindEntry {
  char16_t name[260];   // as the file system spells it, without a folder
  int32_t isDirectory;  // 1 for a directory
  int64_t size;         // bytes; 0 for a directory
};

// Find-first / find-next over a pattern "folder\name-pattern" (the folder
// may be omitted). The name pattern matches without regard to case: '*' any
// run of characters, '?' any one, "*.*" every name, and a pattern ending in
// ".*" also the names without an extension. Entries come in the order the
// file system delivers them, "." and ".." included where it lists them.
// Not copyable; the destructor closes an open search.
class platformFindFiles {
 public:
  platformFindFiles();
  ~platformFindFiles();
  platformFindFiles(const platformFindFiles&) = delete;
  platformFindFiles& operator=(const platformFindFiles&) = delete;

  // Starts a search (closing an earlier one): 1 with the first entry in
  // Entry(), 0 when nothing matches or the folder cannot be read.
  int32_t First(const char16_t* pattern);
  // The next entry: 1, or 0 when there is none (the search stays open).
  int32_t Next();
  void Close();
  const platformFindEntry& Entry() const { return m_entry; }

 private:
  platformFindEntry m_entry;
  void* m_handle;             // backend search: Win32 _wfindfirst64 handle, POSIX DIR*
  char16_t m_pattern[260];    // POSIX: the name pattern
};
