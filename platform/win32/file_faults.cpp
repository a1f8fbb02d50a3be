// The disk-full error on Win32: ERROR_DISK_FULL for the kernel's calls,
// ENOSPC for the run-time library's.
#include "platform/file_faults.h"

#include <windows.h>

#include <cerrno>

void FileFaultsSetDiskFull() {
  SetLastError(ERROR_DISK_FULL);
  errno = ENOSPC;
}

int32_t FileLastFailureIsDiskFull() {
  const DWORD error = GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || errno == ENOSPC ? 1 : 0;
}
