// Directories and whole files on POSIX, every path resolved without regard
// to ASCII case (platform/path_resolve.h).
#define _FILE_OFFSET_BITS 64
#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_faults.h"
#include "platform/path_resolve.h"

namespace {

// Carries out folder operations, whole-file deletes, moves and copies, and wildcard searches
// through POSIX calls on paths first resolved to native form. A move tries a rename and falls back
// to the same locked copy that a plain copy uses when the target lies on another volume. A search
// keeps a directory open between calls: First splits the pattern and stores pattern and handle,
// Next reads on until an entry matches, and Close releases the handle.
bool StatOf(const char16_t* path, struct stat* st) {
  platformNativePath native;
  return ResolveNativePath(path, &native) && stat(native.text, st) == 0;
}

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// '*' and '?' wildcard match, A-Z folded to a-z.
bool Glob(const char16_t* pattern, const char16_t* name) {
  // Only the latest '*' is remembered. On a mismatch it swallows one more character and matching
  // restarts behind it. With "*ab" against "aab", 'b' fails on the second 'a', resume moves to
  // index 1, and "ab" then matches to the end.
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name != u'\0') {
    if (*pattern == u'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != u'\0' && (*pattern == u'?' || Fold(*pattern) == Fold(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  // The name is used up here, so whatever is left of the pattern after trailing stars would need
  // more characters: "a?" fails on "a", while "a*" succeeds.
  return *pattern == u'\0';
}

// Tries the pattern literally first, then the two dot endings that also accept names lacking the
// dot. The pattern may have at most 259 characters, because its shortened copy goes into a buffer
// of 260; First enforces that limit.
bool MatchName(const char16_t* pattern, const char16_t* name) {
  if (Glob(pattern, name)) return true;
  size_t length = 0;
  while (pattern[length] != u'\0') ++length;
  char16_t shorter[260];
  if (length >= 2 && pattern[length - 2] == u'.' && pattern[length - 1] == u'*') {
    // "name.*" also matches "name"; "*.*" matches every name.
    std::memcpy(shorter, pattern, (length - 2) * sizeof(char16_t));
    shorter[length - 2] = u'\0';
    // "*.*" is cut to "*" here, so "README" matches although it has no dot; "a.*" is cut to "a"
    // and so accepts plain "a".
    return Glob(shorter, name);
  }
  if (length >= 1 && pattern[length - 1] == u'.') {
    // "name." matches names without any dot.
    for (const char16_t* p = name; *p != u'\0'; ++p) {
      if (*p == u'.') return false;
    }
    std::memcpy(shorter, pattern, (length - 1) * sizeof(char16_t));
    shorter[length - 1] = u'\0';
    return Glob(shorter, name);
  }
  return false;
}

// LOCK_NB makes a conflicting lock held elsewhere an immediate failure instead of a wait. Only an
// interruption by a signal is retried.
int LockNow(int fd, int how) {
  int result;
  do {
    result = flock(fd, how | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Loops because write may take fewer bytes than offered, and the allowance may be smaller than n
// as well. An allowance of zero counts as failure, otherwise the loop would never advance.
bool WriteAll(int fd, const char* bytes, ssize_t n) {
  if (FileFaultsCheck(kFileCallWrite)) return false;
  while (n > 0) {
    const int32_t allowed = FileFaultsWriteAllowance(static_cast<int32_t>(n));
    if (allowed == 0) return false;
    const ssize_t put = write(fd, bytes, static_cast<size_t>(allowed));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= put;
  }
  return true;
}

// Copies the file src to dst (both native). The target is locked like a
// created file of platform/file.h before it is truncated, the source like a
// read one.
bool CopyNative(const char* src, const char* dst, bool replace) {
  const int in = open(src, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat from;
  // The checks use the open descriptor, so type, mode and identity belong to the very file that is
  // read below. Directories are refused because open with O_RDONLY accepts them.
  if (fstat(in, &from) != 0 || S_ISDIR(from.st_mode) || LockNow(in, LOCK_SH) != 0) {
    close(in);
    return false;
  }
  struct stat before;
  const bool existed = lstat(dst, &before) == 0;
  // The same device and inode mean that dst is the source itself, perhaps through a hard link;
  // truncating it would destroy the data about to be copied.
  if (existed && (!replace || (before.st_dev == from.st_dev && before.st_ino == from.st_ino))) {
    close(in);
    return false;
  }
  if (FileFaultsCheck(kFileCallCreate)) {
    close(in);
    return false;
  }
  // Without replace, O_EXCL makes the open fail if dst has appeared since the lstat above. O_TRUNC
  // is left out so that an existing file keeps its contents until the lock is held.
  const int out = open(dst, O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? 0 : O_EXCL), from.st_mode & 0777);
  if (out < 0) {
    close(in);
    return false;
  }
  if (LockNow(out, LOCK_EX) != 0) {
    close(out);
    close(in);
    // Nothing has been truncated yet, so a target that was there before stays; only one that was
    // absent at the lstat is removed.
    if (!existed) unlink(dst);
    return false;
  }
  bool ok = ftruncate(out, 0) == 0;
  char buffer[32768];
  while (ok) {
    const ssize_t got = read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = WriteAll(out, buffer, got);
  }
  // The result of close counts too, since some file systems report a delayed write error only
  // there.
  if (close(out) != 0) ok = false;
  close(in);
  // From the truncation on, a failure removes dst even if it existed before, so no partial copy is
  // left under that name.
  if (!ok) unlink(dst);
  return ok;
}

// The resolved form of to for a rename of src onto another spelling of its
// own name: to's folder as resolved, its last component as requested.
bool RespelledTarget(const char16_t* to, const platformNativePath& resolved, platformNativePath* out) {
  // Unlike resolved, plain keeps the letter case the caller asked for. If plain ends in
  // "README.txt" and resolved is "dir/readme.txt", folder is 4 and the result is "dir/README.txt".
  platformNativePath plain;
  if (!ToNativePath(to, &plain)) return false;
  const char* requested = std::strrchr(plain.text, '/');
  requested = requested != nullptr ? requested + 1 : plain.text;
  const char* last = std::strrchr(resolved.text, '/');
  const size_t folder = last != nullptr ? static_cast<size_t>(last + 1 - resolved.text) : 0;
  const size_t name = std::strlen(requested);
  // Equality is refused as well, because the terminating zero needs one more byte.
  if (folder + name >= sizeof(out->text)) return false;
  std::memcpy(out->text, resolved.text, folder);
  std::memcpy(out->text + folder, requested, name + 1);
  return true;
}

bool RenameNoReplace(const char* src, const char* dst) {
  if (renameat2(AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0) return true;
  // Just these two errors lead to the fallback; others, such as EEXIST or EXDEV, stay in errno for
  // FsMoveFile to examine.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: test, then rename.
  struct stat st;
  if (lstat(dst, &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(src, dst) == 0;
}

}  // namespace

int32_t FsLeadingBackslashIsAbsolute() { return 1; }

int32_t FsGetCurrentDir(char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  char native[sizeof(platformNativePath::text)];
  if (getcwd(native, sizeof(native)) == nullptr) {
    out[0] = u'\0';
    return 0;
  }
  const int32_t length = FromNativePath(native, out, size);
  return length < 0 ? 0 : length;
}

int32_t FsChangeDir(const char16_t* path) {
  platformNativePath native;
  return ResolveNativePath(path, &native) && chdir(native.text) == 0 ? 1 : 0;
}

int32_t FsCreateDir(const char16_t* path) {
  platformNativePath native;
  if (!ResolveNativePath(path, &native) || mkdir(native.text, 0777) != 0) return 0;
  PathResolveCreated(&native);
  return 1;
}

int32_t FsCreatePrivateDir(const char16_t* path) {
  platformNativePath native;
  if (!ResolveNativePath(path, &native) || mkdir(native.text, 0700) != 0) return 0;
  PathResolveCreated(&native);
  return 1;
}

int32_t FsCanCreateIn(const char16_t* path) {
  platformNativePath native;
  if (!ResolveNativePath(path, &native)) return 0;
  int fd;
  do {
    // O_TMPFILE creates a file without a name in the folder, which vanishes on close, so the
    // question is answered by a real creation that leaves no entry behind.
    fd = open(native.text, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    close(fd);
    return 1;
  }
  // A file system without unnamed files answers so; ask the permissions.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return 0;
  struct stat st;
  if (stat(native.text, &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return 0;
  }
  // AT_EACCESS asks for the effective user, the one that creating a file would use. A new entry
  // needs both write and search permission on the folder.
  return faccessat(AT_FDCWD, native.text, W_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
}

int32_t FsRemoveDir(const char16_t* path) {
  platformNativePath native;
  return ResolveNativePath(path, &native) && rmdir(native.text) == 0 ? 1 : 0;
}

int32_t FsIsDirectory(const char16_t* path) {
  struct stat st;
  return StatOf(path, &st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

int32_t FsIsFile(const char16_t* path) {
  struct stat st;
  // Whatever exists and is not a directory counts as a file, devices and pipes included. Links are
  // followed, so a dangling one is neither file nor directory.
  return StatOf(path, &st) && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int32_t FsDeleteFile(const char16_t* path) {
  platformNativePath native;
  struct stat st;
  // lstat looks at the link itself, so a link to a directory can be deleted here while a real
  // directory is refused.
  if (!ResolveNativePath(path, &native) || lstat(native.text, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  if (FileFaultsCheck(kFileCallRemove)) return 0;
  return unlink(native.text) == 0 ? 1 : 0;
}

int32_t FsMoveFile(const char16_t* from, const char16_t* to, int32_t replace) {
  platformNativePath src;
  platformNativePath dst;
  struct stat st;
  if (!ResolveNativePath(from, &src) || !ResolveNativePath(to, &dst) || lstat(src.text, &st) != 0) return 0;
  if (FileFaultsCheck(kFileCallRename)) return 0;
  if (std::strcmp(src.text, dst.text) == 0) {
    // to names from itself, perhaps spelled in another case: respell it.
    platformNativePath respelled;
    if (!RespelledTarget(to, dst, &respelled)) return 0;
    if (std::strcmp(respelled.text, src.text) == 0) return 1;
    return rename(src.text, respelled.text) == 0 ? 1 : 0;
  }
  if (replace ? rename(src.text, dst.text) == 0 : RenameNoReplace(src.text, dst.text)) return 1;
  // Only EXDEV permits the copy, and only for a non-directory, as CopyNative handles single files.
  if (errno != EXDEV || S_ISDIR(st.st_mode)) return 0;
  // Another volume: copy, then delete the source.
  if (!CopyNative(src.text, dst.text, replace != 0)) return 0;
  if (unlink(src.text) == 0) return 1;
  // The source could not be deleted, so the copy is taken back; otherwise a failed move would
  // leave the file in both places.
  unlink(dst.text);
  return 0;
}

int32_t FsCopyFile(const char16_t* from, const char16_t* to, int32_t replace) {
  platformNativePath src;
  platformNativePath dst;
  if (!ResolveNativePath(from, &src) || !ResolveNativePath(to, &dst)) return 0;
  return CopyNative(src.text, dst.text, replace != 0) ? 1 : 0;
}

platformFindFiles::platformFindFiles() : m_entry(), m_handle(nullptr), m_pattern() {}

platformFindFiles::~platformFindFiles() { Close(); }

// Ends any earlier search, then splits at the last backslash: "a\b\*.txt" gives folder "a\b" and
// pattern "*.txt". Wildcards therefore work only in the last component. When nothing matches, the
// directory is closed again and 0 is returned.
int32_t platformFindFiles::First(const char16_t* pattern) {
  Close();
  if (pattern == nullptr || pattern[0] == u'\0') return 0;
  const char16_t* slash = nullptr;
  for (const char16_t* p = pattern; *p != u'\0'; ++p) {
    if (*p == u'\\') slash = p;
  }
  const char16_t* name = slash != nullptr ? slash + 1 : pattern;
  size_t nameLength = 0;
  while (name[nameLength] != u'\0') ++nameLength;
  if (nameLength == 0 || nameLength > 259) return 0;

  platformNativePath folder;
  if (slash == nullptr) {
    std::strcpy(folder.text, ".");
  } else if (slash == pattern) {
    std::strcpy(folder.text, "/");
  } else {
    char16_t folderPath[sizeof(folder.text)];
    const size_t length = static_cast<size_t>(slash - pattern);
    if (length >= sizeof(folder.text)) return 0;
    std::memcpy(folderPath, pattern, length * sizeof(char16_t));
    folderPath[length] = u'\0';
    if (!ResolveNativePath(folderPath, &folder)) return 0;
  }
  DIR* dir = opendir(folder.text);
  if (dir == nullptr) return 0;
  // Pattern and handle must both be set before Next, which reads them.
  std::memcpy(m_pattern, name, (nameLength + 1) * sizeof(char16_t));
  m_handle = dir;
  if (Next()) return 1;
  Close();
  return 0;
}

int32_t platformFindFiles::Next() {
  DIR* dir = static_cast<DIR*>(m_handle);
  if (dir == nullptr) return 0;
  while (const dirent* found = readdir(dir)) {
    // A name that cannot be converted into the 260-character field is skipped, and the search goes
    // on. "." and ".." are not filtered out, so "*" returns them too.
    if (FromNativePath(found->d_name, m_entry.name, 260) < 0) continue;
    if (!MatchName(m_pattern, m_entry.name)) continue;
    struct stat st;
    // The first call follows links and describes their target; the second describes a dangling
    // link itself. If both fail, the zeroed st reports a non-directory of size 0.
    if (fstatat(dirfd(dir), found->d_name, &st, 0) != 0 &&
        fstatat(dirfd(dir), found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      std::memset(&st, 0, sizeof(st));
    }
    m_entry.isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    m_entry.size = m_entry.isDirectory ? 0 : static_cast<int64_t>(st.st_size);
    return 1;
  }
  return 0;
}

void platformFindFiles::Close() {
  if (m_handle != nullptr) closedir(static_cast<DIR*>(m_handle));
  // Clearing the handle lets Close run again, as the destructor does, without closing the
  // directory twice.
  m_handle = nullptr;
}
