// Paths in fixed UTF-16 buffers.
#include "util/path.h"

#include <cstring>

#include "platform/filesystem.h"
#include "util/wide_string.h"

namespace {

// Builds and takes apart backslash paths in buffers supplied by the caller, always cutting to size
// and terminating instead of reporting an overflow. LastOf and ExtensionAt find the cut points,
// and CopyRange copies the chosen part. MakePath resolves a relative path against a base and is
// the only function here that climbs over ".."; JoinPath merely puts two parts together. The
// extension functions share one rule, so they agree on where a name ends.
constexpr char16_t kSeparator = u'\\';
constexpr int32_t kWorkSize = 260;

// Position of the last c in s[0, length), or -1.
int32_t LastOf(const char16_t* s, int32_t length, char16_t c) {
  for (int32_t i = length - 1; i >= 0; --i) {
    if (s[i] == c) return i;
  }
  return -1;
}

bool Contains(const char16_t* s, char16_t c) {
  for (; *s != 0; ++s) {
    if (*s == c) return true;
  }
  return false;
}

// out = text[0, count), cut to size; text may lie inside out.
void CopyRange(char16_t* out, int32_t size, const char16_t* text, int32_t count) {
  if (out == nullptr || size < 1) return;
  // A count of 0 or less gives an empty string, and text is then not read. memmove allows a path
  // to be shortened in its own buffer.
  if (count > size - 1) count = size - 1;
  if (count > 0) std::memmove(out, text, static_cast<size_t>(count) * sizeof(char16_t));
  out[count] = 0;
}

// Length of the text in out, or -1 when out has no room for anything more
// (a text not terminated within size is cut there).
int32_t RoomAt(char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return -1;
  int32_t used = 0;
  while (used < size && out[used] != 0) ++used;
  // Terminating here lets the callers treat out as a proper string. With size 4, "abc" is already
  // full and gives -1.
  if (used == size) out[size - 1] = 0;
  return used < size - 1 ? used : -1;
}

// Index of the extension's '.' by the extension rule, or -1.
int32_t ExtensionAt(const char16_t* path, int32_t length) {
  // Only the last five characters are searched, so an extension has at most four after its '.'.
  // "page.html" has its '.' at index 4 of 9 and is found; "data.backup" has none by this rule.
  const int32_t first = length > 5 ? length - 5 : 0;
  for (int32_t i = length - 1; i >= first; --i) {
    // A '.' in a folder name is not an extension: the search of "a.b\c" ends at the backslash.
    if (path[i] == kSeparator) return -1;
    if (path[i] == u'.') return i;
  }
  return -1;
}

// Puts component[0, count) and a backslash (none when out is empty) in
// front of the text in out, cutting the end to size.
void Prepend(char16_t* out, int32_t size, const char16_t* component, int32_t count) {
  const int32_t length = StringLength(out);
  const int32_t add = count + (length > 0 ? 1 : 0);
  int32_t keep = length;
  // The end of the old text gives way to the new front: "b" before "c.txt" with size 6 has add = 2
  // and keep = 3, giving "b\c.t".
  if (add + keep > size - 1) keep = size - 1 - add;
  if (keep < 0) {
    CopyRange(out, size, component, count);
    return;
  }
  // The old text must move before the component is written, or its first characters would be
  // overwritten.
  std::memmove(out + add, out, static_cast<size_t>(keep) * sizeof(char16_t));
  std::memcpy(out, component, static_cast<size_t>(count) * sizeof(char16_t));
  if (length > 0) out[count] = kSeparator;
  out[add + keep] = 0;
}

bool IsCurrentFolderMarker(const char16_t* folder, int32_t length) {
  return (length == 1 && folder[0] == u'.') || (length == 2 && folder[0] == u'.' && folder[1] == kSeparator);
}

}  // namespace

