#pragma once
// Low-level disk files named by UTF-16 paths (backslash-separated; on POSIX
// converted at the system call and resolved without regard to ASCII case
// when the exact path does not exist, see platform/path_resolve.h).
//
// A file is named by a descriptor >= 0; -1 means none or failure. Every
// function is safe from any thread. Descriptors are the run-time library's
// on Win32 (_wsopen_s, binary mode) and the system's on POSIX. Files are
// always binary: no line-end translation on either platform.
//
// Sharing. Win32 opens with the run-time library's share modes; POSIX has
// none, so the backend takes an advisory flock(2) lock (non-blocking) on
// every open and refuses the open when the lock is not granted:
//
//   mode            Win32 share mode   POSIX lock
//   kOpenRead       _SH_DENYWR         LOCK_SH
//   kOpenCreate     _SH_DENYRW         LOCK_EX (taken before the truncation)
//   kOpenReadWrite  _SH_DENYWR         LOCK_EX
//
// Between the opens of this file layer both give the same answers: any
// number of kOpenRead opens of one file at once; a kOpenCreate or
// kOpenReadWrite open is refused while any other open of the file exists,
// and while it exists every other open is refused. A refused kOpenCreate
// leaves the existing file untouched. The POSIX locks bind only programs
// that take them: other processes may still write, delete or rename the
// file (Win32 refuses delete and rename of a file open here).
#include <cstdint>

enum platformOpenMode : int32_t {
  // Existing file, read only; other readers allowed, writers refused.
  kOpenRead = 0,
  // Created or truncated, write only; no other opener while it is open.
  // The new file gets read and write permission.
  kOpenCreate = 1,
  // Existing file, read and write; other writers refused (see the table).
  kOpenReadWrite = 2,
};

// Opens path; -1 when it cannot be opened (absent, not a regular file,
// refused by a sharing rule, bad mode, null or empty path). Only regular
// files open: a directory, a FIFO or a device (POSIX; Win32 CON, CONIN$,
// NUL, COM1, ...) is refused without waiting for it.
//
// Every -1 leaves the system's code of the reason on the calling thread
// (SystemLastError and SystemErrorText, platform/system_error.h), and
// FileErrorIsMissing tells from it whether nothing of that name exists or
// something is there that cannot be opened:
//   missing          POSIX ENOENT, ENOTDIR (also a null or empty path);
//                    Win32 ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
//   cannot be opened refused access (EACCES, ERROR_ACCESS_DENIED), another
//                    open's lock or share mode (EWOULDBLOCK,
//                    ERROR_SHARING_VIOLATION), a directory (EISDIR; Win32
//                    ERROR_ACCESS_DENIED, as the system answers), another
//                    kind of file that is no regular file (ENOTSUP,
//                    ERROR_NOT_SUPPORTED), a name too long, a bad mode
//                    (EINVAL, ERROR_INVALID_PARAMETER), and any other code
int32_t FileOpen(const char16_t* path, int32_t mode);
// 1 when code (a failed FileOpen's SystemLastError) says that nothing of
// that name exists; 0 for every other code, 0 included.
int32_t FileErrorIsMissing(int32_t code);
// Reads up to n bytes at the current position: bytes read, 0 at the end,
// -1 on error.
int32_t FileRead(int32_t fd, void* buffer, int32_t n);
// Reads up to n bytes at offset without using or moving the current
// position: bytes read (0 at or past the end), -1 on error or a negative
// offset. Safe to call from several threads on one descriptor at once; on
// Win32 the position is saved and restored around the read under one
// process-wide lock, so FileRead or FileSeek on the same descriptor must not
// run at the same time as a FileReadAt on it.
int32_t FileReadAt(int32_t fd, void* buffer, int32_t n, int64_t offset);
// Writes n bytes at the current position: bytes written, -1 on error.
int32_t FileWrite(int32_t fd, const void* buffer, int32_t n);
// Moves the position (origin 0 start, 1 current, 2 end): the new position,
// -1 on error (the position is then unchanged).
int64_t FileSeek(int32_t fd, int64_t offset, int32_t origin);
// Length in bytes, -1 on error.
int64_t FileLength(int32_t fd);
// Flushes written data to the device: 1, or 0 on error.
int32_t FileFlush(int32_t fd);
// Closes fd: 1, or 0 when it was not open.
int32_t FileClose(int32_t fd);
