#pragma once
// Facts about the machine and the process environment.
#include <cstdint>

// Total physical memory in bytes (Win32 GlobalMemoryStatusEx; POSIX
// sysconf pages times page size); 0 when it cannot be read.
uint64_t SysPhysicalMemory();
// The virtual memory page size in bytes (Win32 GetSystemInfo; POSIX
// sysconf); 4096 when it cannot be read.
uint32_t SysPageSize();
// Processors the system has (Win32 GetSystemInfo; POSIX online processors);
// at least 1.
int32_t SysProcessorCount();

// Copies the environment variable name into out (size characters with the
// terminator): its length, or -1 (out "") when it is not set or does not
// fit. POSIX reads the variable's bytes without loss (EscapedUtf8ToWide of
// platform/text.h), so a value that holds a path names the same file.
int32_t SysGetEnvironment(const char16_t* name, char16_t* out, int32_t size);
// Sets the environment variable name to value for this process (null value:
// removes it): 1, or 0 when it cannot be set (POSIX: also a name or value
// that WideToEscapedUtf8 refuses).
int32_t SysSetEnvironment(const char16_t* name, const char16_t* value);
