#pragma once
// Writing a file all or nothing: the new content goes to a temporary file
// beside the file it replaces, which a rename then puts in its place in one
// step. A save that fails at any point (a full disk, a failed write, a
// failed rename, a killed process) leaves the old file as it was.
//
// Paths as in platform/file.h (UTF-16, backslashes; resolved without regard
// to ASCII case on POSIX).
//
// POSIX: when path is a symbolic link (or a chain of them), the file that is
// replaced is the link's final target, so the link stays; a target that
// does not exist yet is created. The new file keeps the permission bits of
// the file it replaces; a new file gets owner read and write only when
// privateWhenNew is nonzero (a player's files: they may hold a password),
// else read and write for all less the umask. The temporary file is the
// target's name + ".tmp", created new without following a link there (a
// regular file left at that name by a save that never ended is replaced;
// anything else there makes the save fail).
// Win32: path itself is replaced (MoveFileExW with MOVEFILE_REPLACE_EXISTING
// and MOVEFILE_WRITE_THROUGH); privateWhenNew has no effect.
//
// Every call is safe from any thread; one replacement is used by one thread.
#include <cstdint>

struct platformFileReplacement {
  int32_t fd = -1;            // the temporary file, for FileWrite; -1 when none
  int32_t mode = -1;          // POSIX: the permission bits the new file gets (-1: 0666 less the umask)
  char16_t target[260] = {};  // the file that is replaced
  char16_t temporary[268] = {};
};

// Creates the temporary file for replacing path and opens it for writing
// (r->fd). 1 on success; 0 when nothing could be created (r->fd -1): an
// empty path, a target that is not a regular file (a folder, a device, a
// FIFO), a link chain that does not end, a name too long, or a create that
// failed. Nothing on disk has changed then.
int32_t FileReplaceBegin(const char16_t* path, int32_t privateWhenNew, platformFileReplacement* r);
// Flushes and closes the temporary file and renames it over the target: 1.
// 0 when any step fails; the temporary file is then removed and the target
// is untouched. r->fd is -1 afterwards either way.
int32_t FileReplaceCommit(platformFileReplacement* r);
// Gives up: closes and removes the temporary file; the target is untouched.
void FileReplaceCancel(platformFileReplacement* r);
