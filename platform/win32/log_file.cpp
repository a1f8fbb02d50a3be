// The log file on Win32: CreateFileW / WriteFile, the C run-time's stderr.
#include "platform/log_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

// Append access without general write access makes the system put each write at the current end of
// the file, so several writers do not overwrite each other. Delete sharing lets the log be renamed
// or deleted while open.
platformLogHandle LogFileOpen(const char16_t* path, int32_t truncate) {
  if (path == nullptr || path[0] == u'\0') return -1;
  HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  return reinterpret_cast<platformLogHandle>(file);
}

// 1 only when all n bytes were written; n of 0 succeeds without a write.
int32_t LogFileWrite(platformLogHandle file, const char* bytes, int32_t n) {
  if (file == -1 || bytes == nullptr || n < 0) return 0;
  HANDLE handle = reinterpret_cast<HANDLE>(file);
  while (n > 0) {
    DWORD written = 0;
    // A write that succeeds with 0 bytes counts as failure, since the loop would otherwise never
    // end.
    if (!WriteFile(handle, bytes, static_cast<DWORD>(n), &written, nullptr) || written == 0) return 0;
    bytes += written;
    n -= static_cast<int32_t>(written);
  }
  return 1;
}

void LogFileClose(platformLogHandle file) {
  if (file != -1) CloseHandle(reinterpret_cast<HANDLE>(file));
}

// Through the run-time library's stream, so that a redirection of its
// standard error (as tests do) is followed; in binary mode for the write,
// so that the line's "\r\n" arrives as it is (text mode would make it
// "\r\r\n"), and back to the mode it had for the stream's other writers.
int32_t LogStderrWrite(const char* bytes, int32_t n) {
  if (bytes == nullptr || n <= 0) return 1;
  std::fflush(stderr);
  const int descriptor = _fileno(stderr);
  const int mode = descriptor >= 0 ? _setmode(descriptor, _O_BINARY) : -1;
  const std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(n), stderr);
  const bool flushed = std::fflush(stderr) == 0;
  if (mode != -1) _setmode(descriptor, mode);
  return written == static_cast<std::size_t>(n) && flushed ? 1 : 0;
}

const char* LogLineEnd() { return "\r\n"; }

void LogLocalTime(platformLocalTime* out) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  *out = platformLocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

int32_t LogFallbackFolder(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  const DWORD length = GetTempPathW(static_cast<DWORD>(size), reinterpret_cast<wchar_t*>(out));
  // On success the length excludes the terminator; when the buffer is too small it is the size
  // needed, so length >= size means no usable path.
  if (length == 0 || length >= static_cast<DWORD>(size)) {
    out[0] = u'\0';
    return 0;
  }
  // Trailing separators go, but three characters stay so that a drive root keeps its backslash:
  // "C:\Temp\" (8) becomes "C:\Temp" (7), "C:\" stays.
  DWORD end = length;
  while (end > 3 && (out[end - 1] == u'\\' || out[end - 1] == u'/')) out[--end] = u'\0';
  return static_cast<int32_t>(end);
}
