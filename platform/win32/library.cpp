// Shared libraries on Win32: the kernel's loader.
#include "platform/library.h"

#include <windows.h>

namespace {

const wchar_t* Wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

HMODULE Module(platformLibraryHandle library) { return static_cast<HMODULE>(library); }

}  // namespace

const char16_t* LibraryDefaultExtension() { return u"DLL"; }

platformLibraryHandle LibraryLoad(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') return nullptr;
  // No error box for a missing or broken library: the caller reports it.
  DWORD previous = 0;
  const BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  HMODULE module = LoadLibraryW(Wide(path));
  if (quiet) {
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous, nullptr);
    SetLastError(error);
  }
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
  return library != nullptr && FreeLibrary(Module(library)) != 0 ? 1 : 0;
}

void LibraryLastError(char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  out[0] = u'\0';
  const DWORD code = GetLastError();
  if (code == 0) return;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                reinterpret_cast<wchar_t*>(out), static_cast<DWORD>(size), nullptr);
  while (length > 0 && (out[length - 1] == u'\r' || out[length - 1] == u'\n' || out[length - 1] == u' ')) {
    out[--length] = u'\0';
  }
  if (length == 0) out[0] = u'\0';
}
