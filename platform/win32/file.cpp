// Disk files on Win32: the run-time library's low-level I/O with share modes.
#include "platform/file.h"

#include <windows.h>
#include <fcntl.h>
#include <errno.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include "platform/file_faults.h"

namespace {

// Serialises FileReadAt, which moves the position of the shared handle to
// the offset and back. ReadFile is given no OVERLAPPED: with one, Wine asks
// its server whether a completion port waits for the read, a round trip that
// every process under that server waits for in turn.
SRWLOCK g_readAtLock = SRWLOCK_INIT;

const wchar_t* Wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

}  // namespace

namespace {

// The system's code of a failed _wsopen_s: the one CreateFileW left, or,
// when the run-time library refused the call before asking the system, its
// errno in the system's terms.
DWORD OpenFailureCode(int error) {
  const DWORD code = GetLastError();
  if (code != ERROR_SUCCESS) return code;
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

int32_t Refuse(DWORD code) {
  SetLastError(code);
  return -1;
}

}  // namespace

int32_t FileOpen(const char16_t* path, int32_t mode) {
  if (path == nullptr || path[0] == u'\0') return Refuse(ERROR_PATH_NOT_FOUND);
  int flags;
  int share;
  switch (mode) {
    case kOpenRead:
      flags = _O_RDONLY | _O_BINARY, share = _SH_DENYWR;
      break;
    case kOpenCreate:
      flags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_SEQUENTIAL, share = _SH_DENYRW;
      break;
    case kOpenReadWrite:
      flags = _O_RDWR | _O_BINARY, share = _SH_DENYWR;
      break;
    default:
      return Refuse(ERROR_INVALID_PARAMETER);
  }
  if (mode == kOpenCreate && FileFaultsCheck(kFileCallCreate)) return -1;
  int fd = -1;
  SetLastError(ERROR_SUCCESS);
  const int error = _wsopen_s(&fd, Wide(path), flags, share, _S_IREAD | _S_IWRITE);
  if (error != 0) return Refuse(OpenFailureCode(error));
  // A console, a device or a pipe is not a file.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    _close(fd);
    return Refuse(ERROR_NOT_SUPPORTED);
  }
  return fd;
}

int32_t FileErrorIsMissing(int32_t code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 1 : 0;
}

int32_t FileRead(int32_t fd, void* buffer, int32_t n) {
  if (fd < 0 || n < 0 || (buffer == nullptr && n > 0)) return -1;
  const int got = _read(fd, buffer, static_cast<unsigned>(n));
  return got < 0 ? -1 : got;
}

int32_t FileReadAt(int32_t fd, void* buffer, int32_t n, int64_t offset) {
  if (fd < 0 || n < 0 || offset < 0 || (buffer == nullptr && n > 0)) return -1;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER target = {};
  target.QuadPart = offset;
  const LARGE_INTEGER zero = {};
  LARGE_INTEGER saved = {};
  int32_t result = -1;
  AcquireSRWLockExclusive(&g_readAtLock);
  if (SetFilePointerEx(handle, zero, &saved, FILE_CURRENT) &&
      SetFilePointerEx(handle, target, nullptr, FILE_BEGIN)) {
    DWORD got = 0;
    if (ReadFile(handle, buffer, static_cast<DWORD>(n), &got, nullptr)) result = static_cast<int32_t>(got);
    SetFilePointerEx(handle, saved, nullptr, FILE_BEGIN);
  }
  ReleaseSRWLockExclusive(&g_readAtLock);
  return result;
}

int32_t FileWrite(int32_t fd, const void* buffer, int32_t n) {
  if (fd < 0 || n < 0 || (buffer == nullptr && n > 0)) return -1;
  if (FileFaultsCheck(kFileCallWrite)) return -1;
  const int32_t allowed = FileFaultsWriteAllowance(n);
  if (allowed == 0 && n > 0) return -1;
  const int put = _write(fd, buffer, static_cast<unsigned>(allowed));
  return put < 0 ? -1 : put;
}

int64_t FileSeek(int32_t fd, int64_t offset, int32_t origin) {
  if (fd < 0 || origin < 0 || origin > 2) return -1;
  const __int64 position = _lseeki64(fd, offset, origin);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t FileLength(int32_t fd) {
  if (fd < 0) return -1;
  const __int64 length = _filelengthi64(fd);
  return length < 0 ? -1 : static_cast<int64_t>(length);
}

int32_t FileFlush(int32_t fd) {
  if (fd < 0) return 0;
  return _commit(fd) == 0 ? 1 : 0;
}

int32_t FileClose(int32_t fd) {
  if (fd < 0) return 0;
  return _close(fd) == 0 ? 1 : 0;
}
