// Conversion and case-insensitive resolution of paths for the POSIX calls.
#include "platform/path_resolve.h"

#include "platform/posix/folder_listing.h"
#include "platform/posix/missed_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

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

// What the folder text[0, start) (folder: a stat of it, or null to make
// one) holds under the name text[start, end): spelt so, another spelling
// (then written in its place: a match has the same length, only ASCII
// letters fold), nothing, or the folder cannot be read. With read false
// only a remembered listing answers (else kUnknown).
folder_listing::Answer LookInFolder(char* text, int32_t start, int32_t end, const struct stat* folder, bool read) {
  const size_t length = static_cast<size_t>(end - start);
  char name[kNativeSize];
  char spelling[kNativeSize];
  std::memcpy(name, text + start, length);
  const char saved = text[start];
  text[start] = '\0';
  const char* path = start == 0 ? "." : text;
  struct stat own;
  if (folder == nullptr) folder = folder_listing::StatFolder(path, &own) == 0 ? &own : nullptr;
  folder_listing::Answer answer = folder_listing::Answer::kUnreadable;
  if (folder != nullptr) answer = folder_listing::Match(path, *folder, name, length, spelling, read);
  text[start] = saved;
  if (answer == folder_listing::Answer::kFound) std::memcpy(text + start, spelling, length);
  return answer;
}

bool Exists(char* text, int32_t end, struct stat* st) {
  const char saved = text[end];
  text[end] = '\0';
  const bool exists = stat(text, st) == 0;
  text[end] = saved;
  return exists;
}

// Step 2 of the resolution, in place on a converted path: false when a
// component matched nothing (the path names nothing).
bool ResolveComponents(char* text) {
  int32_t start = 0;
  struct stat parent;
  // parent is a stat of text[0, start) ("." for a relative path).
  bool haveParent = text[0] != '/' && folder_listing::StatFolder(".", &parent) == 0;
  while (text[start] != '\0') {
    int32_t end = start;
    while (text[end] != '\0' && text[end] != '/') ++end;
    const int32_t length = end - start;
    const bool special = length == 0 || (length == 1 && text[start] == '.') ||
                         (length == 2 && text[start] == '.' && text[start + 1] == '.');
    const bool last = text[end] == '\0';
    if (special) {
      haveParent = false;
    } else {
      // A listing of the folder remembered and still current answers
      // without a look at the component itself.
      folder_listing::Answer answer = folder_listing::Answer::kUnknown;
      if (haveParent) answer = LookInFolder(text, start, end, &parent, false);
      struct stat st;
      bool stated = false;
      if (answer == folder_listing::Answer::kUnknown || answer == folder_listing::Answer::kUnreadable) {
        stated = Exists(text, end, &st);
        answer = stated ? folder_listing::Answer::kExact
                        : LookInFolder(text, start, end, haveParent ? &parent : nullptr, true);
      }
      if (answer == folder_listing::Answer::kNotFound || answer == folder_listing::Answer::kUnreadable) {
        if (answer == folder_listing::Answer::kNotFound) missed_folders::Note(text, start);
        return false;
      }
      haveParent = stated ? (parent = st, true) : (!last && Exists(text, end, &parent));
    }
    if (last) return true;
    start = end + 1;
  }
  return true;
}

}  // namespace

int32_t ToNativePath(const char16_t* path, platformNativePath* out) {
  out->text[0] = '\0';
  if (path == nullptr || path[0] == u'\0') return 0;
  int32_t pos = 0;
  const char16_t* p = path;
  // ASCII, the usual case, one byte a character.
  for (; *p != u'\0' && *p < 0x80; ++p) {
    if (pos + 1 >= kNativeSize) {
      out->text[0] = '\0';
      return 0;
    }
    out->text[pos++] = *p == u'\\' ? '/' : static_cast<char>(*p);
  }
  for (; *p != u'\0'; ++p) {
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

int32_t ResolveNativePath(const char16_t* path, platformNativePath* out, bool* missing) {
  if (missing != nullptr) *missing = false;
  if (!ToNativePath(path, out)) return 0;
  if (missed_folders::PathNamesNothing(out->text)) {
    if (missing != nullptr) *missing = true;
    return 1;
  }
  struct stat st;
  if (stat(out->text, &st) == 0) return 1;
  // Only a missing component is worth resolving; other failures (no
  // permission, a loop) are left for the call to report.
  if ((errno == ENOENT || errno == ENOTDIR) && !ResolveComponents(out->text) && missing != nullptr) *missing = true;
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

int32_t PathResolveScanCount() { return folder_listing::Reads(); }

void PathResolveCreated(const platformNativePath* path) {
  if (path == nullptr) return;
  const char* slash = std::strrchr(path->text, '/');
  if (slash == nullptr) {
    folder_listing::Created(".", path->text);
    return;
  }
  if (slash[1] == '\0') return;
  char folder[kNativeSize];
  const size_t length = slash == path->text ? 1 : static_cast<size_t>(slash - path->text);
  std::memcpy(folder, path->text, length);
  folder[length] = '\0';
  folder_listing::Created(folder, slash + 1);
}

int32_t PathResolveIsActive() { return 1; }
