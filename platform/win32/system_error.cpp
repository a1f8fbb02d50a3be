// System error codes and texts on Win32: GetLastError and FormatMessageW.
#include "platform/system_error.h"

#include <windows.h>

// Narrowed to a signed type for the portable interface; SystemSetLastError casts back, so a code
// survives the round trip bit for bit.
int32_t SystemLastError() { return static_cast<int32_t>(GetLastError()); }

void SystemSetLastError(int32_t code) { SetLastError(static_cast<DWORD>(code)); }

// Returns the text without its line end or final full stop, so callers can put it inside a
// sentence of their own.
std::u16string SystemErrorText(int32_t code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system makes the buffer and writes its address into text, hence the
  // cast of &text. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed for
  // them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string out;
  if (length > 0 && text != nullptr) out.assign(reinterpret_cast<const char16_t*>(text), length);
  if (text != nullptr) LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied" here.
  while (!out.empty() && (out.back() == u'\n' || out.back() == u'\r' || out.back() == u' ' || out.back() == u'.')) {
    out.pop_back();
  }
  // A code without a system text still gives something to show: 99999 becomes "error 99999".
  if (out.empty()) {
    const std::string number = std::to_string(code);
    out = u"error " + std::u16string(number.begin(), number.end());
  }
  return out;
}

int32_t SystemErrorDiskFull() { return ERROR_DISK_FULL; }
int32_t SystemErrorExists() { return ERROR_FILE_EXISTS; }
int32_t SystemErrorTooLarge() { return ERROR_FILE_TOO_LARGE; }
int32_t SystemErrorNoMemory() { return ERROR_NOT_ENOUGH_MEMORY; }
int32_t SystemErrorMissing() { return ERROR_FILE_NOT_FOUND; }
