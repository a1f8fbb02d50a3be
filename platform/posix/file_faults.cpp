// The disk-full error on POSIX: errno ENOSPC.
#include "platform/file_faults.h"

#include <cerrno>

void FileFaultsSetDiskFull() { errno = ENOSPC; }

int32_t FileLastFailureIsDiskFull() { return errno == ENOSPC ? 1 : 0; }
