#pragma once
// Low-level disk files named by UTF-16 paths (backslash-separated; on POSIX
// converted at the system call and resolved without regard to ASCII case
// when the exact path does not exist, see platform/path_resolve.h).
//
// A file is named by a descriptor >= 0; -1 means none or failure. Every
// function is safe from any thread. Descriptors are the run-time library's
// on Win32 (_wsopen_s) and the system's on POSIX.
#include <cstdint>

enum platformOpenMode : int32_t {
  // Existing file, read only; other readers allowed, writers refused.
  kOpenRead = 0,
  // Created or truncated, write only; no other opener while it is open.
  kOpenCreate = 1,
  // Existing file, read and write; other readers allowed.
  kOpenReadWrite = 2,
};

// Opens path; -1 when it cannot be opened (absent, refused, bad mode).
int32_t FileOpen(const char16_t* path, int32_t mode);
// Reads up to n bytes at the current position: bytes read, 0 at the end,
// -1 on error.
int32_t FileRead(int32_t fd, void* buffer, int32_t n);
// Reads up to n bytes at offset without using or moving the current
// position (safe to call from several threads on one descriptor): bytes
// read, -1 on error.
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
