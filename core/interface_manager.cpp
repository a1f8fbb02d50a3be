// The interface registry: entries in a CursorList under one re-entrant lock.
#include "core/interface_manager.h"

#include <atomic>
#include <new>

#include "glue/messages.h"
#include "platform/atomic.h"
#include "util/wide_string.h"

namespace {

// Replaced by every CanUnloadModule that finds a busy entry; read and called
// under the manager's lock.
intUnloadCallback s_pfnUnloadCallback = nullptr;

// Atomic because the end of an operation reads it after the manager's lock has been released.
std::atomic<intDeferredWork> s_pfnDeferredWork{nullptr};

intInterfaceManagerClass s_InterfaceManager;

// A node can be without an entry for a while: DestroyEntries clears pItem before the list drops
// its nodes.
intInterfaceEntry* EntryOf(const CursorListNode* node) {
  return node != nullptr ? static_cast<intInterfaceEntry*>(node->pItem) : nullptr;
}

// Exact comparison; an entry without a tag (or with an empty one) matches
// nothing, since the tag searched for is never empty.
bool HasTag(const CursorListNode* node, const char16_t* tag) {
  const intInterfaceEntry* entry = EntryOf(node);
  return entry != nullptr && !IsEmpty(entry->pszTag) && EqualStrings(entry->pszTag, tag, 1) != 0;
}

// Null is accepted because RegisterInterface also comes here when the entry itself could not be
// allocated.
void FreeEntry(intInterfaceEntry* entry) {
  if (entry == nullptr) return;
  FreeString(&entry->pszTag);
  delete entry;
}

}  // namespace

intInterfaceManagerClass::Operation::Operation(intInterfaceManagerClass& manager) : m_Manager(manager) {
  m_Manager.m_Lock.Enter();
  // The depth is a plain counter that is changed only while the lock is held; nested operations on
  // the same thread raise it further.
  ++m_Manager.m_nDepth;
}

intInterfaceManagerClass::Operation::~Operation() {
  // The depth must be read before Leave, as another thread may enter and change it right after.
  const bool outermost = --m_Manager.m_nDepth == 0;
  m_Manager.m_Lock.Leave();
  // Nested operations, such as those made by an unload callback, leave the deferred work to the
  // outermost one, so it runs without the manager's lock. Work that calls the manager itself
  // begins a new outermost operation and is called again at its end.
  if (!outermost) return;
  if (intDeferredWork work = s_pfnDeferredWork.load(std::memory_order_acquire)) work();
}

void SetInterfaceManagerDeferredWork(intDeferredWork work) {
  s_pfnDeferredWork.store(work, std::memory_order_release);
}

intInterfaceManagerClass::intInterfaceManagerClass() = default;

// Static destruction: the list drops its remaining nodes (its destructor),
// then the lock is destroyed.
intInterfaceManagerClass::~intInterfaceManagerClass() = default;

// Searches from the cursor to the end and then from the head up to the starting place. With five
// entries and the cursor on index 3 the order is 3, 4, 0, 1, 2, so asking again for the same tag
// succeeds at the first comparison. On success the cursor stays on the entry's node, which
// UnregisterInterface needs; on failure it is null with index -1.
intInterfaceEntry* intInterfaceManagerClass::FindEntry(const char16_t* tag) {
  CursorList& list = m_Entries;
  if (list.m_nCount < 1 || IsEmpty(tag)) return nullptr;
  // With no cursor the first pass covers the whole list, and start is 0, so the second pass
  // examines nothing.
  if (list.m_pCursor == nullptr) {
    list.m_pCursor = list.m_pHead;
    list.m_nIndex = 0;
  }
  const int32_t start = list.m_nIndex;
  for (; list.m_pCursor != nullptr; list.m_pCursor = list.m_pCursor->pNext, ++list.m_nIndex) {
    if (HasTag(list.m_pCursor, tag)) return EntryOf(list.m_pCursor);
  }
  list.m_pCursor = list.m_pHead;
  list.m_nIndex = 0;
  for (; list.m_pCursor != nullptr && list.m_nIndex < start;
       list.m_pCursor = list.m_pCursor->pNext, ++list.m_nIndex) {
    if (HasTag(list.m_pCursor, tag)) return EntryOf(list.m_pCursor);
  }
  list.m_pCursor = nullptr;
  list.m_nIndex = -1;
  return nullptr;
}

