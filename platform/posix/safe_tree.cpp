// Files below a folder held open, every path walked with openat and
// O_NOFOLLOW, on POSIX.
#define _FILE_OFFSET_BITS 64
#include "platform/safe_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_faults.h"
#include "platform/path_resolve.h"
#include "platform/text.h"

namespace {

// Folds ASCII letters only; the bytes of other characters stay as they are, so names differing in
// the case of an accented letter remain distinct.
std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// The components of a backslash-separated path as the system's bytes
// (platform/text.h, without loss); false for an empty, "." or ".."
// component, one that does not fit a name or one that names nothing.
bool SplitPath(const char16_t* relative, std::vector<std::string>& parts) {
  if (relative == nullptr || relative[0] == u'\0') return false;
  std::u16string part;
  for (const char16_t* p = relative;; ++p) {
    if (*p == u'\\' || *p == u'\0') {
      // A leading, doubled or trailing backslash ends up here as an empty part. u"Saves\\a.txt"
      // passes and gives "Saves" and "a.txt".
      if (part.empty() || part == u"." || part == u"..") return false;
      std::string name;
      if (!WideToEscapedUtf8(part.c_str(), &name)) return false;  // names nothing
      // A slash inside a component would make openat walk a further folder that was never checked.
      if (name.size() > 255 || name.find('/') != std::string::npos) return false;
      parts.push_back(std::move(name));
      part.clear();
      if (*p == u'\0') return true;
    } else {
      part += *p;
    }
  }
}

void CloseKeepingError(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

// Create sets file and folder together and Clear resets them. An empty temp means the file is
// written directly under its final name. The destructor does not close file, so Abandon or Finish
// must have run before a State goes away.
struct platformSafeTree::State {
  int root = -1;
  // Per folder reached (by its upper-case path from the root): its names
  // by their upper-case form, the first in directory order kept.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> listings;

  int file = -1;     // the file being written
  int folder = -1;   // the folder holding it
  std::string name;  // its name there
  std::string temp;  // the temporary written instead, when replacing

  ~State() {
    if (folder >= 0) close(folder);
    if (root >= 0) close(root);
  }

  // Reads a folder once and answers from that snapshot afterwards; Remember adds the names created
  // since. The root has the key "", a folder below it one such as "/DATA/SAVES".
  std::unordered_map<std::string, std::string>& Listing(int at, const std::string& key) {
    auto found = listings.find(key);
    if (found != listings.end()) return found->second;
    auto& names = listings[key];
    // closedir closes the descriptor it was given, so the listing works on one of its own and at
    // stays open for the caller.
    const int copy = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) {
      if (copy >= 0) close(copy);
      // The empty listing stays cached, so Resolve then uses names as they were given.
      return names;
    }
    while (const dirent* entry = readdir(dir)) {
      names.emplace(Upper(entry->d_name), entry->d_name);
    }
    closedir(dir);
    return names;
  }

  // The spelling under which component exists in the folder at (the name
  // as given when it exists so, or when nothing matches it).
  std::string Resolve(int at, const std::string& key, const std::string& component) {
    struct stat st;
    if (fstatat(at, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return component;
    auto& names = Listing(at, key);
    const auto found = names.find(Upper(component));
    return found != names.end() ? found->second : component;
  }

  void Remember(const std::string& key, const std::string& name) {
    const auto found = listings.find(key);
    if (found != listings.end()) found->second.emplace(Upper(name), name);
  }

  // Opens the folder holding the last of parts (creating missing ones): a
  // descriptor, or -1 with result set.
  int Walk(const std::vector<std::string>& parts, std::string& key, int32_t& result) {
    int at = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const std::string name = Resolve(at, key, parts[i]);
      int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT) {
        if (mkdirat(at, name.c_str(), 0777) == 0) Remember(key, name);
        // Tried even when mkdirat failed: if another process made the folder in between, this open
        // succeeds, otherwise its errno is the one reported.
        next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (next < 0) {
        // With these flags a symbolic link gives ELOOP or ENOTDIR, and a plain file in the
        // folder's place gives ENOTDIR.
        result = (errno == ELOOP || errno == ENOTDIR) ? kTreeLinkInPath : kTreeSystemError;
        if (at != root) CloseKeepingError(at);
        return -1;
      }
      if (at != root) close(at);
      at = next;
      key += "/" + Upper(name);
    }
    // With a single component the loop never runs; a second descriptor lets the caller close the
    // result without losing root.
    if (at == root) at = openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) result = kTreeSystemError;
    return at;
  }

  void Clear() {
    if (file >= 0) close(file);
    if (folder >= 0) close(folder);
    file = -1;
    folder = -1;
    name.clear();
    temp.clear();
  }
};

platformSafeTree::platformSafeTree() : m_state(new State) {}

// Deletes a file that was never finished and closes it before State closes the root.
platformSafeTree::~platformSafeTree() { Abandon(); }

int32_t platformSafeTree::Open(const char16_t* root) {
  // Runs before the new root is tried, so a file in progress is dropped even when Open fails; the
  // old root then stays in use.
  Abandon();
  platformNativePath native;
  if (!ResolveNativePath(root, &native)) {
    errno = ENOENT;
    return 0;
  }
  const int fd = open(native.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // A fresh State also drops the listings, whose keys are relative to the old root.
  m_state.reset(new State);
  m_state->root = fd;
  return 1;
}

int32_t platformSafeTree::Create(const char16_t* relative, int32_t replace, int32_t* fd) {
  State& s = *m_state;
  // One file at a time: a previous one that was not finished is deleted here.
  Abandon();
  if (fd != nullptr) *fd = -1;
  if (s.root < 0) {
    errno = EBADF;
    return kTreeSystemError;
  }
  std::vector<std::string> parts;
  if (!SplitPath(relative, parts)) return kTreeBadName;
  std::string key;
  int32_t result = kTreeOk;
  const int folder = s.Walk(parts, key, result);
  if (folder < 0) return result;

  const std::string name = s.Resolve(folder, key, parts.back());
  struct stat st;
  const bool present = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (present && !S_ISREG(st.st_mode)) result = kTreeNotAFile;
  if (present && S_ISREG(st.st_mode) && replace == 0) result = kTreeExists;
  if (result != kTreeOk) {
    close(folder);
    return result;
  }
  std::string target = name;
  if (present) {
    static std::atomic<uint32_t> serial{0};
    // The temporary lies in the same folder, so the rename stays within one file system. Replacing
    // "save.dat" in process 4321 first gives ".save.dat.4321-0.tmp"; the cut at 200 bytes leaves
    // room for the additions within the 255 a name may have.
    target = "." + name.substr(0, 200) + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
  }
  if (FileFaultsCheck(kFileCallCreate)) {
    close(folder);
    errno = ENOSPC;
    return kTreeSystemError;
  }
  int file;
  do {
    // O_EXCL makes the call fail rather than open something already there, so the descriptor
    // always belongs to a new file.
    file = openat(folder, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (file < 0 && errno == EINTR);
  if (file < 0) {
    const int error = errno;
    // Something appeared there meanwhile: a file, or a link or folder.
    if (error == EEXIST && !present) {
      const bool regular = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
      close(folder);
      errno = error;
      return regular && replace == 0 ? kTreeExists : kTreeNotAFile;
    }
    close(folder);
    errno = error;
    return kTreeSystemError;
  }
  // The lock lasts until the descriptor is closed and is seen only by programs that use flock too.
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    unlinkat(folder, target.c_str(), 0);
    close(file);
    close(folder);
    errno = error;
    return kTreeSystemError;
  }
  // A later path in another case must find this spelling, as the cached listing is not read again.
  if (!present) s.Remember(key, name);
  s.file = file;
  s.folder = folder;
  s.name = name;
  if (present) s.temp = target;
  // The descriptor is lent for writing; Finish or Abandon closes it, not the caller.
  if (fd != nullptr) *fd = file;
  return kTreeOk;
}

int32_t platformSafeTree::Finish() {
  State& s = *m_state;
  if (s.file < 0) {
    errno = EBADF;
    return 0;
  }
  const int file = s.file;
  // Cleared before the close so that Clear cannot close the same number twice.
  s.file = -1;
  // Delayed write errors can surface at close, so the file is then deleted instead of being put in
  // place. After EINTR Linux has already released the descriptor, and the close counts as done.
  if (close(file) != 0 && errno != EINTR) {
    const int error = errno;
    unlinkat(s.folder, (s.temp.empty() ? s.name : s.temp).c_str(), 0);
    s.Clear();
    errno = error;
    return 0;
  }
  // Until this rename the old file keeps its contents under its name; on failure only the
  // temporary is removed.
  if (!s.temp.empty() &&
      (FileFaultsCheck(kFileCallRename) || renameat(s.folder, s.temp.c_str(), s.folder, s.name.c_str()) != 0)) {
    const int error = errno;
    unlinkat(s.folder, s.temp.c_str(), 0);
    s.Clear();
    errno = error;
    return 0;
  }
  s.temp.clear();
  s.Clear();
  return 1;
}

void platformSafeTree::Abandon() {
  if (!m_state) return;
  State& s = *m_state;
  // After a successful Finish both are -1, so a later Abandon deletes nothing.
  if (s.file < 0 && s.folder < 0) return;
  const int saved = errno;
  // Must come before Clear, which closes the folder and empties both names. In a replacement only
  // the temporary goes and the existing file stays.
  if (s.folder >= 0) unlinkat(s.folder, (s.temp.empty() ? s.name : s.temp).c_str(), 0);
  s.Clear();
  errno = saved;
}
