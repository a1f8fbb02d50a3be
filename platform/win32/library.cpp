// Shared libraries on Win32: the kernel's loader.
#include "platform/library.h"

#include <windows.h>

#include <string>

#include "platform/system_error.h"

namespace {

const wchar_t* Wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

HMODULE Module(platformLibraryHandle library) { return static_cast<HMODULE>(library); }

}  // namespace

const char16_t* LibraryDefaultExtension() { return u"DLL"; }

platformLibraryHandle LibraryLoad(const char16_t* path, platformLibraryFailure* failure) {
  if (failure != nullptr) *failure = platformLibraryFailure{};
  if (path == nullptr || path[0] == u'\0') {
    if (failure != nullptr) failure->bMissing = 1;
    return nullptr;
  }
  // No error box for a missing or broken library: the caller reports it.
  DWORD previous = 0;
  const BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  SetLastError(0);
  HMODULE module = LoadLibraryW(Wide(path));
  const DWORD code = GetLastError();
  if (quiet) SetThreadErrorMode(previous, nullptr);
  if (module == nullptr && failure != nullptr) {
    failure->bMissing =
        code == ERROR_MOD_NOT_FOUND || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 1 : 0;
    std::u16string reason = code != 0 ? SystemErrorText(static_cast<int32_t>(code)) : std::u16string();
    // Some texts name the file as "%1" ("%1 is not a valid Win32
    // application"): its name there.
    const std::u16string whole(path);
    const std::size_t slash = whole.find_last_of(u"\\/");
    const std::u16string name = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
    for (std::size_t at = reason.find(u"%1"); at != std::u16string::npos; at = reason.find(u"%1", at + name.size())) {
      reason.replace(at, 2, name);
    }
    std::size_t n = 0;
    for (; n < reason.size() && n + 1 < platformLibraryFailure::kReasonChars; ++n) failure->szReason[n] = reason[n];
    failure->szReason[n] = u'\0';
    SetLastError(code);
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
  // 1 only when the kernel gave the reference up; a null library counts as failure.
  return library != nullptr && FreeLibrary(Module(library)) != 0 ? 1 : 0;
}
