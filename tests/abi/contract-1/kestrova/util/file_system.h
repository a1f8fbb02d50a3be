#pragma once
// Directory and file functions of the system over platform/filesystem.h.
//
// Paths are UTF-16 with backslashes, relative to the process's current
// directory unless they name a folder. Nothing is reported; the results say
// what happened (1 success, 0 failure).
#include <cstdint>

class strBufferClass;

// The process's current directory into out (size characters with the
// terminator): 1; 0 when out is null or the directory cannot be read or
// does not fit (out is then "", never a cut path that names another folder).
int32_t GetCurrentDir(char16_t* out, int32_t size);

// Creates one directory, not its parents: 1; 0 on failure or an empty path.
int32_t CreateDir(const char16_t* path);
// The same for a folder of the player's own files, private to the user
// (FsCreatePrivateDir: POSIX mode 0700).
int32_t CreatePrivateDir(const char16_t* path);

// 1 when the directory can be made current: the current directory is saved,
// path is made current and, on success, the saved one is restored; 0
// otherwise, also when the current directory cannot be read.
int32_t DirExists(const char16_t* path);

// Entries matching pattern ("*.*", "Cache\*.dat") that are not directories,
// enumerated with find-first / find-next in the order the platform delivers
// them: their number (0 when nothing matches).
int32_t CountFiles(const char16_t* pattern);

// Appends to list the name (as found, without folder) of every entry of
// pattern that is not a directory; with a nonzero strip the name after
// StripExtension. The caller reserves the list's capacity beforehand; a name
// that does not fit is skipped. Returns the number of names appended.
int32_t ListFiles(strBufferClass& list, const char16_t* pattern, int32_t strip);

// The directories matching "*.*" in the current directory, "." and ".."
// left out: their number, or their names appended to list (as ListFiles,
// returning the number appended).
int32_t CountSubdirs();
int32_t ListSubdirs(strBufferClass& list);

// 1 when the platform deleted the file at path, else 0.
int32_t DeleteFileAt(const char16_t* path);

// 1 when the platform moved the file at existingPath to newPath (note the
// order: the new path first), else 0. An existing file at newPath is not
// replaced: the move fails.
int32_t MoveFileTo(const char16_t* newPath, const char16_t* existingPath);
