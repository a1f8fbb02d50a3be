// All-or-nothing replacement of a file on POSIX: the final target of any
// symbolic links, its permission bits kept, a temporary file of its own
// beside it, saves of one file serialised by a lock file beside it.
#define _FILE_OFFSET_BITS 64
#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/filesystem.h"
#include "platform/path_resolve.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit for a path
constexpr char kLockSuffix[] = ".lock";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporaryDigits = 8;
// The longest addition to the target's name: "." + digits + ".tmp".
constexpr size_t kTemporaryExtra = 1 + kTemporaryDigits + sizeof(kTemporarySuffix) - 1;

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

// text + suffix into out; false when it does not fit.
bool Append(const char* text, const char* suffix, platformNativePath* out) {
  const size_t length = std::strlen(text);
  const size_t extra = std::strlen(suffix);
  if (length + extra + 1 > sizeof(out->text)) return false;
  std::memmove(out->text, text, length);
  std::memcpy(out->text + length, suffix, extra + 1);
  return true;
}

void SleepMs(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The save lock of the file whose lock file is path: the locked descriptor,
// or -1 (the file could not be made, or another save held it for too long).
// A lock file is removed by its holder before the lock is let go, so a lock
// that is granted counts only while its file is still the one at path.
int TakeSaveLock(const char* path) {
  const long until = NowMs() + kFileReplaceLockWaitMs;
  long pause = 1;
  int fd = -1;
  for (;;) {
    if (fd < 0) {
      do {
        fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat held;
      struct stat named;
      if (fstat(fd, &held) == 0 && lstat(path, &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        return fd;
      }
      // Removed by the save before: the next lock file is made afresh.
      close(fd);
      fd = -1;
      continue;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || NowMs() >= until) {
      close(fd);
      return -1;
    }
    SleepMs(pause);
    if (pause < 16) pause *= 2;
  }
}

void LetSaveLockGo(platformFileReplacement* r) {
  if (r->lock < 0) return;
  platformNativePath lock;
  if (ToNativePath(r->target, &lock) && Append(lock.text, kLockSuffix, &lock)) unlink(lock.text);
  close(static_cast<int>(r->lock));
  r->lock = -1;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether name is one of the temporary names of the file named base.
bool IsTemporaryOf(const char* name, const char* base) {
  const size_t length = std::strlen(base);
  if (std::strncmp(name, base, length) != 0 || name[length] != '.') return false;
  const char* digits = name + length + 1;
  for (size_t i = 0; i < kTemporaryDigits; ++i) {
    if (!IsHexDigit(digits[i])) return false;
  }
  return std::strcmp(digits + kTemporaryDigits, kTemporarySuffix) == 0;
}

// Removes the temporary files of target that no process holds: a live
// save keeps its own locked (and, holding the save lock, only the caller
// saves this file now).
void RemoveLeftTemporaries(const char* target) {
  const char* slash = std::strrchr(target, '/');
  const char* base = slash != nullptr ? slash + 1 : target;
  platformNativePath folder;
  const size_t folderLength = slash != nullptr ? static_cast<size_t>(slash - target) + 1 : 0;
  std::memcpy(folder.text, target, folderLength);
  folder.text[folderLength] = '\0';
  DIR* listing = opendir(folderLength > 0 ? folder.text : ".");
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    if (!IsTemporaryOf(entry->d_name, base)) continue;
    platformNativePath left;
    if (!Append(folder.text, entry->d_name, &left)) continue;
    const int fd = open(left.text, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(left.text);
    close(fd);
  }
  closedir(listing);
}

// Eight hexadecimal digits that differ from call to call and from process
// to process.
void UniqueDigits(char* out) {
  static std::atomic<uint32_t> s_counter{0};
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^
               (static_cast<uint64_t>(s_counter.fetch_add(1, std::memory_order_relaxed)) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  std::snprintf(out, kTemporaryDigits + 1, "%08x", static_cast<unsigned>(x));
}

// Creates a temporary file of target's own: its descriptor (locked, mode
// set), or -1. temporary receives its name.
int CreateTemporary(const char* target, int32_t mode, platformNativePath* temporary) {
  const mode_t createMode = mode == 0600 ? 0600 : 0666;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[kTemporaryExtra + 1];
    suffix[0] = '.';
    UniqueDigits(suffix + 1);
    std::memcpy(suffix + 1 + kTemporaryDigits, kTemporarySuffix, sizeof(kTemporarySuffix));
    if (!Append(target, suffix, temporary)) return -1;
    int fd;
    do {
      fd = open(temporary->text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // another save's name: never touched
      return -1;
    }
    // Locked like a created file of platform/file.h; the old file's mode.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && (mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0)) return fd;
    close(fd);
    unlink(temporary->text);
    return -1;
  }
  return -1;
}

// Whether the file st describes, at path, is one the player made read-only.
bool IsReadOnly(const char* path, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return true;
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

int32_t FileReplaceBegin(const char16_t* path, int32_t privateWhenNew, platformFileReplacement* r) {
  if (r == nullptr) return 0;
  *r = platformFileReplacement{};
  platformNativePath native;
  if (!ResolveNativePath(path, &native) || !FollowLinks(&native)) return 0;
  if (std::strlen(native.text) + kTemporaryExtra + 1 > sizeof(native.text)) return 0;
  struct stat st;
  if (stat(native.text, &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return 0;
  if (FromNativePath(native.text, r->target, 260) < 0) return 0;
  if (FileFaultsCheck(kFileCallCreate)) return 0;

  platformNativePath lock;
  if (!Append(native.text, kLockSuffix, &lock)) return 0;
  const int lockFd = TakeSaveLock(lock.text);
  if (lockFd < 0) return 0;
  r->lock = lockFd;

  // Seen again under the lock: the mode the new file gets (-1: as a created
  // file gets it, 0666 less the umask), or a read-only file that stays.
  bool ok = true;
  if (stat(native.text, &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      ok = false;
    } else if (IsReadOnly(native.text, st)) {
      r->readOnly = 1;
      ok = false;
    } else {
      r->mode = static_cast<int32_t>(st.st_mode & 0777);
    }
  } else if (errno == ENOENT) {
    r->mode = privateWhenNew ? 0600 : -1;
  } else {
    ok = false;
  }
  if (ok) {
    RemoveLeftTemporaries(native.text);
    platformNativePath temporary;
    const int fd = CreateTemporary(native.text, r->mode, &temporary);
    if (fd >= 0 && FromNativePath(temporary.text, r->temporary, 280) >= 0) {
      r->fd = fd;
      return 1;
    }
    if (fd >= 0) {
      close(fd);
      unlink(temporary.text);
    }
  }
  LetSaveLockGo(r);
  r->mode = -1;
  return 0;
}

int32_t FileReplaceCommit(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return 0;
  bool ok = FileFlush(r->fd) == 1;
  ok = FileClose(r->fd) == 1 && ok;
  r->fd = -1;
  ok = ok && FsMoveFile(r->temporary, r->target, 1) == 1;
  if (!ok) FsDeleteFile(r->temporary);
  LetSaveLockGo(r);
  return ok ? 1 : 0;
}

void FileReplaceCancel(platformFileReplacement* r) {
  if (r == nullptr || r->fd < 0) return;
  FileClose(r->fd);
  r->fd = -1;
  FsDeleteFile(r->temporary);
  LetSaveLockGo(r);
}
