#pragma once
// File operations for writing untrusted names under a chosen folder without
// ever following or creating a symbolic link (the extraction of catalog
// members uses them). Paths as in platform/file.h: UTF-16, backslashes,
// resolved without regard to ASCII case on POSIX.
//
// The checks and the creation are separate calls, so a folder that another
// process replaces with a link between them is not caught: they protect
// against names and trees, not against a concurrent attacker (for that,
// platform/safe_tree.h walks every path from a folder held open).
#include <cstdint>

enum platformEntryKind : int32_t {
  kEntryNone = 0,       // nothing there (or it cannot be examined)
  kEntryFile = 1,       // a regular file
  kEntryDirectory = 2,  // a directory
  kEntryOther = 3,      // a symbolic link (or Win32 reparse point), device, pipe...
};

// What path names, without following a link at its last component
// (POSIX lstat; Win32 GetFileAttributesW, reparse points counting as links).
int32_t FsEntryKind(const char16_t* path);

// Creates path as a new regular file for writing, refused when anything
// exists there, a dangling link included (POSIX O_CREAT | O_EXCL, Win32
// _O_EXCL). The descriptor works with FileWrite and FileClose and holds the
// same lock as a kOpenCreate open; -1 on failure.
int32_t FileCreateNew(const char16_t* path);

// 1 when name, a single path component, can name a file or folder on this
// platform: not empty, at most 255 characters (POSIX: bytes of UTF-8), no
// separator, no character the platform refuses (Win32: control characters,
// < > : " / \ | ? *, a trailing dot or blank, the device names CON, PRN, AUX,
// NUL, COM1-9, LPT1-9 with or without an extension; POSIX: '/' and unpaired
// surrogates, which have no UTF-8 form).
int32_t FsIsValidName(const char16_t* name);
