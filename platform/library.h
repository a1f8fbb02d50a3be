#pragma once
// Shared libraries (the plug-in modules): load, look up an export, free.
//
// Win32: LoadLibraryW, GetProcAddress, DisableThreadLibraryCalls,
// FreeLibrary. POSIX: dlopen (RTLD_NOW | RTLD_LOCAL) of the path converted
// and resolved without regard to ASCII case (platform/path_resolve.h),
// dlsym, dlclose. A path that holds a backslash is never searched for on the
// system's library path, on either platform.
//
// A library handle is the system's own (HMODULE, or what dlopen returned):
// one file loaded twice gives the same handle and needs two frees. Nothing
// is reported: callers decide.
#include <cstdint>

using platformLibraryHandle = void*;
using platformLibrarySymbol = void (*)();

// The extension that a module file has on this platform, without its '.':
// "DLL" on Win32, "so" on POSIX.
const char16_t* LibraryDefaultExtension();

// Why a load failed, in the system's words.
struct platformLibraryFailure {
  static constexpr int32_t kReasonChars = 256;
  // 1 when the file was not there (POSIX ENOENT or ENOTDIR; Win32
  // ERROR_MOD_NOT_FOUND, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND, which
  // also names a module the library needs) or path was null or empty.
  int32_t bMissing = 0;
  // The system's reason: POSIX the text of errno when the loader left one
  // (too many open files, not enough memory), else the loader's message
  // (dlerror) without the file name it begins with; Win32 the text of
  // GetLastError. "" when path was null or empty.
  char16_t szReason[kReasonChars] = {};
};

// Loads the library at path (the system's form of paths, backslashes):
// its handle, or null when path is null or empty or the library cannot be
// loaded; then, when failure is not null, it receives why. No dialog box is
// shown for a missing or broken library.
platformLibraryHandle LibraryLoad(const char16_t* path, platformLibraryFailure* failure = nullptr);
// The exported function name of library, or null when there is none (or
// either argument is null).
platformLibrarySymbol LibrarySymbol(platformLibraryHandle library, const char* name);
// Win32: switches off the library's thread attach and detach notifications
// (DLL_THREAD_ATTACH/DETACH). POSIX has no such notifications: nothing.
void LibraryDisableThreadCalls(platformLibraryHandle library);
// Gives back one load of library: 1, or 0 when the system refuses (or
// library is null).
int32_t LibraryFree(platformLibraryHandle library);
