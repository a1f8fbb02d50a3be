#pragma once
// Remembered listings of folders for the case-insensitive resolution
// (posix/path_resolve.cpp), so that a name missing from a folder that was
// just read, or that this process has just created a file in, does not cost
// another read of the whole folder.
//
// A listing is kept per folder (device and inode) with the folder's
// modification time and the time it was read; it answers only while the
// folder's time is unchanged. File systems stamp a change with a coarse
// clock, so a change made in the same tick as the read (or as a create of
// this process) may leave the time as it was: such a listing is trusted only
// within that tick and read again once the clock has moved on. A file put in
// a folder by another program is therefore found by a lookup one tick (a few
// milliseconds) after it appeared at the latest.
//
// At most kMaxFolders listings are kept (all are dropped when one more is
// needed). Safe from any thread.
#include <sys/stat.h>

#include <cstddef>

namespace folder_listing {

constexpr int kMaxFolders = 64;

enum class Answer {
  kExact,     // the folder holds an entry spelt as asked
  kFound,     // another spelling: out holds it as the folder spells it
  kNotFound,  // the folder holds no entry of that name in any case
  kUnreadable,
  kUnknown,  // no listing remembered, and the folder was not to be read
};

// Looks for an entry of folder (its path as the system takes it, "." for
// the current one, and st from a stat of it just made) named name[0,
// length): spelt as asked, else the first, in the order the folder delivers
// them, whose name equals it without regard to ASCII case. Reads the folder
// unless a listing answers; with read false, answers kUnknown instead.
// out has room for length characters and does not overlap name; its text
// means something only with kFound.
Answer Match(const char* folder, const struct stat& st, const char* name, std::size_t length, char* out,
             bool read = true);

// stat(2) of folder ("." the current one, which is taken without a walk of
// a path: AT_EMPTY_PATH): 0, or -1 with errno.
int StatFolder(const char* folder, struct stat* st);

// This process has just created the entry name (a file or a folder) in
// folder: a listing of it learns the name and the folder's new time.
void Created(const char* folder, const char* name);

// How many folders have been read since the process started.
int Reads();

}  // namespace folder_listing
