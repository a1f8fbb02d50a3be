// Conversion and case-insensitive resolution of paths for the POSIX calls.
#include "platform/path_resolve.h"

#include "platform/posix/folder_listing.h"
#include "platform/posix/missed_folders.h"
#include "platform/text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int32_t kNativeSize = static_cast<int32_t>(sizeof(platformNativePath::text));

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
      errno = ENAMETOOLONG;
      return 0;
    }
    out->text[pos++] = *p == u'\\' ? '/' : static_cast<char>(*p);
  }
  if (*p != u'\0') {
    // The rest without loss (platform/text.h); its backslashes are bytes 0x5C
    // of ASCII, as no other character or escaped byte gives one.
    const int32_t n = WideToEscapedUtf8(p, out->text + pos, kNativeSize - pos);
    if (n < 0) {
      out->text[0] = '\0';
      errno = n == -1 ? ENAMETOOLONG : EILSEQ;
      return 0;
    }
    for (int32_t i = pos; i < pos + n; ++i) {
      if (out->text[i] == '\\') out->text[i] = '/';
    }
    pos += n;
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
  const char* text = native != nullptr ? native : "";
  const int32_t length = EscapedUtf8ToWide(text, static_cast<int32_t>(std::strlen(text)), out, size);
  if (length < 0) return -1;
  for (int32_t i = 0; i < length; ++i) {
    if (out[i] == u'/') out[i] = u'\\';
  }
  return length;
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
