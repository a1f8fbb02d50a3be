#pragma once
// Figures of this process that show whether a long run leaks: what it holds
// of the system right now.
#include <cstdint>

struct platformProcessFigures {
  // Open handles (Win32 GetProcessHandleCount, or the process's entries of
  // the system's handle table where that answers 0, as under Wine) or file
  // descriptors (POSIX: the entries of /proc/self/fd, the one the count
  // itself opens excluded).
  int32_t handles;
  // Threads of the process (Win32: a Toolhelp snapshot; POSIX: the entries
  // of /proc/self/task).
  int32_t threads;
  // Resident memory in bytes (Win32: the working set, K32GetProcessMemoryInfo;
  // POSIX: the resident pages of /proc/self/statm times the page size).
  uint64_t residentBytes;
  // The thread-local storage slots in use, read as the index a probe
  // TlsAlloc gets (the lowest free slot), given back at once (Win32); -1
  // where the platform has no such limited table (POSIX).
  int32_t tlsSlots;
  // Bytes in use in the C run-time's heap, the one malloc of msvcrt.dll
  // serves (Win32: the used blocks of _heapwalk). libgcc's and the C++
  // library's own allocations land there, thread-local variables of the
  // shared TLS emulation among them. -1 where it is not read (POSIX: a
  // module's thread-local variables are the dynamic loader's, given back
  // by dlclose, and glibc's malloc also serves SDL and the loader, so its
  // figure would judge those rather than the program).
  int64_t crtHeapBytes;
};

// Reads every figure; one that cannot be read is -1 (residentBytes 0).
// Safe from any thread; takes a few system calls and opens nothing it does
// not close again.
platformProcessFigures ProcessFiguresRead();
