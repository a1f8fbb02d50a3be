// The program file and the stand-ins for the shell folders on POSIX (the
// roots and variables are listed in platform/system_folders.h).
#include "platform/system_folders.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/path_resolve.h"

namespace {

struct FolderSource {
  const char* ownVariable;
  const char* homeSubfolder;  // under KESTROVA_HOME
  const char* xdgVariable;    // null: none
  const char* xdgDefault;     // under the home folder
};

const FolderSource* SourceOf(sysFolderKind kind) {
  static const FolderSource sources[] = {
      {"KESTROVA_LOCAL_APPDATA", "LocalAppData", "XDG_DATA_HOME", ".local/share"},
      {"KESTROVA_PROFILE", "Profile", "XDG_DATA_HOME", ".local/share"},
      {"KESTROVA_APPDATA", "AppData", "XDG_CONFIG_HOME", ".config"},
      {"KESTROVA_DOCUMENTS", "Documents", "XDG_DOCUMENTS_DIR", "Documents"},
      {"KESTROVA_COMMON_APPDATA", "CommonAppData", "XDG_STATE_HOME", ".local/state"},
      {"KESTROVA_CACHE", "Cache", "XDG_CACHE_HOME", ".cache"},
  };
  const int index = static_cast<int>(kind);
  if (index < 0 || index >= static_cast<int>(sizeof sources / sizeof sources[0])) return nullptr;
  return &sources[index];
}

// Without its trailing slashes ("/" stays).
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An absolute path from the variable, or "".
std::string AbsoluteVariable(const char* name) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  // A relative value counts as unset, since it would change meaning with the current folder.
  if (value == nullptr || value[0] != '/') return std::string();
  return value;
}

std::string HomeFolder() {
  std::string home = AbsoluteVariable("HOME");
  if (!home.empty()) return home;
  // Without a usable HOME, the user database is asked for the real user's folder.
  if (const passwd* entry = getpwuid(getuid())) {
    if (entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
  }
  return std::string();
}

// The variable's value whatever it is, or "" when unset or empty.
std::string AnyVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string NativeFolder(sysFolderKind kind) {
  const FolderSource* source = SourceOf(kind);
  if (source == nullptr) return std::string();
  // The program's own variables are meant whatever their form: a relative
  // one is handed on (and reported by the shell), never passed over for the
  // user's real folders.
  std::string path = AnyVariable(source->ownVariable);
  if (!path.empty()) return path;
  path = AnyVariable("KESTROVA_HOME");
  if (!path.empty()) return WithoutTrailingSlashes(path) + "/" + source->homeSubfolder;
  path = AbsoluteVariable(source->xdgVariable);
  if (!path.empty()) return path;
  const std::string home = HomeFolder();
  if (home.empty()) return std::string();
  return home + "/" + source->xdgDefault;
}

// Whether path is a folder; errno ENOTDIR when something else is there.
bool IsFolder(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

// mkdir -p with mode 0700 for what it creates; errno tells why it failed.
bool CreateFolders(const std::string& path) {
  if (IsFolder(path)) return true;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return IsFolder(path);
}

}  // namespace

int32_t SysProgramFileName(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  char native[4096];
  const ssize_t length = readlink("/proc/self/exe", native, sizeof native - 1);
  // readlink adds no terminator and cuts a long path without an error, so a result that fills all
  // 4095 bytes is taken as cut and refused.
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof native - 1)) return 0;
  native[length] = '\0';
  const int32_t written = FromNativePath(native, out, size);
  // A failed conversion comes back as 0 with the others, so callers have one value to test.
  return written > 0 ? written : 0;
}

// Fixed numbers, not read from the machine; a null pointer skips that part.
int32_t SysSystemVersion(int32_t* major, int32_t* minor, int32_t* build) {
  if (major != nullptr) *major = 10;
  if (minor != nullptr) *minor = 0;
  if (build != nullptr) *build = 0;
  return 1;
}

int32_t SysGetFolder(sysFolderKind kind, int32_t create, char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  try {
    const std::string path = WithoutTrailingSlashes(NativeFolder(kind));
    if (path.empty()) return 0;
    // With create 0 the path is returned even when no such folder exists.
    if (create != 0 && !CreateFolders(path)) return 0;
    const int32_t written = FromNativePath(path.c_str(), out, size);
    return written > 0 ? written : 0;
  } catch (const std::bad_alloc&) {
    return 0;  // no memory for the path: no folder, as when it cannot be had
  }
}

const char16_t* SysSavedGamesFolderName() { return u""; }
