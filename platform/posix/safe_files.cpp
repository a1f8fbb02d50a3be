// Link-safe checks and exclusive creation on POSIX.
#define _FILE_OFFSET_BITS 64
#include "platform/safe_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_faults.h"
#include "platform/path_resolve.h"

int32_t FsEntryKind(const char16_t* path) {
  platformNativePath native;
  if (!ResolveNativePath(path, &native)) return kEntryNone;
  struct stat st;
  // lstat does not follow a link at the end of the path, so a symbolic link is kEntryOther
  // whatever it points to.
  if (lstat(native.text, &st) != 0) return kEntryNone;
  if (S_ISREG(st.st_mode)) return kEntryFile;
  if (S_ISDIR(st.st_mode)) return kEntryDirectory;
  return kEntryOther;
}

int32_t FileCreateNew(const char16_t* path) {
  platformNativePath native;
  if (!ResolveNativePath(path, &native)) return -1;
  if (FileFaultsCheck(kFileCallCreate)) return -1;
  int fd;
  do {
    // O_EXCL makes the call fail when the name exists, even as a dangling link, so an existing
    // file is not opened or cut short.
    fd = open(native.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  PathResolveCreated(&native);
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int32_t FsIsValidName(const char16_t* name) {
  if (name == nullptr || name[0] == u'\0') return 0;
  int32_t bytes = 0;
  for (const char16_t* p = name; *p != u'\0'; ++p) {
    const char16_t c = *p;
    if (c == u'/' || c == u'\\') return 0;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate at the end of the name finds the terminator here and is refused, so the
      // skip below cannot pass the end.
      if (p[1] < 0xDC00 || p[1] > 0xDFFF) return 0;
      ++p;
      bytes += 4;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return 0;
    } else {
      bytes += c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
    }
  }
  // The limit is on UTF-8 bytes: 85 characters of three bytes make 255 and pass, 86 make 258 and
  // fail.
  return bytes <= 255 ? 1 : 0;
}
