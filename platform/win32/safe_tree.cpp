// Files below a folder on Win32: every folder on the way opened without
// following a reparse point and held, without delete sharing, until the file
// is finished.
#include "platform/safe_tree.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/file_faults.h"

namespace {

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Opens the folder at path as it is (a reparse point is not followed): the
// handle, INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenFolderAsItIs(const std::wstring& path) {
  // Backup semantics are required to open a folder at all. With the reparse flag the handle is the
  // link itself, so IsPlainFolder sees its reparse attribute.
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Asks the handle, not the path, so the answer is about the very folder that was opened.
bool IsPlainFolder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// One root, and at most one file in progress. An empty temp means that the file is written
// directly at path; otherwise temp holds the new content until Finish moves it over path.
struct platformSafeTree::State {
  std::wstring root;
  HANDLE rootHandle = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> held;  // the folders of the file being written
  int file = -1;             // its run-time descriptor
  std::wstring path;         // its path
  std::wstring temp;         // the temporary written instead, when replacing

  ~State() {
    Release();
    if (rootHandle != INVALID_HANDLE_VALUE) CloseHandle(rootHandle);
  }

  // Ends the file in progress but keeps the root, and deletes nothing: Finish and Abandon do that
  // first. The last error survives, so a failing caller can release and still report its cause.
  void Release() {
    const DWORD saved = GetLastError();
    if (file >= 0) _close(file);
    file = -1;
    for (HANDLE h : held) CloseHandle(h);
    held.clear();
    path.clear();
    temp.clear();
    SetLastError(saved);
  }
};

platformSafeTree::platformSafeTree() : m_state(new State) {}

// A file never finished is deleted, not left half written.
platformSafeTree::~platformSafeTree() { Abandon(); }

// Sets the folder that Create works below. A file in progress is abandoned even when the call
// fails, but the previous root is replaced only on success.
int32_t platformSafeTree::Open(const char16_t* root) {
  Abandon();
  if (root == nullptr || root[0] == u'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  wchar_t full[MAX_PATH];
  // Made absolute, so a later change of the current directory does not move the tree.
  const DWORD length = GetFullPathNameW(Wide(root), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    if (length >= MAX_PATH) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  // The root itself may be reached through a link: the caller chose it.
  const HANDLE handle = CreateFileW(full, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // Destroying the old state closes the previous root's handle.
  m_state.reset(new State);
  // Trailing backslashes go because Create puts one before each part: "C:\" is kept as "C:".
  m_state->root = full;
  while (!m_state->root.empty() && m_state->root.back() == L'\\') m_state->root.pop_back();
  m_state->rootHandle = handle;
  return 1;
}

// Walks from the root to the file's folder, making missing folders, then creates the file or a
// temporary beside it. The descriptor in fd is for writing only: it stays owned by this object,
// and Finish or Abandon closes it. On failure nothing is left in progress, though folders already
// made remain.
int32_t platformSafeTree::Create(const char16_t* relative, int32_t replace, int32_t* fd) {
  State& s = *m_state;
  Abandon();
  if (fd != nullptr) *fd = -1;
  if (s.rootHandle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return kTreeSystemError;
  }
  if (relative == nullptr || relative[0] == u'\0') return kTreeBadName;
  std::vector<std::wstring> parts;
  std::wstring part;
  for (const char16_t* p = relative;; ++p) {
    if (*p == u'\\' || *p == u'\0') {
      // An empty part comes from a leading, doubled or trailing backslash: "a\b.txt" gives two
      // parts, "a\\b.txt" and "a\" are refused.
      if (part.empty() || part == L"." || part == L".." || part.size() > 255) return kTreeBadName;
      parts.push_back(part);
      part.clear();
      if (*p == u'\0') break;
    } else {
      part += static_cast<wchar_t>(*p);
    }
  }
  std::wstring path = s.root;
  // Stops before the last part, which is the file.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    path += L"\\" + parts[i];
    HANDLE folder = OpenFolderAsItIs(path);
    if (folder == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) {
      // The result is not needed: opening again decides, and also succeeds when another process
      // made the folder first.
      CreateDirectoryW(path.c_str(), nullptr);
      folder = OpenFolderAsItIs(path);
    }
    if (folder == INVALID_HANDLE_VALUE) {
      s.Release();
      return kTreeSystemError;
    }
    // Held before it is checked, so that Release closes it on the failure path too.
    s.held.push_back(folder);
    if (!IsPlainFolder(folder)) {
      s.Release();
      return kTreeLinkInPath;
    }
  }
  path += L"\\" + parts.back();
  // The attributes are those of a link itself, not of its target.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool present = attributes != INVALID_FILE_ATTRIBUTES;
  if (present && (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    s.Release();
    return kTreeNotAFile;
  }
  if (present && replace == 0) {
    s.Release();
    return kTreeExists;
  }
  std::wstring target = path;
  if (present) {
    static std::atomic<unsigned long> serial{0};
    const std::size_t slash = path.find_last_of(L'\\');
    // In the same folder, so that the final move is a rename within one volume. For "log.txt" in
    // process 1234 the first is "~log.txt.1234-0.tmp". Cutting the name to 200 characters keeps
    // the whole at 227 or less, within the limit of 255; the serial separates files of the same
    // name.
    target = path.substr(0, slash + 1) + L"~" + parts.back().substr(0, 200) + L"." +
             std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial++) + L".tmp";
  }
  if (FileFaultsCheck(kFileCallCreate)) {
    s.Release();
    FileFaultsSetDiskFull();
    return kTreeSystemError;
  }
  // CREATE_NEW fails on whatever has taken the name since the check above, instead of opening it.
  const HANDLE file =
      CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    int32_t result = kTreeSystemError;
    // Only when target is the path itself; a clash on a temporary's name says nothing about the
    // file asked for and stays a system error.
    if (error == ERROR_FILE_EXISTS && !present) {
      // Something appeared there meanwhile.
      const DWORD now = GetFileAttributesW(path.c_str());
      const bool regular = now != INVALID_FILE_ATTRIBUTES &&
                           (now & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
      result = regular && replace == 0 ? kTreeExists : kTreeNotAFile;
    }
    s.Release();
    SetLastError(error);
    return result;
  }
  // On success the descriptor takes the handle over and _close closes both. On failure the handle
  // is still ours to close.
  const int crt = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (crt < 0) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    DeleteFileW(target.c_str());
    s.Release();
    // The run-time can fail without setting a system error, so 0 is replaced by one that tells the
    // caller something.
    SetLastError(error == 0 ? ERROR_TOO_MANY_OPEN_FILES : error);
    return kTreeSystemError;
  }
  s.file = crt;
  s.path = path;
  if (present) s.temp = target;
  if (fd != nullptr) *fd = crt;
  return kTreeOk;
}

// Closes the file and, when replacing, moves the temporary over the old one, which stays untouched
// until that move. On failure the new content is deleted.
int32_t platformSafeTree::Finish() {
  State& s = *m_state;
  if (s.file < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const int file = s.file;
  // Cleared before the close, so that Release does not close the descriptor a second time.
  s.file = -1;
  const std::wstring written = s.temp.empty() ? s.path : s.temp;
  if (_close(file) != 0) {
    const DWORD error = GetLastError();
    DeleteFileW(written.c_str());
    s.Release();
    SetLastError(error);
    return 0;
  }
  // Only after the close: the file was opened without sharing and could not be renamed while open.
  if (!s.temp.empty() &&
      (FileFaultsCheck(kFileCallRename) || !MoveFileExW(s.temp.c_str(), s.path.c_str(), MOVEFILE_REPLACE_EXISTING))) {
    const DWORD error = GetLastError();
    DeleteFileW(s.temp.c_str());
    s.Release();
    SetLastError(error);
    return 0;
  }
  s.Release();
  return 1;
}

void platformSafeTree::Abandon() {
  if (!m_state) return;
  State& s = *m_state;
  // Nothing in progress, as after Finish, whose file must not be deleted here.
  if (s.file < 0 && s.held.empty() && s.path.empty()) return;
  const DWORD saved = GetLastError();
  const std::wstring written = s.temp.empty() ? s.path : s.temp;
  // Closed first, since an open file without delete sharing cannot be deleted.
  if (s.file >= 0) _close(s.file);
  s.file = -1;
  if (!written.empty()) DeleteFileW(written.c_str());
  s.Release();
  SetLastError(saved);
}
