#pragma once
// Paths of the system in the form the operating system takes.
//
// Inside the system a path is UTF-16 with backslashes. Game data is written
// for a file system that ignores case, so the POSIX backend resolves every
// path it hands to the system: "Options.INI", "options.ini" and
// "OPTIONS.ini" name one file.
//
// Resolution (POSIX):
//   1. The path is converted (UTF-8 without loss, platform/text.h: the lone
//      surrogates U+DC80-U+DCFF of a name read from the system become its
//      bytes again; '\' becomes '/'; a leading backslash makes it
//      absolute). When it exists as written (one stat) it is used
//      unchanged: no folder is read.
//   2. Otherwise the components are taken in turn. A component that exists
//      as written is kept; else its folder is read and the first entry, in
//      the order the folder delivers them, whose name equals the component
//      without regard to ASCII case takes its place. Empty, "." and ".."
//      components are kept as they are.
//   3. From the first component that matches nothing on, the rest is kept
//      as written: a new file is created in the resolved folder with the
//      requested name, and an open of a missing file fails as it would.
// The listings read in step 2 are remembered and used again while the
// folder's modification time says it is unchanged (posix/folder_listing.h:
// a change made by another program is seen within a clock tick), and the
// files and folders this process creates are added to them, so that
// creating many files in one folder reads it only now and then. While
// paths keep matching nothing, a path that runs, exactly as written,
// through a folder where a recent one ended is answered from that folder's
// listing alone (posix/missed_folders.h: one stat in all).
//
// Only the POSIX backend includes this header's conversion functions; the
// Win32 file system ignores case itself and needs none.
#include <cstdint>

// A converted path; 4096 bytes (PATH_MAX on Linux) including the terminator.
struct platformNativePath {
  char text[4096];
};

// POSIX only. Converts path without resolving it: 1, or 0 (text "") when
// the path is null, empty, does not fit (errno ENAMETOOLONG) or holds a lone
// surrogate that no byte gives back (WideToEscapedUtf8; errno EILSEQ): such a
// path names nothing, and is never turned into another name.
int32_t ToNativePath(const char16_t* path, platformNativePath* out);
// POSIX only. Converts and resolves path as above: 1, or 0 like ToNativePath.
// missing (when given) tells whether a component matched nothing in any
// case, so that the path names nothing now: an open for reading can fail
// at once (the error ENOENT) instead of asking the system again.
int32_t ResolveNativePath(const char16_t* path, platformNativePath* out, bool* missing = nullptr);
// POSIX only. A native path or name back into the system's form without
// loss (EscapedUtf8ToWide: each byte that is not part of valid UTF-8 becomes
// U+DC00 + the byte), '/' becoming '\': its length, or -1 and out "" when it
// does not fit in size characters with the terminator.
int32_t FromNativePath(const char* native, char16_t* out, int32_t size);

// POSIX only. The backends call this after they have created the file or
// folder path (a resolved path): a remembered listing of its folder learns
// the new name, so that the next miss in that folder needs no read of it.
void PathResolveCreated(const platformNativePath* path);

// Both backends. 1 where this layer resolves the case of paths itself
// (POSIX), 0 where the file system ignores case (Win32).
int32_t PathResolveIsActive();
// Both backends. How many folders the resolution has read since the process
// started, remembered listings not counted (always 0 on Win32): lets tests check that a path that exists as
// written costs no folder scan.
int32_t PathResolveScanCount();
