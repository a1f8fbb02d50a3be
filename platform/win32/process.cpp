#include "platform/process.h"

#include <windows.h>

#include <string>
#include <vector>

struct platformProcess {
  HANDLE process = nullptr;
  DWORD id = 0;
  HANDLE errorPipe = nullptr;  // read end of the child's standard error, or null
};

namespace {

const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

// One argument quoted as CommandLineToArgvW and the C run-time split it.
void AppendArgument(std::wstring& line, const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so one backslash and a quote become three and a quote. Elsewhere they are copied
    // unchanged.
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Doubled because the closing quote follows: "C:\my dir\" ends in two backslashes, which read
  // back as one and leave the quote to close the argument.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring NameOf(const std::wstring& assignment) {
  const size_t eq = assignment.find(L'=', 1);  // "=C:=..." entries start with '='
  return eq == std::wstring::npos ? assignment : assignment.substr(0, eq);
}

// Names differing only in case are the same variable on Windows, so a change to "Path" replaces
// "PATH".
bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// This process's variables with the changes applied in order. An added entry joins the list, so a
// later change of the same name replaces it.
std::wstring EnvironmentBlock(const std::vector<std::u16string>& changes) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of terminated strings ended by an empty one.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  for (const std::u16string& change : changes) {
    const std::wstring assignment(W(change.c_str()));
    const std::wstring name = NameOf(assignment);
    bool replaced = false;
    for (std::wstring& entry : entries) {
      if (SameName(NameOf(entry), name)) {
        entry = assignment;
        replaced = true;
      }
    }
    if (!replaced) entries.push_back(assignment);
  }
  std::wstring out;
  for (const std::wstring& entry : entries) {
    out += entry;
    out += L'\0';
  }
  // The extra terminator ends the whole block.
  out += L'\0';
  return out;
}

// Filter, message and tally in one record, because EnumWindows hands its callback a single value.
// It lives on Post's stack, which is enough: the enumeration is over before Post returns.
struct PostRequest {
  DWORD processId;
  const wchar_t* className;  // null: every top-level window
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool visibleOnly;
  int32_t posted;
};

// TRUE on every path, since FALSE would stop the enumeration before the remaining windows were
// seen.
BOOL CALLBACK PostToWindow(HWND window, LPARAM data) {
  PostRequest* request = reinterpret_cast<PostRequest*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != request->processId) return TRUE;
  if (request->visibleOnly && !IsWindowVisible(window)) return TRUE;
  if (request->className) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (lstrcmpiW(name, request->className) != 0) return TRUE;
  }
  if (PostMessageW(window, request->message, request->wParam, request->lParam)) ++request->posted;
  return TRUE;
}

int32_t Post(platformProcess* process, const wchar_t* className, bool visibleOnly, UINT message,
             WPARAM wParam, LPARAM lParam) {
  if (!process) return 0;
  PostRequest request{process->id, className, message, wParam, lParam, visibleOnly, 0};
  EnumWindows(PostToWindow, reinterpret_cast<LPARAM>(&request));
  return request.posted;
}

// errorPipe: the child's standard error goes into a new pipe, whose read
// end the handle keeps; its other standard handles are this process's.
platformProcess* Start(const char16_t* program, const std::vector<std::u16string>& arguments,
                       const char16_t* folder, const std::vector<std::u16string>& environment,
                       bool errorPipe) {
  std::wstring line;
  AppendArgument(line, W(program));
  for (const std::u16string& a : arguments) {
    line += L' ';
    AppendArgument(line, W(a.c_str()));
  }
  std::wstring env = EnvironmentBlock(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (errorPipe) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return nullptr;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = writeEnd;
  }
  PROCESS_INFORMATION info{};
  const wchar_t* directory = (folder && folder[0]) ? W(folder) : nullptr;
  const BOOL started = CreateProcessW(W(program), line.data(), nullptr, nullptr, errorPipe ? TRUE : FALSE,
                                      CREATE_UNICODE_ENVIRONMENT, env.data(), directory, &startup, &info);
  if (writeEnd) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd) CloseHandle(readEnd);
    return nullptr;
  }
  CloseHandle(info.hThread);
  platformProcess* process = new platformProcess;
  process->process = info.hProcess;
  process->id = info.dwProcessId;
  process->errorPipe = readEnd;
  return process;
}

}  // namespace

platformProcess* ProcStart(const char16_t* program, const std::vector<std::u16string>& arguments,
                           const char16_t* folder, const std::vector<std::u16string>& environment) {
  return Start(program, arguments, folder, environment, false);
}

platformProcess* ProcStartWithErrorPipe(const char16_t* program, const std::vector<std::u16string>& arguments,
                                        const char16_t* folder, const std::vector<std::u16string>& environment) {
  return Start(program, arguments, folder, environment, true);
}

int32_t ProcReadError(platformProcess* process, void* buffer, int32_t n) {
  if (!process || !process->errorPipe || n <= 0) return 0;
  DWORD got = 0;
  if (ReadFile(process->errorPipe, buffer, static_cast<DWORD>(n), &got, nullptr)) return static_cast<int32_t>(got);
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

void ProcCloseError(platformProcess* process) {
  if (!process || !process->errorPipe) return;
  CloseHandle(process->errorPipe);
  process->errorPipe = nullptr;
}

// 0 for a timeout and for a failed wait alike, with exitCode left as it was.
int32_t ProcWait(platformProcess* process, uint32_t timeoutMs, int32_t* exitCode) {
  if (!process) return 0;
  if (WaitForSingleObject(process->process, timeoutMs) != WAIT_OBJECT_0) return 0;
  DWORD code = 0;
  GetExitCodeProcess(process->process, &code);
  if (exitCode) *exitCode = static_cast<int32_t>(code);
  return 1;
}

// 1 means that a visible window was sent the request, not that the process will end; follow it
// with ProcWait.
int32_t ProcRequestClose(platformProcess* process) {
  return Post(process, nullptr, true, WM_CLOSE, 0, 0) > 0 ? 1 : 0;
}

int32_t ProcSendSignal(platformProcess*, int32_t) { return 0; }

int32_t ProcCanPostWindowMessages() { return 1; }

int32_t ProcPostWindowMessage(platformProcess* process, const char16_t* className,
                              uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return Post(process, W(className), false, message, wParam, lParam);
}

void ProcClose(platformProcess* process) {
  if (!process) return;
  if (WaitForSingleObject(process->process, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process->process, 1);
    WaitForSingleObject(process->process, INFINITE);
  }
  ProcCloseError(process);
  CloseHandle(process->process);
  delete process;
}

int32_t ProcBecomeOrdinaryUser() { return 0; }
