// All-or-nothing replacement of a file on Win32: a temporary file beside
// it, moved over it with MoveFileExW.
#include "platform/file_replace.h"

#include <windows.h>

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/filesystem.h"

namespace {

const wchar_t* Wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

}  // namespace

int32_t FileReplaceBegin(const char16_t* path, int32_t, platformFileReplacement* r) {
  if (r == nullptr) return 0;
  *r = platformFileReplacement{};
  if (path == nullptr || path[0] == u'\0') return 0;
  int32_t length = 0;
  while (path[length] != u'\0') ++length;
  // At most 259 characters pass, so the copies below write up to 260 units to target and 264 to
  // temporary.
  if (length >= 260) return 0;
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  for (int32_t i = 0; i <= length; ++i) r->target[i] = path[i];
  for (int32_t i = 0; i < length; ++i) r->temporary[i] = path[i];
  const char16_t suffix[] = u".tmp";
  // Five units: the four of ".tmp" and the terminator.
  for (int32_t i = 0; i < 5; ++i) r->temporary[length + i] = suffix[i];
  // FileOpen refuses a device or a console as the temporary file.
  r->fd = FileOpen(r->temporary, kOpenCreate);
  return r->fd >= 0 ? 1 : 0;
}

int32_t FileReplaceCommit(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return 0;
  // The data is flushed to disk before the rename, so the target's name never moves to contents
  // that failed to flush.
  bool ok = FileFlush(r->fd) == 1;
  // FileClose stands first so that it runs even after a failed flush; the file must be closed
  // before it can be moved or deleted.
  ok = FileClose(r->fd) == 1 && ok;
  r->fd = -1;
  if (ok && !FileFaultsCheck(kFileCallRename) &&
      MoveFileExW(Wide(r->temporary), Wide(r->target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 1;
  }
  FsDeleteFile(r->temporary);
  return 0;
}

void FileReplaceCancel(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return;
  FileClose(r->fd);
  // With fd at -1 a second Cancel, or a Commit after it, does nothing.
  r->fd = -1;
  FsDeleteFile(r->temporary);
}
