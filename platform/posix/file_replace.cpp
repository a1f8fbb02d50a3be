// All-or-nothing replacement of a file on POSIX: the final target of any
// symbolic links, its permission bits kept, a temporary file beside it.
#define _FILE_OFFSET_BITS 64
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/filesystem.h"
#include "platform/path_resolve.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit for a path

// Follows the symbolic links at the last component of native (in place)
// until it names something that is not a link, or nothing. False for a
// chain that does not end or a target that does not fit.
bool FollowLinks(platformNativePath* native) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (lstat(native->text, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[sizeof(native->text)];
    const ssize_t n = readlink(native->text, link, sizeof(link) - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    if (link[0] == '/') {
      std::memcpy(native->text, link, static_cast<size_t>(n) + 1);
      continue;
    }
    // Relative to the folder that holds the link.
    char* slash = std::strrchr(native->text, '/');
    const size_t folder = slash != nullptr ? static_cast<size_t>(slash + 1 - native->text) : 0;
    if (folder + static_cast<size_t>(n) + 1 > sizeof(native->text)) return false;
    std::memcpy(native->text + folder, link, static_cast<size_t>(n) + 1);
  }
  return false;
}

}  // namespace

int32_t FileReplaceBegin(const char16_t* path, int32_t privateWhenNew, platformFileReplacement* r) {
  if (r == nullptr) return 0;
  *r = platformFileReplacement{};
  platformNativePath native;
  if (!ResolveNativePath(path, &native) || !FollowLinks(&native)) return 0;
  // The mode the new file gets; -1: as a created file gets it (0666 less
  // the umask).
  struct stat st;
  if (stat(native.text, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return 0;
    r->mode = static_cast<int32_t>(st.st_mode & 0777);
  } else {
    if (errno != ENOENT) return 0;
    r->mode = privateWhenNew ? 0600 : -1;
  }
  if (FromNativePath(native.text, r->target, 260) < 0) return 0;
  platformNativePath temporary;
  const size_t length = std::strlen(native.text);
  if (length + 5 > sizeof(temporary.text)) return 0;
  std::memcpy(temporary.text, native.text, length);
  std::memcpy(temporary.text + length, ".tmp", 5);
  if (FromNativePath(temporary.text, r->temporary, 268) < 0) return 0;
  if (FileFaultsCheck(kFileCallCreate)) return 0;

  // A new file of its own; a regular file left there by an earlier save
  // that did not end is removed first, anything else there is left alone.
  const mode_t createMode = r->mode == 0600 ? 0600 : 0666;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    do {
      fd = open(temporary.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST || attempt > 0) break;
    if (lstat(temporary.text, &st) != 0 || !S_ISREG(st.st_mode) || unlink(temporary.text) != 0) break;
  }
  if (fd < 0) return 0;
  // Locked like a created file of platform/file.h; the old file's mode.
  const bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && (r->mode < 0 || fchmod(fd, static_cast<mode_t>(r->mode)) == 0);
  if (!ok) {
    close(fd);
    unlink(temporary.text);
    return 0;
  }
  r->fd = fd;
  return 1;
}

int32_t FileReplaceCommit(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return 0;
  bool ok = FileFlush(r->fd) == 1;
  ok = FileClose(r->fd) == 1 && ok;
  r->fd = -1;
  if (ok && FsMoveFile(r->temporary, r->target, 1) == 1) return 1;
  FsDeleteFile(r->temporary);
  return 0;
}

void FileReplaceCancel(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return;
  FileClose(r->fd);
  r->fd = -1;
  FsDeleteFile(r->temporary);
}
