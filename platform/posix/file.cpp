// Disk files on POSIX: open(2) and friends, sharing through flock(2).
#define _FILE_OFFSET_BITS 64
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_faults.h"
#include "platform/path_resolve.h"

static_assert(sizeof(off_t) == 8, "64-bit file offsets expected");

namespace {

// Closes fd and returns -1 with code as the thread's error, whatever the
// close did to errno.
int32_t Refuse(int fd, int code) {
  if (fd >= 0) close(fd);
  errno = code;
  return -1;
}

}  // namespace

int32_t FileOpen(const char16_t* path, int32_t mode) {
  int flags;
  int lock;
  switch (mode) {
    case kOpenRead:
      flags = O_RDONLY, lock = LOCK_SH;
      break;
    case kOpenCreate:
      // No O_TRUNC: the file is truncated only once the lock is held, so a
      // refused create leaves a file that others have open intact.
      flags = O_WRONLY | O_CREAT, lock = LOCK_EX;
      break;
    case kOpenReadWrite:
      flags = O_RDWR, lock = LOCK_EX;
      break;
    default:
      return Refuse(-1, EINVAL);
  }
  if (path == nullptr || path[0] == u'\0') return Refuse(-1, ENOENT);
  platformNativePath native;
  bool missing = false;
  if (!ResolveNativePath(path, &native, &missing)) return Refuse(-1, ENAMETOOLONG);
  // Nothing of that name in any case: a read needs no second look.
  if (missing && mode != kOpenCreate) return Refuse(-1, ENOENT);
  if (mode == kOpenCreate && FileFaultsCheck(kFileCallCreate)) return -1;
  // Non-blocking, so that a FIFO never holds the open up; a regular file
  // reads and writes the same either way, and the flag is cleared again.
  int fd;
  do {
    fd = open(native.text, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (mode == kOpenCreate) PathResolveCreated(&native);
  struct stat st;
  if (fstat(fd, &st) != 0) return Refuse(fd, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(fd, S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP);
  // Of the status flags F_SETFL changes, only O_NONBLOCK was asked for.
  if (fcntl(fd, F_SETFL, 0) != 0) return Refuse(fd, errno);
  int locked;
  do {
    locked = flock(fd, lock | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return Refuse(fd, errno);
  if (mode == kOpenCreate && ftruncate(fd, 0) != 0) return Refuse(fd, errno);
  return fd;
}

int32_t FileErrorIsMissing(int32_t code) { return code == ENOENT || code == ENOTDIR ? 1 : 0; }

int32_t FileRead(int32_t fd, void* buffer, int32_t n) {
  if (fd < 0 || n < 0 || (buffer == nullptr && n > 0)) return -1;
  ssize_t got;
  do {
    got = read(fd, buffer, static_cast<size_t>(n));
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t FileReadAt(int32_t fd, void* buffer, int32_t n, int64_t offset) {
  if (fd < 0 || n < 0 || offset < 0 || (buffer == nullptr && n > 0)) return -1;
  ssize_t got;
  do {
    got = pread(fd, buffer, static_cast<size_t>(n), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t FileWrite(int32_t fd, const void* buffer, int32_t n) {
  if (fd < 0 || n < 0 || (buffer == nullptr && n > 0)) return -1;
  if (FileFaultsCheck(kFileCallWrite)) return -1;
  const int32_t allowed = FileFaultsWriteAllowance(n);
  if (allowed == 0 && n > 0) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < allowed) {
    const ssize_t put = write(fd, bytes + done, static_cast<size_t>(allowed - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (put == 0) break;
    done += static_cast<int32_t>(put);
  }
  return done;
}

int64_t FileSeek(int32_t fd, int64_t offset, int32_t origin) {
  if (fd < 0 || origin < 0 || origin > 2) return -1;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t position = lseek(fd, static_cast<off_t>(offset), kWhence[origin]);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t FileLength(int32_t fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int32_t FileFlush(int32_t fd) {
  if (fd < 0) return 0;
  return fsync(fd) == 0 ? 1 : 0;
}

int32_t FileClose(int32_t fd) {
  if (fd < 0) return 0;
  // close(2) gives up the flock lock with the last descriptor of the open.
  // After EINTR the descriptor is gone on Linux: never retry.
  if (close(fd) == 0) return 1;
  return errno == EINTR ? 1 : 0;
}