void MakePath(const char16_t* base, const char16_t* relative, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  if (IsEmpty(relative)) {
    out[0] = 0;
    return;
  }
  const bool baseIsCurrent = IsEmpty(base) || EqualStrings(base, u".\\", 1);
  // A name without a backslash is appended as it stands, even "..": only components that end in a
  // backslash are resolved below.
  if (!Contains(relative, kSeparator)) {
    CopyString(out, IsEmpty(base) ? u".\\" : base, size);
    AppendPathComponent(out, size, relative);
    return;
  }
  // Nothing to resolve: the base is the current directory, or relative carries a drive or starts
  // at a root that this platform treats as absolute.
  if (baseIsCurrent || Contains(relative, u':') ||
      (relative[0] == kSeparator && FsLeadingBackslashIsAbsolute())) {
    CopyString(out, relative, size);
    return;
  }
  // The leading "." and ".." climb the base; it is copied only once the
  // climb is over, so that a base longer than out is cut like any other
  // text instead of being climbed from its cut end.
  char16_t work[kWorkSize];
  CopyString(work, relative, kWorkSize);
  // Climbing only shortens keep, the number of base characters to use; base itself is not changed.
  int32_t keep = StringLength(base);
  const char16_t* component = work;
  for (;;) {
    const char16_t* end = component;
    while (*end != 0 && *end != kSeparator) ++end;
    const int32_t length = static_cast<int32_t>(end - component);
    if (*end == 0) break;
    if (length == 2 && component[0] == u'.' && component[1] == u'.') {
      // A closing backslash is dropped first, or the climb would remove only that. For "C:\a\b\"
      // and "..\c.txt" keep goes from 7 to 6 and then to 4, giving "C:\a\c.txt".
      if (keep > 0 && base[keep - 1] == kSeparator) --keep;
      keep = LastOf(base, keep, kSeparator);
      // Climbing above the base's first component leaves nothing of the base, and further ".."
      // have no effect.
      if (keep < 0) keep = 0;
    } else if (length == 1 && component[0] == u'.') {
      // skipped
    } else if (length == 0) {
      // An empty component, such as a leading backslash on a platform where it is not absolute,
      // discards the base; "\x\y" becomes "x\y".
      keep = 0;
      component = end + 1;
      break;
    } else {
      // The first ordinary name ends the climb. A ".." after it stays in the result as text.
      break;
    }
    component = end + 1;
  }
  CopyRange(out, size, base, keep);
  AppendPathComponent(out, size, component);
}

void MakePathExt(const char16_t* base, const char16_t* relative, const char16_t* defaultExtension,
                 char16_t* out, int32_t size) {
  MakePath(base, relative, out, size);
  if (out == nullptr || size < 1 || IsEmpty(out) || IsEmpty(defaultExtension)) return;
  // The default is added only where the five-character rule finds no '.', so "data.backup"
  // receives it as well.
  if (FindExtension(out) == nullptr) AppendExtension(out, size, defaultExtension);
}

void JoinPath(const char16_t* name, const char16_t* folder, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  CopyString(out, folder, size);
  if (IsEmpty(name)) return;
  const int32_t length = StringLength(out);
  // A backslash is added only when neither side has one. An empty folder gets none, since that
  // would turn a relative name into a rooted one.
  if (length > 0 && out[length - 1] != kSeparator && name[0] != kSeparator) {
    AppendString(out, u"\\", size);
  }
  AppendString(out, name, size);
}

void AppendPathComponent(char16_t* out, int32_t size, const char16_t* component) {
  const int32_t used = RoomAt(out, size);
  // A full buffer is left as it is.
  if (used < 0) return;
  if (used > 0 && out[used - 1] != kSeparator) AppendString(out, u"\\", size);
  AppendString(out, component, size);
}

void AppendExtension(char16_t* out, int32_t size, const char16_t* extension) {
  if (IsEmpty(extension) || RoomAt(out, size) < 0) return;
  // The extension may be given with or without its '.': "txt" and ".txt" have the same effect.
  if (FindExtension(extension) == nullptr) AppendString(out, u".", size);
  AppendString(out, extension, size);
}

