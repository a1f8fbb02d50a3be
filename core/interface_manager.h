#pragma once
// intInterfaceManagerClass: the process's one interface registry.
//
// Entries are kept in registration order in a CursorList. Every operation
// holds the manager's re-entrant lock from entry to every exit; use counts
// are changed with atomic increments and decrements besides. Lookups start
// at the list's cursor, run to the tail, then wrap from the head to the
// start; tags are compared exactly, code unit by code unit, and a null or
// empty tag is never found. Entries, their tag copies and the list nodes
// come from the module allocation functions (the memory manager's heap once
// it is attached), so the manager is deinitialised before the memory
// manager.
//
// The unload callback is process-wide: it is null at start, replaced by each
// CanUnloadModule that finds a busy entry, and called with an entry's owner
// module on every release of a pending entry, with the lock still held (the
// module unload it triggers may call back into the manager on the same
// thread; the lock is re-entrant).
//
// Deferred work: a thread that leaves its outermost operation of the manager
// runs the function set with SetInterfaceManagerDeferredWork, after the lock
// is released. The library manager uses it to free a module whose last
// interface was just given back without holding this lock while it takes its
// own (its callback only records the module).
#include <cstdint>

#include "interfaces/int_interface_manager.h"
#include "interfaces/kv_types.h"
#include "platform/lock.h"
#include "util/cursor_list.h"

// One registered tag. The tag comes first so that the list can name its
// items.
struct intInterfaceEntry {
  char16_t* pszTag;       // the manager's own copy (DupString), freed at removal
  void* pInterface;       // the published object's interface, not owned
  kvModuleHandle hOwner;  // the registering module; null for the shell's services
  int32_t nUseCount;      // uses not yet released; atomic changes only; may go below 0
  int32_t bUnloadPending; // set by CanUnloadModule, cleared only by WithdrawModuleClaim
};

class intInterfaceManagerClass : public intIInterfaceManagerClass {
 public:
  intInterfaceManagerClass();
  ~intInterfaceManagerClass();
  intInterfaceManagerClass(const intInterfaceManagerClass&) = delete;
  intInterfaceManagerClass& operator=(const intInterfaceManagerClass&) = delete;

  // "Interface %s already registered." (warning) for a present tag, "Unable
  // to register Interface %s!" (error) when memory runs out; both give 0.
  // Otherwise the new entry is appended and becomes the cursor: 1.
  int32_t RegisterInterface(const char16_t* tag, void* iface, kvModuleHandle owner) override;
  // Absent: "Unable to unregister Interface %s." (warning), 0. Present: "Register
  // count for Interface %s is non-zero (%d)!" (warning) when the count is
  // not 0, then the entry is removed, "Interface %s successfully
  // unregistered." (note), 1. The published object is not touched.
  int32_t UnregisterInterface(const char16_t* tag) override;
  // Found and not pending: one more use, *iface = the published pointer, 1.
  // Absent or pending (or iface null): "Unable to get Interface %s!"
  // (warning), 0, *iface unchanged.
  int32_t GetInterface(const char16_t* tag, void** iface) override;
  // Null *iface (or null iface): 0 at once, no message. Found: one use less,
  // *iface = null, the unload callback called for a pending entry, 1.
  // Absent: "Unable to release Interface %s!" (error), 0. Only the tag
  // decides which entry is released.
  int32_t ReleaseInterface(const char16_t* tag, void** iface) override;
  // Walks first to last; at the first entry of owner (never null) whose use
  // count is above 0: marks it pending, stores callback, 0 (the cursor stays
  // on it). None: 1, nothing changes (the cursor ends on no entry).
  int32_t CanUnloadModule(kvModuleHandle owner, intUnloadCallback callback) override;
  // CanUnloadModule for the one who is about to free owner, in one step:
  // when it answers 1 every entry of owner is also marked pending, so that
  // no thread can obtain one between this answer and the module's exit code
  // (which unregisters them). The library manager asks this instead of
  // CanUnloadModule right before it frees a module.
  int32_t ClaimModule(kvModuleHandle owner, intUnloadCallback callback);
  // Takes back what CanUnloadModule and ClaimModule marked: every entry of
  // owner (never null) is no longer pending, so it is handed out again and
  // its releases no longer call the unload callback. For the library
  // manager, when a module whose unload was delayed is loaded again.
  void WithdrawModuleClaim(kvModuleHandle owner);
  // Whether any entry was registered by owner.
  bool HoldsEntriesOf(kvModuleHandle owner);

  // Empties the list (freeing any entries left in it) and reports "Interface
  // Manager initialized...".
  void Initialize();
  // Reports "...Interface %s has reference count of %d." for each remaining
  // entry still in use, frees every entry, empties the list and reports
  // "Interface Manager deinitialized...".
  void Deinitialize();

  // The entry list, for inspection (diagnostics and tests). Not locked: read
  // it only while no other thread uses the manager.
  const CursorList& Entries() const { return m_Entries; }

 private:
  // Holds the lock for one operation and counts how deep the holding thread
  // is inside the manager; leaving the outermost one releases the lock, then
  // runs the deferred work.
  class Operation {
   public:
    explicit Operation(intInterfaceManagerClass& manager);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    intInterfaceManagerClass& m_Manager;
  };

  // The walk of CanUnloadModule. Lock held.
  int32_t ExamineModule(kvModuleHandle owner, intUnloadCallback callback);
  // The lookup of every tag operation: the entry under the cursor after the
  // search, or null (the cursor is then cleared, or left alone for an empty
  // list or tag).
  intInterfaceEntry* FindEntry(const char16_t* tag);
  // Frees every entry and its tag, first to last, and empties the list;
  // with report, an entry still in use is reported first.
  void DestroyEntries(bool report);

  platformLock m_Lock;
  CursorList m_Entries;
  int32_t m_nDepth = 0;  // nesting of the thread that holds the lock; changed only under it
};

// Run by a thread each time it leaves its outermost operation of the
// manager, once the lock is released.
using intDeferredWork = void (*)();
// Sets (or, with null, clears) the deferred work. Safe from any thread.
void SetInterfaceManagerDeferredWork(intDeferredWork work);
// ClaimModule when registry is the process's manager; CanUnloadModule of
// any other registry.
int32_t ClaimModuleForUnload(intIInterfaceManagerClass* registry, kvModuleHandle owner, intUnloadCallback callback);
// WithdrawModuleClaim when registry is the process's manager: 1. Any other
// registry has no such operation: 0, nothing changes.
int32_t WithdrawModuleClaimOf(intIInterfaceManagerClass* registry, kvModuleHandle owner);

// Whether registry holds an entry registered by owner (never null): 1 or 0.
// Only the process's manager can tell: any other registry answers -1.
int32_t ModuleHoldsEntriesIn(intIInterfaceManagerClass* registry, kvModuleHandle owner);

// Prepares the one manager of the process and returns it; never null.
intIInterfaceManagerClass* InitInterfaceManager();
// Destroys every remaining entry (warning for those still in use) and
// empties the registry. The published objects are not touched.
void DeinitInterfaceManager();
