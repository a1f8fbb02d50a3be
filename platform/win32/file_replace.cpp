// All-or-nothing replacement of a file on Win32: a temporary file of its own
// beside it, moved over it with MoveFileExW; saves of one file serialised by
// a lock file beside it that is opened without sharing.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/filesystem.h"

namespace {

constexpr char16_t kLockSuffix[] = u".lock";
constexpr char16_t kTemporarySuffix[] = u".tmp";
constexpr int32_t kTemporaryDigits = 8;
constexpr int32_t kTemporaryExtra = 1 + kTemporaryDigits + 4;  // "." digits ".tmp"
constexpr int32_t kNameChars = 280;

const wchar_t* Wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

int32_t Length(const char16_t* s) {
  int32_t n = 0;
  while (s[n] != u'\0') ++n;
  return n;
}

// text + suffix into out (kNameChars); false when it does not fit.
bool Append(const char16_t* text, const char16_t* suffix, char16_t* out) {
  const int32_t length = Length(text);
  const int32_t extra = Length(suffix);
  if (length + extra + 1 > kNameChars) return false;
  for (int32_t i = 0; i < length; ++i) out[i] = text[i];
  for (int32_t i = 0; i <= extra; ++i) out[length + i] = suffix[i];
  return true;
}

// Whether a failed open or rename may succeed once another process lets the
// file go (a sharing rule, or a file still being deleted).
bool IsBusy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// The save lock: the lock file opened with no sharing, deleted when it is
// closed (also when the process ends). INVALID_HANDLE_VALUE when it could not
// be made or another save held it for too long.
HANDLE TakeSaveLock(const char16_t* path) {
  const ULONGLONG until = GetTickCount64() + kFileReplaceLockWaitMs;
  DWORD pause = 1;
  for (;;) {
    const HANDLE lock =
        CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return lock;
    const DWORD error = GetLastError();
    if (!IsBusy(error) || GetTickCount64() >= until) return INVALID_HANDLE_VALUE;
    if (error == ERROR_ACCESS_DENIED) {
      // Busy only while the lock file is there and is a file; a folder that
      // refuses new files refuses them for good.
      const DWORD attributes = GetFileAttributesW(Wide(path));
      if (attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() != ERROR_ACCESS_DENIED
                                                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return INVALID_HANDLE_VALUE;
      }
    }
    Sleep(pause);
    if (pause < 16) pause *= 2;
  }
}

void LetSaveLockGo(platformFileReplacement* r) {
  if (r->lock == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(r->lock));
  r->lock = -1;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

// Whether name (a file name without folder) is one of the temporary names
// of the file named base.
bool IsTemporaryOf(const wchar_t* name, const char16_t* base) {
  const int32_t length = Length(base);
  if (CompareStringOrdinal(name, length, Wide(base), length, TRUE) != CSTR_EQUAL || name[length] != L'.') {
    return false;
  }
  const wchar_t* digits = name + length + 1;
  for (int32_t i = 0; i < kTemporaryDigits; ++i) {
    if (!IsHexDigit(digits[i])) return false;
  }
  return CompareStringOrdinal(digits + kTemporaryDigits, -1, Wide(kTemporarySuffix), -1, TRUE) == CSTR_EQUAL;
}

// The position after the folder part of path (0 when it has none).
int32_t NameStart(const char16_t* path) {
  int32_t start = 0;
  for (int32_t i = 0; path[i] != u'\0'; ++i) {
    if (path[i] == u'\\' || path[i] == u'/' || path[i] == u':') start = i + 1;
  }
  return start;
}

// Removes the temporary files of target left by saves that ended without
// removing them. A live save holds its own open without sharing, so the
// system refuses to delete it.
void RemoveLeftTemporaries(const char16_t* target) {
  char16_t pattern[kNameChars];
  if (!Append(target, u".*.tmp", pattern)) return;
  const int32_t nameStart = NameStart(target);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(pattern), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!IsTemporaryOf(found.cFileName, target + nameStart)) continue;
    char16_t left[kNameChars];
    const int32_t nameLength = Length(reinterpret_cast<const char16_t*>(found.cFileName));
    if (nameStart + nameLength + 1 > kNameChars) continue;
    for (int32_t i = 0; i < nameStart; ++i) left[i] = target[i];
    for (int32_t i = 0; i <= nameLength; ++i) left[nameStart + i] = static_cast<char16_t>(found.cFileName[i]);
    DeleteFileW(Wide(left));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Eight hexadecimal digits that differ from call to call and from process
// to process.
void UniqueDigits(char16_t* out) {
  static std::atomic<uint32_t> s_counter{0};
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t x = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ static_cast<uint64_t>(now.QuadPart) ^
               (static_cast<uint64_t>(s_counter.fetch_add(1, std::memory_order_relaxed)) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  const char16_t digits[] = u"0123456789abcdef";
  for (int32_t i = 0; i < kTemporaryDigits; ++i) out[i] = digits[(x >> (4 * (kTemporaryDigits - 1 - i))) & 0xF];
}

// Creates a temporary file of target's own, open without sharing: its
// run-time descriptor, or -1. temporary (kNameChars) receives its name.
int32_t CreateTemporary(const char16_t* target, char16_t* temporary) {
  for (int32_t attempt = 0; attempt < 16; ++attempt) {
    char16_t suffix[kTemporaryExtra + 1];
    suffix[0] = u'.';
    UniqueDigits(suffix + 1);
    for (int32_t i = 0; i < 5; ++i) suffix[1 + kTemporaryDigits + i] = kTemporarySuffix[i];
    if (!Append(target, suffix, temporary)) return -1;
    const HANDLE file =
        CreateFileW(Wide(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;  // another save's name: never touched
      return -1;
    }
    // A device name ("CON.x.tmp") is not a file.
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(file);
      DeleteFileW(Wide(temporary));
      return -1;
    }
    return fd;
  }
  return -1;
}

// Moves the temporary file over the target; a target another process holds
// open for a moment (a reader) is tried again.
bool MoveIntoPlace(const platformFileReplacement* r) {
  if (FileFaultsCheck(kFileCallRename)) return false;
  const ULONGLONG until = GetTickCount64() + kFileReplaceLockWaitMs;
  DWORD pause = 1;
  for (;;) {
    if (MoveFileExW(Wide(r->temporary), Wide(r->target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    if (!IsBusy(GetLastError()) || GetTickCount64() >= until) return false;
    Sleep(pause);
    if (pause < 16) pause *= 2;
  }
}

}  // namespace

int32_t FileReplaceBegin(const char16_t* path, int32_t, platformFileReplacement* r) {
  if (r == nullptr) return 0;
  *r = platformFileReplacement{};
  if (path == nullptr || path[0] == u'\0') return 0;
  const int32_t length = Length(path);
  if (length >= 260) return 0;
  DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  for (int32_t i = 0; i <= length; ++i) r->target[i] = path[i];
  if (FileFaultsCheck(kFileCallCreate)) return 0;

  char16_t lockName[kNameChars];
  if (!Append(path, kLockSuffix, lockName)) return 0;
  const HANDLE lock = TakeSaveLock(lockName);
  if (lock == INVALID_HANDLE_VALUE) return 0;
  r->lock = reinterpret_cast<intptr_t>(lock);

  // Seen again under the lock: a read-only file stays as it is.
  attributes = GetFileAttributesW(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) r->readOnly = 1;
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      LetSaveLockGo(r);
      return 0;
    }
  }
  RemoveLeftTemporaries(path);
  r->fd = CreateTemporary(path, r->temporary);
  if (r->fd >= 0) return 1;
  r->temporary[0] = u'\0';
  LetSaveLockGo(r);
  return 0;
}

int32_t FileReplaceCommit(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return 0;
  bool ok = FileFlush(r->fd) == 1;
  ok = FileClose(r->fd) == 1 && ok;
  r->fd = -1;
  ok = ok && MoveIntoPlace(r);
  if (!ok) FsDeleteFile(r->temporary);
  LetSaveLockGo(r);
  return ok ? 1 : 0;
}

void FileReplaceCancel(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return;
  FileClose(r->fd);
  r->fd = -1;
  FsDeleteFile(r->temporary);
  LetSaveLockGo(r);
}
