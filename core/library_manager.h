#pragma once
// dllLibraryManagerClass: the process's one library manager ("DLL").
//
// One record per loaded file name, in load order, in a CursorList. Records
// are found by file name (exact comparison) or by module handle, searching
// from the cursor to the tail and then from the head, as the interface
// manager's lookup does. Every operation except GetLibraryDirectory holds
// the manager's re-entrant lock for its whole run, InitDLL and ExitDLL
// included.
//
// Delayed unload and the two locks. The interface manager calls the unload
// callback (OnModuleReleased) inside its own lock, and this manager asks the
// interface manager (CanUnloadModule) inside its lock. Were the callback to
// take this manager's lock there, two threads could take the locks in
// opposite orders. So OnModuleReleased only notes the module on the calling
// thread, and the thread frees it (UnloadDelayedModule) as soon as it has
// left its outermost interface-manager operation, through the interface
// manager's deferred work (SetInterfaceManagerDeferredWork, installed by
// RegisterLibraryManager). The interface manager's lock is therefore never
// held while this manager's lock is being taken: the only order is this
// manager, then the interface manager.
//
// While a record's InitDLL or ExitDLL runs, the record is busy: a nested
// UnloadModule of it is refused (the "unable to free" warning), and the
// walks and the delayed unload leave it alone, so a module's entry point can
// never have its own library freed under it.
#include <cstdint>

#include "interfaces/dll_library_manager.h"
#include "interfaces/kv_types.h"
#include "platform/library.h"
#include "platform/lock.h"
#include "util/cursor_list.h"

// One loaded file name.
struct dllLibraryRecord {
  kvModuleHandle hModule;  // the loaded library; null once freed
  char16_t* pszFileName;   // the name as passed to LoadModule (DupString), owned
  int32_t nUseCount;       // loads not yet matched by an unload; atomic changes only
  int32_t bBusy;           // its InitDLL or ExitDLL is running
  int32_t bDelayed;        // CanUnloadModule refused it: freed by the delayed unload
  int32_t bFreeing;        // its ExitDLL runs and the library is freed after it
};

class dllLibraryManagerClass : public dllILibraryManagerClass {
 public:
  static constexpr int32_t kPathChars = 260;

  dllLibraryManagerClass();
  ~dllLibraryManagerClass();
  dllLibraryManagerClass(const dllLibraryManagerClass&) = delete;
  dllLibraryManagerClass& operator=(const dllLibraryManagerClass&) = delete;

  void SetLibraryDirectory(const char16_t* path) override;
  const char16_t* GetLibraryDirectory() override;
  // Full path = library directory joined with fileName, plus "." and the
  // platform's extension when fileName has none. Failures: "...unable to load
  // DLL library %s!" (the full path; for a file that is there but cannot be
  // loaded, followed by " (<the system's reason>)", platform/library.h); "...unable to allocate memory for DLL
  // library %s!" or "...unable to append DLL library %s to the list!" (the
  // file name) before it, with the library freed again (errors); 0.
  // An InitDLL that returns 0 with no interface of the module registered
  // (a module that refused to start, see AttachShell) gives "...DLL library
  // %s did not start!" (the file name) and the load failure: the record is
  // removed and the library freed without ExitDLL; 0. Any other result of
  // InitDLL is not looked at.
  // A name already loaded gets one more use: 1. When its unload was
  // delayed (an interface still held), the delay is called off: the module
  // stays loaded while its count is above 0 and its interfaces are handed
  // out again. While it is being freed (its ExitDLL runs, on any path of
  // unloading), or where the registry cannot call a delay off, "...DLL
  // library %s is being freed: unable to load it again!" (error), 0.
  int32_t LoadModule(const char16_t* fileName) override;
  // "...unable to free DLL library %s." (warning, 0) for a name not loaded,
  // a busy record, or a module with an interface in use (then delayed);
  // "...DLL library %s still in use (%d)." (note, 1) while loads remain.
  int32_t UnloadModule(const char16_t* fileName) override;
  // The walk in load order: "Freeing DLL library %s." (note) for each module
  // freed; "...unable to free DLL library %s." (warning) for each skipped.
  // After the removal of the last record, the one before it is examined
  // once more. 0.
  int32_t UnloadAllModules() override;

