#pragma once
// The reason the system gave for a failed call, as a code and as text.
//
// The functions of platform/ leave the system's code of their last failure
// on the calling thread: errno on POSIX, GetLastError() on Win32 (the
// run-time library's file calls set it too). Read it right after the call
// that failed; any later call may replace it.
#include <cstdint>
#include <string>

// The calling thread's last system error code (0 when none is recorded).
int32_t SystemLastError();
// Sets the calling thread's last system error code.
void SystemSetLastError(int32_t code);
// The system's own wording for code (POSIX strerror_r, Win32 FormatMessageW
// in the user's language), without a trailing full stop or line break;
// "error N" when the system has no text for it.
std::u16string SystemErrorText(int32_t code);

// Codes with a meaning of their own for callers: a full disk (POSIX ENOSPC,
// Win32 ERROR_DISK_FULL) and an entry that exists (EEXIST,
// ERROR_FILE_EXISTS).
int32_t SystemErrorDiskFull();
int32_t SystemErrorExists();
// A file too large to be held (POSIX EFBIG, Win32 ERROR_FILE_TOO_LARGE) and
// memory that could not be had (ENOMEM, ERROR_NOT_ENOUGH_MEMORY).
int32_t SystemErrorTooLarge();
// Nothing of that name (ENOENT, ERROR_FILE_NOT_FOUND).
int32_t SystemErrorMissing();
int32_t SystemErrorNoMemory();