int32_t intInterfaceManagerClass::RegisterInterface(const char16_t* tag, void* iface,
                                                    kvModuleHandle owner) {
  Operation hold(*this);
  // A null or empty tag is never found, so several such entries can be registered side by side.
  if (FindEntry(tag) != nullptr) {
    dbgPrintWarning(u"Interface %s already registered.", tag);
    return 0;
  }
  intInterfaceEntry* entry = new (std::nothrow) intInterfaceEntry{};
  if (entry != nullptr) {
    // A null tag is kept as "" (never found, like any empty tag).
    entry->pszTag = DupString(tag != nullptr ? tag : u"");
    entry->pInterface = iface;
    entry->hOwner = owner;
    entry->nUseCount = 0;
    entry->bUnloadPending = 0;
  }
  // The order matters: the tag is looked at only if there is an entry, and only a complete entry
  // is appended. FreeEntry then clears up after whichever step failed.
  if (entry == nullptr || entry->pszTag == nullptr || m_Entries.Append(entry) == 0) {
    FreeEntry(entry);
    dbgPrintError(u"Unable to register Interface %s!", tag);
    return 0;
  }
  return 1;
}

int32_t intInterfaceManagerClass::UnregisterInterface(const char16_t* tag) {
  Operation hold(*this);
  intInterfaceEntry* entry = FindEntry(tag);
  if (entry == nullptr) {
    dbgPrintWarning(u"Unable to unregister Interface %s.", tag);
    return 0;
  }
  // Users do not prevent the removal. A later ReleaseInterface for this tag finds no entry,
  // returns 0 and leaves the caller's pointer as it is.
  if (entry->nUseCount != 0) {
    dbgPrintWarning(u"Register count for Interface %s is non-zero (%d)!", tag, entry->nUseCount);
  }
  FreeEntry(entry);
  m_Entries.RemoveCurrent();  // the lookup left the cursor on the entry's node
  // Prints the caller's tag, since the entry's own copy has been freed.
  dbgPrintNote(u"Interface %s successfully unregistered.", tag);
  return 1;
}

int32_t intInterfaceManagerClass::GetInterface(const char16_t* tag, void** iface) {
  Operation hold(*this);
  intInterfaceEntry* entry = FindEntry(tag);
  // An entry marked for unloading is refused like a missing one, so its use count can no longer
  // rise. A null iface is caught here too, before anything is counted.
  if (entry == nullptr || entry->bUnloadPending != 0 || iface == nullptr) {
    dbgPrintWarning(u"Unable to get Interface %s!", tag);
    return 0;
  }
  AtomicIncrement(&entry->nUseCount);
  *iface = entry->pInterface;
  return 1;
}

int32_t intInterfaceManagerClass::ReleaseInterface(const char16_t* tag, void** iface) {
  Operation hold(*this);
  // A second release through the same variable ends here without a message, because the first one
  // set it to null, and so the count drops only once.
  if (iface == nullptr || *iface == nullptr) return 0;
  intInterfaceEntry* entry = FindEntry(tag);
  if (entry == nullptr) {
    dbgPrintError(u"Unable to release Interface %s!", tag);
    return 0;
  }
  AtomicDecrement(&entry->nUseCount);
  *iface = nullptr;
  // The use count is not tested: the callback runs after each release of a marked entry, even if
  // other users remain.
  if (entry->bUnloadPending != 0 && s_pfnUnloadCallback != nullptr) {
    // The callback may unload the module, which unregisters and releases
    // through this manager on this thread: entry must not be used after it.
    s_pfnUnloadCallback(entry->hOwner);
  }
  return 1;
}

int32_t intInterfaceManagerClass::CanUnloadModule(kvModuleHandle owner, intUnloadCallback callback) {
  Operation hold(*this);
  return ExamineModule(owner, callback);
}

// Examining and marking happen under one lock, so no other thread can obtain one of the module's
// interfaces in between. CanUnloadModule, by contrast, marks nothing when it answers 1.
int32_t intInterfaceManagerClass::ClaimModule(kvModuleHandle owner, intUnloadCallback callback) {
  Operation hold(*this);
  if (ExamineModule(owner, callback) == 0) return 0;
  for (CursorListNode* node = m_Entries.m_pHead; node != nullptr; node = node->pNext) {
    intInterfaceEntry* entry = EntryOf(node);
    // A null owner matches nothing, so entries registered without a module are never marked.
    if (entry != nullptr && owner != nullptr && entry->hOwner == owner) entry->bUnloadPending = 1;
  }
  return 1;
}

