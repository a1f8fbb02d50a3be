#pragma once
// Injected failures of the file calls that write to disk, for tests: a test
// program makes the next create, write, rename or remove fail, or lets
// writes through for a number of bytes only, as a full disk would. Nothing
// outside a test sets them (no variable, no setting); while none is set the
// backends pay one relaxed atomic load per call.
//
// What counts, on both backends:
//   kFileCallCreate  FileOpen with kOpenCreate, FileCreateNew, the target of
//                    FsCopyFile
//   kFileCallWrite   each FileWrite, each write of the FsCopyFile loop (Win32:
//                    one for the whole CopyFileW)
//   kFileCallRename  FsMoveFile
//   kFileCallRemove  FsDeleteFile
// The debug log's file (platform/log_file.h) is left out, so that reporting
// a failure never uses up the failure a test set. Directories are left out.
//
// An injected failure happens before the system is asked, so it changes
// nothing on disk: a refused create leaves the old file as it was. It sets
// the platform's disk-full error for the calling thread (POSIX errno ENOSPC;
// Win32 SetLastError(ERROR_DISK_FULL) and errno ENOSPC), which
// FileLastFailureIsDiskFull tells. Every function is safe from any thread;
// the counts are process-wide.
#include <cstdint>

enum platformFileCall : int32_t {
  kFileCallCreate = 0,
  kFileCallWrite = 1,
  kFileCallRename = 2,
  kFileCallRemove = 3,
};

// The nth call of kind call from now (1: the next one) fails; the calls
// before and after it go through. n <= 0 clears the switch of that kind; an
// unknown kind is ignored. Each kind has one switch: a second call replaces
// the first.
void FileFaultsFailNth(int32_t call, int32_t n);
// Writes go through for bytes more bytes in all, then fail: the write that
// crosses the limit is short (it writes what is left, as a filling disk
// does), every later write fails. bytes < 0 lifts the limit.
void FileFaultsFailWritesAfter(int64_t bytes);
// Clears every switch and limit.
void FileFaultsReset();

// 1 when the thread's last failed file call failed because the disk is full
// (real or injected); only meaningful right after a call that failed.
int32_t FileLastFailureIsDiskFull();

// For the backends. FileFaultsCheck counts one call of kind call: 1 when it
// must fail (the disk-full error is then set), else 0.
int32_t FileFaultsCheck(int32_t call);
// How many of the n bytes a write may put: n without a limit, else what the
// limit leaves (and that much is taken from it). 0 for n > 0 means the write
// fails; the disk-full error is then set.
int32_t FileFaultsWriteAllowance(int32_t n);
// Sets the platform's disk-full error for the calling thread.
void FileFaultsSetDiskFull();
