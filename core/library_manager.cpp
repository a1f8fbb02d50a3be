// The library manager: loaded modules as records in a CursorList under one
// re-entrant lock, and the delayed unload run outside the interface
// manager's lock.
#include "core/library_manager.h"

#include <new>

#include "core/interface_manager.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"
#include "platform/atomic.h"
#include "platform/library.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

dllLibraryManagerClass s_LibraryManager;

// The modules noted by OnModuleReleased on one thread and not yet looked
// at. A release notes one module and the thread's next exit from the
// interface manager takes it, so a few slots are plenty; when they are full
// the thread falls back to looking at every delayed record.
constexpr int32_t kNotedModules = 16;
struct NotedModules {
  kvModuleHandle modules[kNotedModules];
  int32_t count;
  int32_t overflow;
  int32_t running;
};
thread_local NotedModules t_Noted;

dllLibraryRecord* RecordOf(const CursorListNode* node) {
  return node != nullptr ? static_cast<dllLibraryRecord*>(node->pItem) : nullptr;
}

platformLibraryHandle LibraryOf(kvModuleHandle module) { return module; }

kvModuleHandle ModuleOf(platformLibraryHandle library) { return static_cast<kvModuleHandle>(library); }

void FreeRecord(dllLibraryRecord* record) {
  if (record == nullptr) return;
  FreeString(&record->pszFileName);
  delete record;
}

// Searches list from its cursor to the tail, then from the head up to the
// start, for the first record that matches: the cursor stays on it. None:
// no cursor. An empty list leaves the cursor alone.
template <class Match>
dllLibraryRecord* FindFromCursor(CursorList& list, Match matches) {
  if (list.m_nCount < 1) return nullptr;
  if (list.m_pCursor == nullptr) {
    list.m_pCursor = list.m_pHead;
    list.m_nIndex = 0;
  }
  const int32_t start = list.m_nIndex;
  for (; list.m_pCursor != nullptr; list.m_pCursor = list.m_pCursor->pNext, ++list.m_nIndex) {
    dllLibraryRecord* record = RecordOf(list.m_pCursor);
    if (record != nullptr && matches(*record)) return record;
  }
  list.m_pCursor = list.m_pHead;
  list.m_nIndex = 0;
  for (; list.m_pCursor != nullptr && list.m_nIndex < start;
       list.m_pCursor = list.m_pCursor->pNext, ++list.m_nIndex) {
    dllLibraryRecord* record = RecordOf(list.m_pCursor);
    if (record != nullptr && matches(*record)) return record;
  }
  list.m_pCursor = nullptr;
  list.m_nIndex = -1;
  return nullptr;
}

}  // namespace

dllLibraryManagerClass::dllLibraryManagerClass() : m_szLibraryDirectory{u'.', u'\\'}, m_szFullPath{} {}

// Static destruction: the list drops its remaining nodes, then the lock is
// destroyed. Libraries still loaded stay with the process.
dllLibraryManagerClass::~dllLibraryManagerClass() = default;

void dllLibraryManagerClass::Reset() {
  platformLockGuard hold(m_Lock);
  SetEmpty(m_szFullPath);
  CopyString(m_szLibraryDirectory, u".\\", kPathChars);
  for (CursorListNode* node = m_Libraries.m_pHead; node != nullptr; node = node->pNext) {
    FreeRecord(RecordOf(node));
    node->pItem = nullptr;
  }
  m_Libraries.Clear();
}

void dllLibraryManagerClass::SetLibraryDirectory(const char16_t* path) {
  platformLockGuard hold(m_Lock);
  CopyString(m_szLibraryDirectory, IsEmpty(path) ? u".\\" : path, kPathChars);
}

const char16_t* dllLibraryManagerClass::GetLibraryDirectory() { return m_szLibraryDirectory; }

dllLibraryRecord* dllLibraryManagerClass::FindByName(const char16_t* fileName) {
  if (IsEmpty(fileName)) return nullptr;
  return FindFromCursor(m_Libraries, [fileName](const dllLibraryRecord& record) {
    return EqualStrings(record.pszFileName, fileName, 1) != 0;
  });
}

dllLibraryRecord* dllLibraryManagerClass::FindDelayedByHandle(kvModuleHandle module) {
  if (module == nullptr) return nullptr;
  return FindFromCursor(m_Libraries, [module](const dllLibraryRecord& record) {
    return record.hModule == module && record.bDelayed != 0;
  });
}

int32_t dllLibraryManagerClass::FindRecord(const dllLibraryRecord* record) {
  return FindFromCursor(m_Libraries, [record](const dllLibraryRecord& each) { return &each == record; }) != nullptr
             ? 1
             : 0;
}

int32_t dllLibraryManagerClass::CanUnload(kvModuleHandle module) {
  return ClaimModuleForUnload(g_pInterfaceManager, module, &OnModuleReleased) != 0 ? 1 : 0;
}

