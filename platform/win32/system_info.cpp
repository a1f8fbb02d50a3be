// Machine facts on Win32.
#include "platform/system_info.h"

#include <windows.h>

uint64_t SysPhysicalMemory() {
  MEMORYSTATUSEX status;
  // The call fails unless the structure's size is filled in first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

uint32_t SysPageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize != 0 ? info.dwPageSize : 4096;
}

// GetSystemInfo counts the processors of the current processor group only, so the result stays at
// 64 or below on larger machines.
int32_t SysProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

// Gives the length of the value, 0 for a variable that is set but empty, and -1 when it is not set
// or does not fit.
int32_t SysGetEnvironment(const char16_t* name, char16_t* out, int32_t size) {
  if (out != nullptr && size > 0) out[0] = u'\0';
  if (name == nullptr || out == nullptr || size <= 0) return -1;
  // A length of 0 is ambiguous, and only the last error tells an empty variable from a missing
  // one, so an old code must not linger.
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name),
                                               reinterpret_cast<wchar_t*>(out), static_cast<DWORD>(size));
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return -1;
  // For a short buffer the call returns the size needed, terminator included: a value of 5
  // characters gives 6 with size 5, but 5 with size 6.
  if (length >= static_cast<DWORD>(size)) {
    out[0] = u'\0';
    return -1;
  }
  return static_cast<int32_t>(length);
}

// A null value removes the variable, while an empty string is passed on as a value.
int32_t SysSetEnvironment(const char16_t* name, const char16_t* value) {
  if (name == nullptr || name[0] == u'\0') return 0;
  return SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name), reinterpret_cast<const wchar_t*>(value)) ? 1
                                                                                                                 : 0;
}