  // Holding the lock: the full path emptied, the directory ".\", the list
  // emptied (records freed, libraries left alone: there are none at start).
  void Reset();
  // The delayed unload of the module: nothing unless a record with this
  // handle exists that this manager was refused to free, is not busy, and
  // whose interfaces are now all given back; then "Freeing Delayed DLL
  // library %s..." (info), ExitDLL, the library freed, the record removed:
  // 1. Otherwise 0.
  int32_t UnloadDelayedModule(kvModuleHandle module);
  // Runs UnloadDelayedModule for every record this manager was refused to
  // free (the fallback when more modules were noted on one thread than its
  // note can hold).
  void UnloadAllDelayedModules();

  // Holding the lock: the modules loaded now (the records in the list).
  int32_t CountModules();

  // The system's reason when the last load attempt found its file but could
  // not load it (no memory, no descriptor left, a broken file): "" when it
  // loaded, or its file was missing. Into out, size characters.
  void GetLastLoadFailure(char16_t* out, int32_t size);

  // The path built by the last load attempt. Not locked.
  const char16_t* GetFullPath() const { return m_szFullPath; }
  // The records, for inspection (diagnostics and tests). Not locked: read
  // them only while no other thread uses the manager.
  const CursorList& Records() const { return m_Libraries; }

 private:
  // The lookups: the record under the cursor afterwards, or null (no cursor).
  dllLibraryRecord* FindByName(const char16_t* fileName);
  // The record of module whose unload was delayed (one file loaded under two
  // names has two records with one handle), or null.
  dllLibraryRecord* FindDelayedByHandle(kvModuleHandle module);
  // Puts the cursor on record's node: 1, or 0 when it is not in the list.
  int32_t FindRecord(const dllLibraryRecord* record);
  // 1 when no interface of module is in use (CanUnloadModule with
  // OnModuleReleased); no registry counts as none in use. Asked only right
  // before the module is freed: a 1 also withdraws the module's interfaces
  // (ClaimModuleForUnload), so that no other thread obtains one while the
  // module exits.
  int32_t CanUnload(kvModuleHandle module);
  // ExitDLL (when exported), the library freed, the handle cleared, the
  // record found again (the exit code may have moved the cursor) and
  // removed, its name and the record freed. The cursor ends on the node
  // that followed it (or the one before, when it was the last).
  void FreeModule(dllLibraryRecord* record);

  char16_t m_szLibraryDirectory[kPathChars];
  char16_t m_szFullPath[kPathChars];
  platformLibraryFailure m_LastFailure;
  platformLock m_Lock;
  CursorList m_Libraries;
};

// The process's library manager.
dllLibraryManagerClass& GetLibraryManager();

// Core start-up: Reset, then RegisterInterface ("DLL", the manager, null
// owner) and "DLL Library Manager initialized..." (info); installs the
// delayed unload as the interface manager's deferred work. The registry's
// result (0 without a registry).
int32_t RegisterLibraryManager();
// Core shutdown: "DLL Library Manager deinitialized..." (info),
// UnloadAllModules, then UnregisterInterface ("DLL"): the registry's result
// (0 without a registry).
int32_t UnregisterLibraryManager();

// The unload callback handed to CanUnloadModule. Called inside the interface
// manager's lock: it only notes module for this thread; RunDelayedUnloads
// frees it.
void OnModuleReleased(kvModuleHandle module);
// Runs UnloadDelayedModule for each module this thread has noted, in the
// order noted, until none is left (modules noted meanwhile included). Does
// nothing when called again from inside itself on the same thread (the
// outer run takes the new notes). The interface manager runs it whenever a
// thread leaves its outermost operation; call it directly only outside the
// interface manager.
void RunDelayedUnloads();
// UnloadDelayedModule of the process's library manager.
void UnloadDelayedModule(kvModuleHandle module);
