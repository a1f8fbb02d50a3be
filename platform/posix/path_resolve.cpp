// Conversion and case-insensitive resolution of paths for the POSIX calls.
#include "platform/path_resolve.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<int32_t> g_scanCount{0};

constexpr int32_t kNativeSize = static_cast<int32_t>(sizeof(platformNativePath::text));

// Appends the UTF-8 form of code point cp at out[pos]; false when it does not
// fit before the terminator.
bool PutUtf8(char* out, int32_t& pos, uint32_t cp) {
  char bytes[4];
  int32_t n;
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  if (pos + n >= kNativeSize) return false;
  std::memcpy(out + pos, bytes, static_cast<size_t>(n));
  pos += n;
  return true;
}

// Decodes one UTF-8 sequence at s; advances s. Invalid input gives U+FFFD
// and skips one byte.
uint32_t TakeUtf8(const unsigned char*& s) {
  const uint32_t c = *s;
  int32_t extra;
  uint32_t cp;
  uint32_t minimum;
  if (c < 0x80) {
    ++s;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, minimum = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, minimum = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, minimum = 0x10000;
  } else {
    ++s;
    return 0xFFFD;
  }
  for (int32_t i = 1; i <= extra; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      ++s;
      return 0xFFFD;
    }
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++s;
    return 0xFFFD;
  }
  s += extra + 1;
  return cp;
}

bool Exists(const char* native) {
  struct stat st;
  return stat(native, &st) == 0;
}

bool SameIgnoringAsciiCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Looks in the folder text[0, start) for an entry whose name equals
// text[start, end) without regard to ASCII case and writes its name there
// (a match has the same length: only ASCII letters fold). False when the
// folder cannot be read or holds no such entry.
bool MatchInFolder(char* text, int32_t start, int32_t end) {
  const size_t length = static_cast<size_t>(end - start);
  const char saved = text[start];
  text[start] = '\0';
  DIR* dir = opendir(start == 0 ? "." : text);
  text[start] = saved;
  if (dir == nullptr) return false;
  g_scanCount.fetch_add(1, std::memory_order_relaxed);
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strlen(entry->d_name) == length &&
        SameIgnoringAsciiCase(entry->d_name, text + start, length)) {
      std::memcpy(text + start, entry->d_name, length);
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Step 2 of the resolution, in place on a converted path.
void ResolveComponents(char* text) {
  int32_t start = 0;
  while (text[start] != '\0') {
    int32_t end = start;
    while (text[end] != '\0' && text[end] != '/') ++end;
    const int32_t length = end - start;
    const bool special = length == 0 || (length == 1 && text[start] == '.') ||
                         (length == 2 && text[start] == '.' && text[start + 1] == '.');
    if (!special) {
      const char saved = text[end];
      text[end] = '\0';
      const bool exists = Exists(text);
      text[end] = saved;
      if (!exists && !MatchInFolder(text, start, end)) return;
    }
    if (text[end] == '\0') return;
    start = end + 1;
  }
}

}  // namespace

int32_t ToNativePath(const char16_t* path, platformNativePath* out) {
  out->text[0] = '\0';
  if (path == nullptr || path[0] == u'\0') return 0;
  int32_t pos = 0;
  for (const char16_t* p = path; *p != u'\0'; ++p) {
    uint32_t cp = *p;
    if (cp == u'\\') {
      cp = '/';
    } else if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (!PutUtf8(out->text, pos, cp)) {
      out->text[0] = '\0';
      return 0;
    }
  }
  out->text[pos] = '\0';
  return 1;
}

int32_t ResolveNativePath(const char16_t* path, platformNativePath* out) {
  if (!ToNativePath(path, out)) return 0;
  struct stat st;
  if (stat(out->text, &st) == 0) return 1;
  // Only a missing component is worth resolving; other failures (no
  // permission, a loop) are left for the call to report.
  if (errno == ENOENT || errno == ENOTDIR) ResolveComponents(out->text);
  return 1;
}

int32_t FromNativePath(const char* native, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return -1;
  int32_t pos = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(native != nullptr ? native : "");
  while (*s != 0) {
    const uint32_t cp = TakeUtf8(s);
    const int32_t units = cp >= 0x10000 ? 2 : 1;
    if (pos + units >= size) {
      out[0] = u'\0';
      return -1;
    }
    if (units == 2) {
      out[pos++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out[pos++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[pos++] = cp == '/' ? u'\\' : static_cast<char16_t>(cp);
    }
  }
  out[pos] = u'\0';
  return pos;
}

int32_t PathResolveScanCount() { return g_scanCount.load(std::memory_order_relaxed); }

int32_t PathResolveIsActive() { return 1; }
