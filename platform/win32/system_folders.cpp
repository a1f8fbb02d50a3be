// The program file, the real Windows version and the shell folders on Win32.
#include "platform/system_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace {

int CsidlOf(sysFolderKind kind) {
  switch (kind) {
    case sysFolderLocalAppData: return CSIDL_LOCAL_APPDATA;
    case sysFolderProfile: return CSIDL_PROFILE;
    case sysFolderAppData: return CSIDL_APPDATA;
    case sysFolderDocuments: return CSIDL_PERSONAL;
    case sysFolderCommonAppData: return CSIDL_COMMON_APPDATA;
    // A Windows program keeps its caches in its local application data.
    case sysFolderCache: return CSIDL_LOCAL_APPDATA;
  }
  return -1;
}

// RTL_OSVERSIONINFOW is OSVERSIONINFOW; RtlGetVersion always succeeds.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// Lets a caller of SysSystemVersion pass null for the parts it does not want.
void Store(int32_t* to, int32_t value) {
  if (to != nullptr) *to = value;
}

}  // namespace

// Gives the length without the terminator, or 0 with an empty string in out; a cut path is never
// handed back.
int32_t SysProgramFileName(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  // A successful call need not reset the last error, so an old ERROR_INSUFFICIENT_BUFFER would
  // make a good name look cut.
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(out), static_cast<DWORD>(size));
  // A cut name fills the buffer (and is not terminated before Windows 6.0).
  if (length == 0 || length >= static_cast<DWORD>(size) || GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    out[0] = u'\0';
    return 0;
  }
  out[length] = u'\0';
  return static_cast<int32_t>(length);
}

// Asks RtlGetVersion first because GetVersionExW may report an older version to a program whose
// manifest does not name the running one; it serves only as the fallback.
int32_t SysSystemVersion(int32_t* major, int32_t* minor, int32_t* build) {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  bool known = false;
  // ntdll is already loaded in a Win32 process, so the handle is only looked up and needs no
  // FreeLibrary.
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    known = rtlGetVersion != nullptr && rtlGetVersion(&info) == 0;
  }
  if (!known) {
    // Starts afresh, as the failed attempt may have changed the structure; the size must be set
    // again or the call is refused.
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    known = GetVersionExW(&info) != FALSE;
#pragma GCC diagnostic pop
  }
  // When both ways fail the caller gets three zeros along with the result 0.
  if (!known) info = {};
  Store(major, static_cast<int32_t>(info.dwMajorVersion));
  Store(minor, static_cast<int32_t>(info.dwMinorVersion));
  Store(build, static_cast<int32_t>(info.dwBuildNumber));
  return known ? 1 : 0;
}

int32_t SysGetFolder(sysFolderKind kind, int32_t create, char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  const int csidl = CsidlOf(kind);
  if (csidl < 0) return 0;
  // SHGetFolderPathW takes no buffer size and expects room for MAX_PATH characters, so it cannot
  // write into out directly.
  wchar_t path[MAX_PATH] = {};
  const HRESULT result =
      SHGetFolderPathW(nullptr, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path);
  // Compared with S_OK exactly: S_FALSE counts as a success code but means that the folder does
  // not exist.
  if (result != S_OK) return 0;
  const int32_t length = static_cast<int32_t>(lstrlenW(path));
  // The terminator needs room too: a path of 20 characters fails with size 20 and fits with 21.
  if (length >= size) return 0;
  // Runs up to and including length, which copies the terminator.
  for (int32_t i = 0; i <= length; ++i) out[i] = static_cast<char16_t>(path[i]);
  return length;
}

const char16_t* SysSavedGamesFolderName() { return u"Saved Games"; }
