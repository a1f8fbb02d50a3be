// Directories and whole files on Win32: the run-time library's wide
// directory functions and the kernel's file copy, move and delete.
#include "platform/filesystem.h"

#include <windows.h>
#include <direct.h>
#include <io.h>
#include <wchar.h>

#include <string>

#include "platform/file_faults.h"

namespace {

const wchar_t* Wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

bool Empty(const char16_t* s) { return s == nullptr || s[0] == u'\0'; }

// An empty path gives the same value as a failed lookup, so callers test one result.
// GetFileAttributesW is not called then, so no last error is set for it.
DWORD Attributes(const char16_t* path) {
  return Empty(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(path));
}

void Fill(platformFindEntry& entry, const _wfinddata64_t& data) {
  static_assert(sizeof(entry.name) / sizeof(entry.name[0]) == sizeof(data.name) / sizeof(data.name[0]),
                "name buffers differ");
  // wcsncpy writes no terminator when the name fills all 259 characters, so the next line sets one
  // in the last place.
  wcsncpy(reinterpret_cast<wchar_t*>(entry.name), data.name, 259);
  entry.name[259] = u'\0';
  entry.isDirectory = (data.attrib & _A_SUBDIR) != 0 ? 1 : 0;
  entry.size = entry.isDirectory ? 0 : static_cast<int64_t>(data.size);
}

// The injected failures of platform/file_faults.h for a whole-file copy:
// one create, one write of the source's length. False when one strikes; a
// missing source is left to CopyFileW to refuse.
bool CopyMayGoAhead(const char16_t* from) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(from), GetFileExInfoStandard, &data)) return true;
  // The write check is reached only when the create check passes.
  if (FileFaultsCheck(kFileCallCreate) || FileFaultsCheck(kFileCallWrite)) return false;
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // The allowance is asked for as an int32_t, so larger sizes are capped: a high part of 1 and a
  // low part of 0 make 4294967296, which becomes 2147483647.
  const int32_t wanted = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
  // A partial allowance counts as a failure, because CopyFileW is not asked to copy just part of a
  // file.
  return FileFaultsWriteAllowance(wanted) == wanted;
}

}  // namespace

// On Windows a path such as \folder still depends on the current drive.
int32_t FsLeadingBackslashIsAbsolute() { return 0; }

int32_t FsGetCurrentDir(char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  // The size counts characters including the terminator; a directory that does not fit fails and
  // leaves out empty.
  if (_wgetcwd(reinterpret_cast<wchar_t*>(out), size) == nullptr) {
    out[0] = u'\0';
    return 0;
  }
  return static_cast<int32_t>(wcslen(reinterpret_cast<wchar_t*>(out)));
}

int32_t FsChangeDir(const char16_t* path) {
  // The current directory belongs to the whole process, so this changes how relative paths resolve
  // on every thread.
  return !Empty(path) && _wchdir(Wide(path)) == 0 ? 1 : 0;
}

int32_t FsCreateDir(const char16_t* path) {
  return !Empty(path) && _wmkdir(Wide(path)) == 0 ? 1 : 0;
}

int32_t FsCreatePrivateDir(const char16_t* path) { return FsCreateDir(path); }

// Tries a real file creation, since attributes do not show whether the folder's permissions allow
// one. When it returns 0, the last error holds the reason.
int32_t FsCanCreateIn(const char16_t* path) {
  if (Empty(path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;  // the reason is set
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  static LONG serial = 0;
  std::wstring folder(Wide(path));
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  for (int attempt = 0; attempt < 16; ++attempt) {
    // The process id separates processes and the interlocked serial separates threads and attempts
    // within one.
    const std::wstring probe = folder + L"~kestrova-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(InterlockedIncrement(&serial)) + L".tmp";
    // CREATE_NEW never opens an existing file, and delete-on-close makes CloseHandle remove the
    // probe.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return 1;
    }
    // Only a name already taken is worth another attempt; any other error is final.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  return 0;
}

int32_t FsRemoveDir(const char16_t* path) {
  return !Empty(path) && _wrmdir(Wide(path)) == 0 ? 1 : 0;
}

int32_t FsIsDirectory(const char16_t* path) {
  const DWORD attributes = Attributes(path);
  // A missing path gives 0 here and in FsIsFile, so neither is the negation of the other.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int32_t FsIsFile(const char16_t* path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int32_t FsDeleteFile(const char16_t* path) {
  // The injected failure is consulted last, only for a file that exists.
  if (Empty(path) || !FsIsFile(path) || FileFaultsCheck(kFileCallRemove)) return 0;
  return DeleteFileW(Wide(path)) ? 1 : 0;
}

int32_t FsMoveFile(const char16_t* from, const char16_t* to, int32_t replace) {
  if (Empty(from) || Empty(to) || Attributes(from) == INVALID_FILE_ATTRIBUTES) return 0;
  if (FileFaultsCheck(kFileCallRename)) return 0;
  // Lets a file move to another volume, which the system does as a copy and a delete.
  DWORD flags = MOVEFILE_COPY_ALLOWED;
  if (replace) flags |= MOVEFILE_REPLACE_EXISTING;
  return MoveFileExW(Wide(from), Wide(to), flags) ? 1 : 0;
}

int32_t FsCopyFile(const char16_t* from, const char16_t* to, int32_t replace) {
  if (Empty(from) || Empty(to)) return 0;
  if (!CopyMayGoAhead(from)) return 0;
  // CopyFileW's last argument means "fail if the target exists", hence the inversion.
  return CopyFileW(Wide(from), Wide(to), replace ? FALSE : TRUE) ? 1 : 0;
}

platformFindFiles::platformFindFiles() : m_entry(), m_handle(nullptr), m_pattern() {}

platformFindFiles::~platformFindFiles() { Close(); }

int32_t platformFindFiles::First(const char16_t* pattern) {
  // Ends any earlier search, so one object can be reused without leaking its handle.
  Close();
  if (Empty(pattern)) return 0;
  _wfinddata64_t data;
  const intptr_t handle = _wfindfirst64(Wide(pattern), &data);
  if (handle == -1) return 0;
  m_handle = reinterpret_cast<void*>(handle);
  Fill(m_entry, data);
  return 1;
}

int32_t platformFindFiles::Next() {
  if (m_handle == nullptr) return 0;
  _wfinddata64_t data;
  // At the end m_entry keeps the last match, and the handle stays open until Close, another First
  // or the destructor.
  if (_wfindnext64(reinterpret_cast<intptr_t>(m_handle), &data) != 0) return 0;
  Fill(m_entry, data);
  return 1;
}

// Clearing the handle makes repeated calls harmless and makes Next return 0 afterwards.
void platformFindFiles::Close() {
  if (m_handle != nullptr) _findclose(reinterpret_cast<intptr_t>(m_handle));
  m_handle = nullptr;
}
