// Shared libraries on POSIX: the dynamic loader.
#include "platform/library.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/path_resolve.h"
#include "platform/text.h"

namespace {

// The loader's last message on this thread, kept for LibraryLastError
// (dlerror hands it out once).
thread_local char t_lastError[512];

void KeepError() {
  const char* text = dlerror();
  if (text == nullptr) text = "";
  std::strncpy(t_lastError, text, sizeof(t_lastError) - 1);
  t_lastError[sizeof(t_lastError) - 1] = '\0';
}

}  // namespace

const char16_t* LibraryDefaultExtension() { return u"so"; }

platformLibraryHandle LibraryLoad(const char16_t* path) {
  t_lastError[0] = '\0';
  platformNativePath native;
  if (ResolveNativePath(path, &native) == 0) return nullptr;
  // A name without a '/' would make dlopen search the library path; the
  // system's form of a relative name means the current folder.
  if (std::strchr(native.text, '/') == nullptr) {
    platformNativePath relative;
    if (std::strlen(native.text) + 3 > sizeof(relative.text)) return nullptr;
    std::strcpy(relative.text, "./");
    std::strcat(relative.text, native.text);
    native = relative;
  }
  void* library = dlopen(native.text, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) KeepError();
  return library;
}

platformLibrarySymbol LibrarySymbol(platformLibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  void* symbol = dlsym(library, name);
  platformLibrarySymbol function;
  static_assert(sizeof(function) == sizeof(symbol), "function and data pointers differ in size");
  std::memcpy(&function, &symbol, sizeof(function));
  return function;
}

void LibraryDisableThreadCalls(platformLibraryHandle) {}

int32_t LibraryFree(platformLibraryHandle library) {
  return library != nullptr && dlclose(library) == 0 ? 1 : 0;
}

void LibraryLastError(char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  const std::u16string text = Utf8ToWide(t_lastError);
  const size_t count = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
  std::memcpy(out, text.data(), count * sizeof(char16_t));
  out[count] = u'\0';
}
