#pragma once
// Writing a file all or nothing: the new content goes to a temporary file
// beside the file it replaces, which a rename then puts in its place in one
// step. A save that fails at any point (a full disk, a failed write, a
// failed rename, a killed process) leaves the old file as it was. A reader
// of the file (platform/file.h) sees the old file or the new one, never a
// part of either.
//
// Paths as in platform/file.h (UTF-16, backslashes; resolved without regard
// to ASCII case on POSIX).
//
// Saves of one file follow one another. From FileReplaceBegin to the end of
// FileReplaceCommit or FileReplaceCancel a replacement holds the file's save
// lock, a file beside the target named the target's name + ".lock", which
// exists only while a save holds it (POSIX: or, after a save was killed,
// until the next save of the file takes it and removes it):
//   POSIX: an advisory flock(2) lock (LOCK_EX) on that file, which the
//          holder removes before it lets the lock go (a saver that waited
//          on a removed lock file takes the new one);
//   Win32: the file opened with no sharing at all and deleted on close.
// A second save of the same file, from this process or another, waits for
// the first to end, for up to kFileReplaceLockWaitMs, then fails; so the
// save that takes the lock last is the one whose content stays. The lock
// does not touch the target itself, so readers are never refused while a
// save runs. The locks bind only programs that take them.
//
// Every save writes a temporary file of its own: the target's name, a dot,
// eight hexadecimal digits and ".tmp" (for Options.ini for instance
// "Options.ini.3f09a1c2.tmp"), created new (never opened if it exists, never
// through a link) and held exclusively while it is written (POSIX LOCK_EX,
// Win32 no sharing). While it holds the save lock, FileReplaceBegin removes
// the temporary files of the same target that earlier saves left behind (a
// killed process): only those no process holds open any more, so that the
// temporary file of a live save is never removed.
//
// A target the player made read-only is never replaced: FileReplaceBegin
// fails and sets r->readOnly. POSIX: a target that may not be written (its
// permission bits refuse it, or it has no write bit at all, for root);
// Win32: a target with FILE_ATTRIBUTE_READONLY.
//
// POSIX: when path is a symbolic link (or a chain of them), the file that is
// replaced is the link's final target, so the link stays; a target that
// does not exist yet is created. The new file keeps the permission bits of
// the file it replaces; a new file gets owner read and write only when
// privateWhenNew is nonzero (a player's files: they may hold a password),
// else read and write for all less the umask.
// Win32: path itself is replaced (MoveFileExW with MOVEFILE_REPLACE_EXISTING
// and MOVEFILE_WRITE_THROUGH; a rename refused while another process has the
// target open is tried again for up to kFileReplaceLockWaitMs); privateWhenNew
// has no effect.
//
// Every call is safe from any thread; one replacement is used by one thread.
// A thread must not begin a second replacement of a file it is replacing
// (it would wait for itself, and fail).
#include <cstdint>

// How long a save waits for another save of the same file to end.
inline constexpr int32_t kFileReplaceLockWaitMs = 20000;

struct platformFileReplacement {
  int32_t fd = -1;            // the temporary file, for FileWrite; -1 when none
  int32_t mode = -1;          // POSIX: the permission bits the new file gets (-1: 0666 less the umask)
  int32_t readOnly = 0;       // 1 when FileReplaceBegin refused a read-only target
  intptr_t lock = -1;         // the save lock (POSIX descriptor, Win32 handle); -1 when not held
  char16_t target[260] = {};  // the file that is replaced
  char16_t temporary[280] = {};
};

// Takes the save lock of path, removes temporary files left by earlier saves
// of it, creates a temporary file of its own and opens it for writing
// (r->fd). 1 on success; 0 when nothing could be created (r->fd -1, no lock
// held): an empty path, a target that is not a regular file (a folder, a
// device, a FIFO), a read-only target (r->readOnly 1), a link chain that does
// not end, a name too long, a save lock that could not be taken, or a create
// that failed. The target is untouched then.
int32_t FileReplaceBegin(const char16_t* path, int32_t privateWhenNew, platformFileReplacement* r);
// Flushes and closes the temporary file, renames it over the target and
// lets the save lock go: 1. 0 when any step fails; the temporary file is
// then removed and the target is untouched. r->fd is -1 and the lock is let
// go afterwards either way.
int32_t FileReplaceCommit(platformFileReplacement* r);
// Gives up: closes and removes the temporary file and lets the save lock
// go; the target is untouched.
void FileReplaceCancel(platformFileReplacement* r);
