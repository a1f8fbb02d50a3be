// Shared libraries on POSIX: the dynamic loader.
#include "platform/library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/path_resolve.h"
#include "platform/system_error.h"
#include "platform/text.h"

// Loads shared libraries through the dynamic loader, looks up their functions and unloads them.
// LibraryLoad resolves the path, forces a bare name to mean the current folder and, when a step
// fails, has Describe fill the caller's optional failure record from an error code or the loader's
// own text.
const char16_t* LibraryDefaultExtension() { return u"so"; }

namespace {

// A nonzero code takes precedence over the loader's text. For file "./a.so", the text "./a.so: bad
// header" is shortened to "bad header". A reason that is too long is cut to leave room for the
// terminating zero.
void Describe(platformLibraryFailure* failure, int32_t code, const char* loaderText, const char* file) {
  if (failure == nullptr) return;
  *failure = platformLibraryFailure{};
  failure->bMissing = code == ENOENT || code == ENOTDIR ? 1 : 0;
  std::u16string reason;
  if (code != 0) {
    reason = SystemErrorText(code);
  } else if (loaderText != nullptr) {
    // "<file>: <what>": the caller names the file itself.
    const std::size_t fileLength = std::strlen(file);
    if (std::strncmp(loaderText, file, fileLength) == 0 && std::strncmp(loaderText + fileLength, ": ", 2) == 0) {
      loaderText += fileLength + 2;
    }
    reason = Utf8ToWide(loaderText);
  }
  std::size_t n = 0;
  for (; n < reason.size() && n + 1 < platformLibraryFailure::kReasonChars; ++n) failure->szReason[n] = reason[n];
  failure->szReason[n] = u'\0';
}

}  // namespace

platformLibraryHandle LibraryLoad(const char16_t* path, platformLibraryFailure* failure) {
  if (failure != nullptr) *failure = platformLibraryFailure{};
  // Cleared so that a nonzero value after a failed resolution comes from that attempt; if it is
  // still 0, ENAMETOOLONG is reported.
  errno = 0;
  platformNativePath native;
  bool missing = false;
  if (ResolveNativePath(path, &native, &missing) == 0) {
    Describe(failure, path == nullptr || path[0] == u'\0' ? ENOENT : (errno != 0 ? errno : ENAMETOOLONG),
             nullptr, "");
    return nullptr;
  }
  // A name without a '/' would make dlopen search the library path; the
  // system's form of a relative name means the current folder.
  if (std::strchr(native.text, '/') == nullptr) {
    platformNativePath relative;
    // The 3 covers "./" and the terminating zero.
    if (std::strlen(native.text) + 3 > sizeof(relative.text)) {
      Describe(failure, ENAMETOOLONG, nullptr, "");
      return nullptr;
    }
    std::strcpy(relative.text, "./");
    std::strcat(relative.text, native.text);
    native = relative;
  }
  errno = 0;
  // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
  // keeps the library's symbols out of the lookups of libraries loaded later.
  void* library = dlopen(native.text, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // The loader may leave errno 0 for a file that is not there.
    const int code = missing && errno == 0 ? ENOENT : errno;
    Describe(failure, code, dlerror(), native.text);
  }
  return library;
}

platformLibrarySymbol LibrarySymbol(platformLibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  void* symbol = dlsym(library, name);
  platformLibrarySymbol function;
  static_assert(sizeof(function) == sizeof(symbol), "function and data pointers differ in size");
  // Copies the bits because C++ does not guarantee a cast between data and function pointers.
  std::memcpy(&function, &symbol, sizeof(function));
  return function;
}

void LibraryDisableThreadCalls(platformLibraryHandle) {}

int32_t LibraryFree(platformLibraryHandle library) {
  return library != nullptr && dlclose(library) == 0 ? 1 : 0;
}