int32_t dllLibraryManagerClass::LoadModule(const char16_t* fileName) {
  platformLockGuard hold(m_Lock);
  m_LastFailure = platformLibraryFailure{};
  m_LastFailure.bMissing = 1;
  if (dllLibraryRecord* loaded = FindByName(fileName)) {
    if (loaded->bFreeing != 0) {
      dbgPrintError(u"...DLL library %s is being freed: unable to load it again!", fileName);
      return 0;
    }
    if (loaded->bDelayed != 0) {
      // Its unload waits for an interface to come back: the module stays
      // loaded for this new user, with its interfaces handed out again.
      // Refused where the registry cannot take its marks back.
      if (loaded->bBusy != 0 || WithdrawModuleClaimOf(g_pInterfaceManager, loaded->hModule) == 0) {
        dbgPrintError(u"...DLL library %s is being freed: unable to load it again!", fileName);
        return 0;
      }
      loaded->bDelayed = 0;
    }
    AtomicIncrement(&loaded->nUseCount);
    return 1;
  }

  JoinPath(fileName, m_szLibraryDirectory, m_szFullPath, kPathChars);
  if (FindExtension(fileName) == nullptr) AppendExtension(m_szFullPath, kPathChars, LibraryDefaultExtension());
  // A record needs a name: an empty one would name the folder itself.
  platformLibraryHandle library = IsEmpty(fileName) ? nullptr : LibraryLoad(m_szFullPath, &m_LastFailure);
  if (library == nullptr) {
    // A file that is there but cannot be loaded (no memory, no descriptor
    // left, a broken file) is told with the system's reason.
    if (m_LastFailure.bMissing != 0 || m_LastFailure.szReason[0] == u'\0') {
      dbgPrintError(u"...unable to load DLL library %s!", m_szFullPath);
    } else {
      dbgPrintError(u"...unable to load DLL library %s! (%s)", m_szFullPath, m_LastFailure.szReason);
    }
    return 0;
  }
  LibraryDisableThreadCalls(library);

  auto* record = new (std::nothrow) dllLibraryRecord{nullptr, nullptr, 0, 0, 0, 0};
  if (record != nullptr) record->pszFileName = DupString(fileName);
  if (record == nullptr || record->pszFileName == nullptr) {
    dbgPrintError(u"...unable to allocate memory for DLL library %s!", fileName);
    FreeRecord(record);
    LibraryFree(library);
    dbgPrintError(u"...unable to load DLL library %s!", m_szFullPath);
    return 0;
  }
  if (m_Libraries.Append(record) == 0) {
    dbgPrintError(u"...unable to append DLL library %s to the list!", fileName);
    FreeRecord(record);
    LibraryFree(library);
    dbgPrintError(u"...unable to load DLL library %s!", m_szFullPath);
    return 0;
  }

  record->hModule = ModuleOf(library);
  if (auto init = reinterpret_cast<dllInitFunction>(LibrarySymbol(library, kDllInitName))) {
    record->bBusy = 1;
    const int32_t started = init(record->hModule, g_pInterfaceManager);
    record->bBusy = 0;
    if (started == 0 && ModuleHoldsEntriesIn(g_pInterfaceManager, record->hModule) == 0) {
      dbgPrintError(u"...DLL library %s did not start!", fileName);
      if (FindRecord(record) != 0) m_Libraries.RemoveCurrent();
      FreeRecord(record);
      LibraryFree(library);
      dbgPrintError(u"...unable to load DLL library %s!", m_szFullPath);
      return 0;
    }
  }
  AtomicIncrement(&record->nUseCount);
  return 1;
}

void dllLibraryManagerClass::FreeModule(dllLibraryRecord* record) {
  record->bBusy = 1;
  record->bFreeing = 1;
  const platformLibraryHandle library = LibraryOf(record->hModule);
  if (auto exit = reinterpret_cast<dllExitFunction>(LibrarySymbol(library, kDllExitName))) exit();
  LibraryFree(library);
  record->hModule = nullptr;
  if (FindRecord(record) != 0) m_Libraries.RemoveCurrent();
  FreeRecord(record);
}

int32_t dllLibraryManagerClass::UnloadModule(const char16_t* fileName) {
  platformLockGuard hold(m_Lock);
  dllLibraryRecord* record = FindByName(fileName);
  if (record == nullptr || record->bBusy != 0) {
    dbgPrintWarning(u"...unable to free DLL library %s.", fileName);
    return 0;
  }
  const int32_t remaining = AtomicDecrement(&record->nUseCount);
  if (remaining > 0) {
    dbgPrintNote(u"...DLL library %s still in use (%d).", fileName, remaining);
    return 1;
  }
  // The registry may be asked with this manager's lock held: its own lock is
  // never held by a thread that waits for this one (see the header).
  if (CanUnload(record->hModule) == 0) {
    record->bDelayed = 1;
    dbgPrintWarning(u"...unable to free DLL library %s.", fileName);
    return 0;
  }
  FreeModule(record);
  return 1;
}

