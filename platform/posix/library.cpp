// Shared libraries on POSIX: the dynamic loader.
#include "platform/library.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/path_resolve.h"

const char16_t* LibraryDefaultExtension() { return u"so"; }

platformLibraryHandle LibraryLoad(const char16_t* path) {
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
  return dlopen(native.text, RTLD_NOW | RTLD_LOCAL);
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
