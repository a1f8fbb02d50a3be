// Shared libraries on Win32: the kernel's loader.
#include "platform/library.h"

#include <windows.h>

namespace {

const wchar_t* Wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

HMODULE Module(platformLibraryHandle library) { return static_cast<HMODULE>(library); }

}  // namespace

const char16_t* LibraryDefaultExtension() { return u"DLL"; }

// Null for an empty path as for a failed load. Each handle returned is one reference, given back
// with LibraryFree.
platformLibraryHandle LibraryLoad(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') return nullptr;
  // No error box for a missing or broken library: the caller reports it.
  DWORD previous = 0;
  // The mode is the calling thread's own, so loads on other threads keep theirs. It replaces the
  // old flags, which come back in previous.
  const BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  HMODULE module = LoadLibraryW(Wide(path));
  // Restored only when the change took effect: otherwise previous was never filled in, and 0 would
  // wipe the thread's mode.
  if (quiet) SetThreadErrorMode(previous, nullptr);
  return module;
}

platformLibrarySymbol LibrarySymbol(platformLibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<platformLibrarySymbol>(GetProcAddress(Module(library), name));
}

void LibraryDisableThreadCalls(platformLibraryHandle library) {
  if (library != nullptr) DisableThreadLibraryCalls(Module(library));
}

int32_t LibraryFree(platformLibraryHandle library) {
  // 1 only when the kernel gave the reference up; a null library counts as failure.
  return library != nullptr && FreeLibrary(Module(library)) != 0 ? 1 : 0;
}