const char16_t* FindExtension(const char16_t* path) {
  if (path == nullptr) return nullptr;
  const int32_t at = ExtensionAt(path, StringLength(path));
  return at < 0 ? nullptr : path + at;
}

char16_t* FindExtension(char16_t* path) {
  // The cast is sound because the result points into path, which the caller passed as writable.
  return const_cast<char16_t*>(FindExtension(static_cast<const char16_t*>(path)));
}

void GetDirectory(const char16_t* path, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  if (IsEmpty(path)) {
    out[0] = 0;
    return;
  }
  const int32_t last = LastOf(path, StringLength(path), kSeparator);
  if (last < 0) {
    CopyString(out, u".\\", size);
  } else {
    // The last backslash is left out: "C:\a\b.txt" gives "C:\a".
    CopyRange(out, size, path, last);
  }
}

void GetExtension(const char16_t* path, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  const char16_t* dot = FindExtension(path);
  if (dot == nullptr) {
    out[0] = 0;
  } else {
    CopyRange(out, size, dot + 1, StringLength(dot + 1));
  }
}

void GetFileName(const char16_t* path, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  const int32_t length = StringLength(path);
  // LastOf gives -1 without a backslash, so the added 1 makes the name start at 0.
  const int32_t start = LastOf(path, length, kSeparator) + 1;
  CopyRange(out, size, path + start, length - start);
}

void StripExtension(const char16_t* path, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  const int32_t length = StringLength(path);
  const int32_t at = ExtensionAt(path, length);
  CopyRange(out, size, path, at < 0 ? length : at);
}

void GetBaseName(const char16_t* path, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  const int32_t length = StringLength(path);
  const int32_t start = LastOf(path, length, kSeparator) + 1;
  const int32_t at = ExtensionAt(path, length);
  // ExtensionAt stops at a backslash, so at is never before start and the count cannot be
  // negative.
  CopyRange(out, size, path + start, (at < 0 ? length : at) - start);
}

void ReplaceExtension(const char16_t* path, const char16_t* extension, char16_t* out, int32_t size) {
  StripExtension(path, out, size);
  AppendExtension(out, size, extension);
}

void GetTailPath(const char16_t* path, char16_t* out, int32_t size, int32_t levels) {
  if (out == nullptr || size < 1) return;
  const int32_t length = StringLength(path);
  int32_t folderEnd = LastOf(path, length, kSeparator);
  // path is read again after out has been written, so the two must not share memory.
  CopyRange(out, size, path + folderEnd + 1, length - folderEnd - 1);
  // path[0, folderEnd) is the folder still to climb; none without a backslash.
  for (int32_t level = 0; level < levels && folderEnd > 0; ++level) {
    // A leading "." names no real folder and is not added: ".\a.txt" gives "a.txt" at any level.
    if (IsCurrentFolderMarker(path, folderEnd)) break;
    const int32_t last = LastOf(path, folderEnd, kSeparator);
    const int32_t count = folderEnd - last - 1;
    // For "C:\a\b\c.txt" one level gives "b\c.txt" and two give "a\b\c.txt". A doubled backslash
    // adds nothing but uses up a level.
    if (count > 0) Prepend(out, size, path + last + 1, count);
    folderEnd = last;
  }
}

int32_t HasExtension(const char16_t* path, const char16_t* extension) {
  const char16_t* dot = FindExtension(path);
  if (dot == nullptr) return 0;
  // The comparison starts after the '.', so extension must be given without one.
  return EqualStrings(dot + 1, extension, 0);
}

int32_t IsAbsolutePath(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return 0;
  // Two leading backslashes start a network path and count as absolute on every platform; a single
  // one depends on the platform.
  if (path[0] == kSeparator) return (path[1] == kSeparator || FsLeadingBackslashIsAbsolute()) ? 1 : 0;
  const char16_t drive = path[0];
  const bool letter = (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
  // "C:x" is not absolute, because it depends on the current directory of the drive. The order of
  // the tests also keeps the reads from passing the terminator.
  return letter && path[1] == u':' && path[2] == kSeparator ? 1 : 0;
}
