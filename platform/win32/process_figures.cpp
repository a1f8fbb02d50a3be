#include "platform/process_figures.h"

#include <windows.h>
// After windows.h:
#include <malloc.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace {

// One entry of the system's handle table (SystemHandleInformation).
struct HandleEntry {
  USHORT processId;
  USHORT creatorBackTraceIndex;
  UCHAR objectType;
  UCHAR attributes;
  USHORT value;
  PVOID object;
  ULONG grantedAccess;
};
// The array is declared with one entry, but count entries follow one another in the buffer.
struct HandleTable {
  ULONG count;
  HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The process's entries in the system's handle table; -1 when it cannot be
// read.
int32_t HandlesInSystemTable() {
  // Looked up in the module already loaded; this takes no reference, so there is nothing to free.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto query = ntdll != nullptr ? reinterpret_cast<QuerySystemInformation>(
                                            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                                      : nullptr;
  if (query == nullptr) return -1;
  ULONG size = 1 << 16;
  // The table's size is not known beforehand and can change between calls, so the buffer doubles
  // from 64 KiB to 8 MiB over the eight attempts.
  for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
    void* buffer = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (buffer == nullptr) return -1;
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer, size, &needed);
    int32_t count = -1;
    if (status == 0) {
      const auto* table = static_cast<const HandleTable*>(buffer);
      const auto self = static_cast<USHORT>(GetCurrentProcessId());
      count = 0;
      for (ULONG i = 0; i < table->count; ++i) {
        if (table->entries[i].processId == self) ++count;
      }
    }
    VirtualFree(buffer, 0, MEM_RELEASE);
    // Only a buffer that was too small is worth another attempt. Any other failure leaves here
    // with count still -1.
    if (status != kInfoLengthMismatch) return count;
  }
  return -1;
}

// GetProcessHandleCount; where it answers 0 (Wine does: a process always
// holds handles), the process's entries of the system's handle table.
int32_t HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return static_cast<int32_t>(count);
  return HandlesInSystemTable();
}

int32_t ThreadCount() {
  // A thread snapshot covers the whole system whatever process id is passed, hence the comparison
  // with the owner below.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  int32_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    // The size must be right before every call, and a call may change it.
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

uint64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

int32_t TlsSlotsInUse() {
  // The index of a newly allocated slot serves as the figure: when TlsAlloc gives 12, the answer
  // is 12. The slot is freed at once so that the reading uses none up.
  const DWORD probe = TlsAlloc();
  if (probe == TLS_OUT_OF_INDEXES) return -1;
  TlsFree(probe);
  return static_cast<int32_t>(probe);
}

// The used blocks of the C run-time's heap; -1 when the walk fails.
int64_t CrtHeapBytes() {
  _HEAPINFO entry{};
  entry._pentry = nullptr;
  int64_t used = 0;
  int status = _HEAPOK;
  while ((status = _heapwalk(&entry)) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += static_cast<int64_t>(entry._size);
  }
  return status == _HEAPEND || status == _HEAPEMPTY ? used : -1;
}

}  // namespace

platformProcessFigures ProcessFiguresRead() {
  platformProcessFigures figures{};
  figures.handles = HandleCount();  // before the snapshot opens one more
  figures.threads = ThreadCount();
  figures.residentBytes = ResidentBytes();
  figures.tlsSlots = TlsSlotsInUse();
  figures.crtHeapBytes = CrtHeapBytes();
  return figures;
}
