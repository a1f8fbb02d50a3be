// The log file on POSIX: open(2) with O_APPEND, write(2), time via
// clock_gettime and localtime_r.
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/path_resolve.h"
#include "platform/system_folders.h"

namespace {

// Opens, writes and closes the log file, writes to standard error, and supplies the local time and
// a fallback folder for logs. File and standard error output share one loop that finishes partial
// writes, and an open file is represented by its plain descriptor, with -1 for failure.
constexpr int32_t kFolderChars = 4096;

// If write takes 60 of 100 bytes, the next round offers the remaining 40. A failure may leave the
// first part already written.
int32_t WriteAll(int fd, const char* bytes, int32_t n) {
  while (n > 0) {
    const ssize_t written = write(fd, bytes, static_cast<size_t>(n));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    bytes += written;
    n -= static_cast<int32_t>(written);
  }
  return 1;
}

}  // namespace

platformLogHandle LogFileOpen(const char16_t* path, int32_t truncate) {
  platformNativePath native;
  if (!ResolveNativePath(path, &native)) return -1;
  // Never O_TRUNC here: the file is emptied only once it is known to be the
  // user's own regular file.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd;
  do {
    // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from waiting
    // on a pipe that has no reader.
    fd = open(native.text, flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // The tests run on the descriptor, so they concern the file actually opened. Truncation stands
  // last in the condition and is reached only when type and owner fit.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (truncate && ftruncate(fd, 0) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

int32_t LogFileWrite(platformLogHandle file, const char* bytes, int32_t n) {
  if (file < 0 || bytes == nullptr || n < 0) return 0;
  return WriteAll(static_cast<int>(file), bytes, n);
}

void LogFileClose(platformLogHandle file) {
  if (file >= 0) close(static_cast<int>(file));
}

int32_t LogStderrWrite(const char* bytes, int32_t n) {
  if (bytes == nullptr || n <= 0) return 1;
  return WriteAll(STDERR_FILENO, bytes, n);
}

const char* LogLineEnd() { return "\n"; }

void LogLocalTime(platformLocalTime* out) {
  // One clock reading supplies both seconds and milliseconds, so they belong together; 987654321
  // nanoseconds become 987.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  *out = platformLocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, static_cast<int32_t>(now.tv_nsec / 1000000)};
}

int32_t LogFallbackFolder(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  char16_t records[kFolderChars];
  if (SysGetFolder(sysFolderCommonAppData, 1, records, kFolderChars) <= 0) return 0;
  // A relative records folder (a relative KESTROVA_HOME) would name another
  // place once the current directory has changed.
  if (records[0] != u'\\') return 0;
  platformNativePath native;
  if (!ResolveNativePath(records, &native)) return 0;
  std::string folder = native.text;
  for (const char* below : {"Halvane", "Kestrova"}) {
    folder += '/';
    folder += below;
    // An existing entry is accepted here whatever its type; the lstat below then insists that the
    // last one is a real directory, not a link.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return 0;
  }
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  const int32_t length = FromNativePath(folder.c_str(), out, size);
  if (length <= 0) {
    out[0] = u'\0';
    return 0;
  }
  return length;
}