int32_t dllLibraryManagerClass::UnloadAllModules() {
  platformLockGuard hold(m_Lock);
  CursorList& list = m_Libraries;
  list.m_pCursor = list.m_pHead;
  list.m_nIndex = list.m_pHead != nullptr ? 0 : -1;
  while (list.m_pCursor != nullptr) {
    dllLibraryRecord* record = RecordOf(list.m_pCursor);
    if (record == nullptr) {
      list.m_pCursor = list.m_pCursor->pNext;
      ++list.m_nIndex;
      continue;
    }
    if (record->bBusy == 0 && CanUnload(record->hModule) != 0) {
      dbgPrintNote(u"Freeing DLL library %s.", record->pszFileName);
      // The cursor then stands on the record that followed, or on the one
      // before when this was the last: that one is examined once more.
      FreeModule(record);
      continue;
    }
    if (record->bBusy == 0) record->bDelayed = 1;
    dbgPrintWarning(u"...unable to free DLL library %s.", record->pszFileName);
    // The question may have moved the cursor elsewhere: go on from this
    // record's own node.
    if (FindRecord(record) == 0) break;
    list.m_pCursor = list.m_pCursor->pNext;
    if (list.m_pCursor != nullptr) ++list.m_nIndex;
  }
  list.m_nIndex = list.m_pCursor != nullptr ? list.m_nIndex : -1;
  return 0;
}

int32_t dllLibraryManagerClass::UnloadDelayedModule(kvModuleHandle module) {
  platformLockGuard hold(m_Lock);
  dllLibraryRecord* record = FindDelayedByHandle(module);
  if (record == nullptr || record->bBusy != 0) return 0;
  if (CanUnload(module) == 0) return 0;  // the registry has marked the next busy entry
  // The question may have moved the cursor; the record itself stays valid.
  dbgPrintInfo(u"Freeing Delayed DLL library %s...", record->pszFileName);
  FreeModule(record);
  return 1;
}

void dllLibraryManagerClass::UnloadAllDelayedModules() {
  platformLockGuard hold(m_Lock);
  // By position, since each unload changes the list; a record freed moves
  // the rest up by one.
  for (int32_t position = 0;; ++position) {
    CursorListNode* node = m_Libraries.m_pHead;
    for (int32_t i = 0; node != nullptr && i < position; ++i) node = node->pNext;
    if (node == nullptr) break;
    dllLibraryRecord* record = RecordOf(node);
    if (record != nullptr && record->bDelayed != 0 && UnloadDelayedModule(record->hModule) != 0) --position;
  }
}

int32_t dllLibraryManagerClass::CountModules() {
  platformLockGuard hold(m_Lock);
  return m_Libraries.m_nCount;
}

void dllLibraryManagerClass::GetLastLoadFailure(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return;
  platformLockGuard hold(m_Lock);
  const char16_t* reason = m_LastFailure.bMissing != 0 ? u"" : m_LastFailure.szReason;
  CopyString(out, reason, size);
}

dllLibraryManagerClass& GetLibraryManager() { return s_LibraryManager; }

int32_t RegisterLibraryManager() {
  s_LibraryManager.Reset();
  SetInterfaceManagerDeferredWork(&RunDelayedUnloads);
  intIInterfaceManagerClass* registry = g_pInterfaceManager;
  if (registry == nullptr) return 0;
  const int32_t result =
      registry->RegisterInterface(u"DLL", static_cast<dllILibraryManagerClass*>(&s_LibraryManager), nullptr);
  dbgPrintInfo(u"DLL Library Manager initialized...");
  return result;
}

int32_t UnregisterLibraryManager() {
  dbgPrintInfo(u"DLL Library Manager deinitialized...");
  s_LibraryManager.UnloadAllModules();
  intIInterfaceManagerClass* registry = g_pInterfaceManager;
  return registry != nullptr ? registry->UnregisterInterface(u"DLL") : 0;
}

void OnModuleReleased(kvModuleHandle module) {
  if (module == nullptr) return;
  NotedModules& noted = t_Noted;
  for (int32_t i = 0; i < noted.count; ++i) {
    if (noted.modules[i] == module) return;
  }
  if (noted.count < kNotedModules) {
    noted.modules[noted.count++] = module;
  } else {
    noted.overflow = 1;
  }
}

void RunDelayedUnloads() {
  NotedModules& noted = t_Noted;
  if (noted.running != 0 || (noted.count == 0 && noted.overflow == 0)) return;
  noted.running = 1;
  while (noted.count > 0 || noted.overflow != 0) {
    if (noted.count > 0) {
      const kvModuleHandle module = noted.modules[0];
      for (int32_t i = 1; i < noted.count; ++i) noted.modules[i - 1] = noted.modules[i];
      --noted.count;
      s_LibraryManager.UnloadDelayedModule(module);
    } else {
      noted.overflow = 0;
      s_LibraryManager.UnloadAllDelayedModules();
    }
  }
  noted.running = 0;
}

void UnloadDelayedModule(kvModuleHandle module) { s_LibraryManager.UnloadDelayedModule(module); }
