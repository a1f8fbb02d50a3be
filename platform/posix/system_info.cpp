// Machine facts on POSIX.
#include "platform/system_info.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"

uint64_t SysPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a figure it does not know, and the total is then 0.
  if (pages <= 0 || page <= 0) return 0;
  // Widened before the product, which can exceed a 32-bit long.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

uint32_t SysPageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint32_t>(page) : 4096;
}

int32_t SysProcessorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int32_t>(count) : 1;
}

// Names and values are bytes; they convert without loss (platform/text.h),
// so a variable that holds a path names the same file inside.
int32_t SysGetEnvironment(const char16_t* name, char16_t* out, int32_t size) {
  if (out != nullptr && size > 0) out[0] = u'\0';
  if (name == nullptr || out == nullptr || size <= 0) return -1;
  // Names are short: converted on the stack, with no memory taken.
  char key[256];
  if (WideToEscapedUtf8(name, key, sizeof key) < 0) return -1;
  const char* value = std::getenv(key);
  if (value == nullptr) return -1;
  return EscapedUtf8ToWide(value, static_cast<int32_t>(std::strlen(value)), out, size);
}

int32_t SysSetEnvironment(const char16_t* name, const char16_t* value) {
  if (name == nullptr || name[0] == u'\0') return 0;
  std::string key;
  if (!WideToEscapedUtf8(name, &key)) return 0;
  if (value == nullptr) return unsetenv(key.c_str()) == 0 ? 1 : 0;
  std::string bytes;
  if (!WideToEscapedUtf8(value, &bytes)) return 0;
  return setenv(key.c_str(), bytes.c_str(), 1) == 0 ? 1 : 0;
}
