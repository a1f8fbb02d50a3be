// Standard streams and arguments on Win32: the wide command line, and the
// standard handles written with WriteFile (bytes) or WriteConsoleW (text on
// a console).
#include "platform/console.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/text.h"

namespace {

// An unknown stream gives INVALID_HANDLE_VALUE, while GetStdHandle gives null when the process has
// no such handle, so users of the result test for both.
HANDLE StreamHandle(int32_t stream) {
  if (stream == kConsoleOutput) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (stream == kConsoleError) return GetStdHandle(STD_ERROR_HANDLE);
  return INVALID_HANDLE_VALUE;
}

// GetConsoleMode succeeds only on a console handle, so a stream redirected to a file or pipe gives
// false.
bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// The narrow arguments are ignored, since the ANSI code page may not hold every character; the
// wide command line is split instead. Empty when the split fails.
std::vector<std::u16string> ConsoleArguments(int, char**) {
  std::vector<std::u16string> arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(reinterpret_cast<const char16_t*>(list[i]));
  // The list and its strings are one block, so it is freed only after the strings have been
  // copied.
  LocalFree(list);
  return arguments;
}

int32_t ConsoleWrite(int32_t stream, const void* bytes, int32_t n) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return 0;
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    DWORD done = 0;
    // A write may take only part of the bytes, hence the loop. A success that wrote nothing counts
    // as failure, or the loop would never end.
    if (!WriteFile(handle, p, static_cast<DWORD>(n), &done, nullptr) || done == 0) return 0;
    p += done;
    n -= static_cast<int32_t>(done);
  }
  return 1;
}

int32_t ConsoleWriteText(int32_t stream, const char16_t* text) {
  if (text == nullptr) return 1;
  const HANDLE handle = StreamHandle(stream);
  if (IsConsole(handle)) {
    const wchar_t* p = reinterpret_cast<const wchar_t*>(text);
    DWORD left = static_cast<DWORD>(wcslen(p));
    while (left > 0) {
      DWORD done = 0;
      if (!WriteConsoleW(handle, p, left, &done, nullptr) || done == 0) return 0;
      p += done;
      left -= done;
    }
    return 1;
  }
  // Redirected output gets UTF-8. A missing or unknown stream also ends up here, and ConsoleWrite
  // answers 0 for it.
  const std::string bytes = WideToUtf8(text);
  return ConsoleWrite(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t ConsoleIsTerminal(int32_t stream) { return IsConsole(StreamHandle(stream)) ? 1 : 0; }

int32_t ConsoleColumns(int32_t stream) {
  const HANDLE handle = StreamHandle(stream);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!IsConsole(handle) || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  // The window's edges are inclusive: Left 0 and Right 119 make 120 columns. This is the visible
  // part, not the width of the buffer.
  const int32_t columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 0;
}

int32_t ConsoleReadInput(void* buffer, int32_t n) {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return -1;
  DWORD got = 0;
  if (!ReadFile(handle, buffer, static_cast<DWORD>(n), &got, nullptr)) {
    // A pipe whose writer has gone is the end of the input.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<int32_t>(got);
}

char16_t ConsolePathSeparator() { return u'\\'; }
