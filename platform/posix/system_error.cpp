// System error codes and texts on POSIX: errno and strerror_r.
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include "platform/text.h"

int32_t SystemLastError() { return errno; }

void SystemSetLastError(int32_t code) { errno = code; }

std::u16string SystemErrorText(int32_t code) {
  char buffer[256] = {};
  // g++ defines _GNU_SOURCE: the GNU form, which returns the text (perhaps a
  // static one rather than the buffer).
  const char* text = strerror_r(code, buffer, sizeof(buffer));
  if (text == nullptr) text = "";
  if (text[0] == '\0') return u"error " + Utf8ToWide(std::to_string(code).c_str());
  return Utf8ToWide(text);
}

int32_t SystemErrorDiskFull() { return ENOSPC; }
int32_t SystemErrorExists() { return EEXIST; }
int32_t SystemErrorTooLarge() { return EFBIG; }
int32_t SystemErrorNoMemory() { return ENOMEM; }
int32_t SystemErrorMissing() { return ENOENT; }