void intInterfaceManagerClass::WithdrawModuleClaim(kvModuleHandle owner) {
  Operation hold(*this);
  if (owner == nullptr) return;
  for (CursorListNode* node = m_Entries.m_pHead; node != nullptr; node = node->pNext) {
    intInterfaceEntry* entry = EntryOf(node);
    // Also clears a mark left by a refused examination. The stored callback remains but is not
    // called while no entry is marked.
    if (entry != nullptr && entry->hOwner == owner) entry->bUnloadPending = 0;
  }
}

// Stops at the first entry of the module still in use. If A has count 0, B 2 and C 1, only B is
// marked and the result is 0; A and C can still be obtained. The cursor stays on B, where the next
// lookup begins.
int32_t intInterfaceManagerClass::ExamineModule(kvModuleHandle owner, intUnloadCallback callback) {
  CursorList& list = m_Entries;
  list.m_pCursor = list.m_pHead;
  list.m_nIndex = list.m_pHead != nullptr ? 0 : -1;
  for (; list.m_pCursor != nullptr; list.m_pCursor = list.m_pCursor->pNext, ++list.m_nIndex) {
    intInterfaceEntry* entry = EntryOf(list.m_pCursor);
    if (entry != nullptr && owner != nullptr && entry->hOwner == owner && entry->nUseCount > 0) {
      entry->bUnloadPending = 1;
      s_pfnUnloadCallback = callback;
      return 0;
    }
  }
  // The loop has run the cursor to null, and -1 is the index that belongs to that state.
  list.m_nIndex = -1;
  return 1;
}

int32_t ClaimModuleForUnload(intIInterfaceManagerClass* registry, kvModuleHandle owner, intUnloadCallback callback) {
  // ClaimModule belongs to this class and not to the interface, so another registry is only asked
  // CanUnloadModule. Without a registry there are no entries to be in use, hence 1.
  if (registry == static_cast<intIInterfaceManagerClass*>(&s_InterfaceManager)) {
    return s_InterfaceManager.ClaimModule(owner, callback);
  }
  return registry != nullptr ? registry->CanUnloadModule(owner, callback) : 1;
}

int32_t WithdrawModuleClaimOf(intIInterfaceManagerClass* registry, kvModuleHandle owner) {
  if (registry != static_cast<intIInterfaceManagerClass*>(&s_InterfaceManager)) return 0;
  s_InterfaceManager.WithdrawModuleClaim(owner);
  return 1;
}

int32_t ModuleHoldsEntriesIn(intIInterfaceManagerClass* registry, kvModuleHandle owner) {
  // -1 means that the question cannot be answered for another registry, as distinct from 0 for no
  // entries.
  if (registry != static_cast<intIInterfaceManagerClass*>(&s_InterfaceManager)) return -1;
  return s_InterfaceManager.HoldsEntriesOf(owner) ? 1 : 0;
}

bool intInterfaceManagerClass::HoldsEntriesOf(kvModuleHandle owner) {
  Operation hold(*this);
  for (const CursorListNode* node = m_Entries.m_pHead; node != nullptr; node = node->pNext) {
    const intInterfaceEntry* entry = EntryOf(node);
    // The use count plays no part here, and a null owner is not excluded: it finds entries
    // registered without a module.
    if (entry != nullptr && entry->hOwner == owner) return true;
  }
  return false;
}

void intInterfaceManagerClass::DestroyEntries(bool report) {
  for (CursorListNode* node = m_Entries.m_pHead; node != nullptr; node = node->pNext) {
    intInterfaceEntry* entry = EntryOf(node);
    // Tag and count have to be reported before FreeEntry destroys them.
    if (report && entry != nullptr && entry->nUseCount > 0) {
      dbgPrintWarning(u"...Interface %s has reference count of %d.", entry->pszTag, entry->nUseCount);
    }
    FreeEntry(entry);
    // The node stays in the list until Clear, and a null item makes EntryOf and HasTag pass over
    // it instead of reaching freed memory.
    node->pItem = nullptr;
  }
  m_Entries.Clear();
}

void intInterfaceManagerClass::Initialize() {
  Operation hold(*this);
  DestroyEntries(false);  // nothing is left at this point, unless Init ran twice
  dbgPrintInfo(u"Interface Manager initialized...");
}

void intInterfaceManagerClass::Deinitialize() {
  Operation hold(*this);
  DestroyEntries(true);
  dbgPrintInfo(u"Interface Manager deinitialized...");
}

intIInterfaceManagerClass* InitInterfaceManager() {
  s_InterfaceManager.Initialize();
  // The object is static, so this pointer remains valid after DeinitInterfaceManager, which only
  // empties the registry.
  return &s_InterfaceManager;
}

void DeinitInterfaceManager() { s_InterfaceManager.Deinitialize(); }
