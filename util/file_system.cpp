// Directory and file functions over the platform's find-first / find-next.
#include "util/file_system.h"

#include "platform/filesystem.h"
#include "util/path.h"
#include "util/str_buffer.h"
#include "util/wide_string.h"

namespace {

// Room for the current directory while DirExists visits another one.
constexpr int32_t kSavedDirSize = 4096;

bool IsDotEntry(const char16_t* name) {
  return EqualStrings(name, u".", 0) || EqualStrings(name, u"..", 0);
}

// Searches can return "." and ".." as directories, and these must not count as children: entries
// ".", "..", "maps" and "a.txt" give one subdirectory, "maps".
bool IsSubdir(const platformFindEntry& entry) {
  return entry.isDirectory != 0 && !IsDotEntry(entry.name);
}

}  // namespace

int32_t GetCurrentDir(char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  // Any positive platform result is reduced to 1, so callers get success or failure and not a
  // length.
  return FsGetCurrentDir(out, size) > 0 ? 1 : 0;
}

int32_t CreateDir(const char16_t* path) { return IsEmpty(path) ? 0 : FsCreateDir(path); }
int32_t CreatePrivateDir(const char16_t* path) { return IsEmpty(path) ? 0 : FsCreatePrivateDir(path); }

// Tests by entering the directory, so one that exists but cannot be entered also gives 0. The
// current directory is saved first, since without a way back the visit would leave later relative
// paths resolving elsewhere.
int32_t DirExists(const char16_t* path) {
  if (IsEmpty(path)) return 0;
  char16_t saved[kSavedDirSize];
  if (FsGetCurrentDir(saved, kSavedDirSize) <= 0) return 0;
  if (!FsChangeDir(path)) return 0;
  FsChangeDir(saved);
  return 1;
}

int32_t CountFiles(const char16_t* pattern) {
  int32_t count = 0;
  platformFindFiles find;
  for (int32_t more = find.First(pattern); more; more = find.Next()) {
    if (!find.Entry().isDirectory) ++count;
  }
  return count;
}

// Returns the sum of what AppendText reports, not the number of matches. Existing items in the
// list are not cleared here.
int32_t ListFiles(strBufferClass& list, const char16_t* pattern, int32_t strip) {
  int32_t added = 0;
  platformFindFiles find;
  for (int32_t more = find.First(pattern); more; more = find.Next()) {
    const platformFindEntry& entry = find.Entry();
    if (entry.isDirectory) continue;
    char16_t name[260];
    if (strip) {
      StripExtension(entry.name, name, 260);
    } else {
      CopyString(name, entry.name, 260);
    }
    added += list.AppendText(name);
  }
  return added;
}

// The pattern names no folder, so the result depends on the current directory at the time of the
// call.
int32_t CountSubdirs() {
  int32_t count = 0;
  platformFindFiles find;
  for (int32_t more = find.First(u"*.*"); more; more = find.Next()) {
    if (IsSubdir(find.Entry())) ++count;
  }
  return count;
}

int32_t ListSubdirs(strBufferClass& list) {
  int32_t added = 0;
  platformFindFiles find;
  for (int32_t more = find.First(u"*.*"); more; more = find.Next()) {
    if (IsSubdir(find.Entry())) added += list.AppendText(find.Entry().name);
  }
  return added;
}

int32_t DeleteFileAt(const char16_t* path) { return FsDeleteFile(path); }

// The destination comes first here, but the platform call takes the source first, hence the swap.
int32_t MoveFileTo(const char16_t* newPath, const char16_t* existingPath) {
  return FsMoveFile(existingPath, newPath, 0);
}
