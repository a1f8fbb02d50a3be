// The table of lookup indexes: open addressing over a fixed array, so that
// it owns no memory of its own and outlives every document whatever the
// order of static destruction or of the heaps' lifetimes.
#include "ini/ini_lookup_table.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "ini/ini_lookup_index.h"
#include "platform/lock.h"

namespace {

// Far more documents than a module holds at once; when every slot is taken,
// lookups search the lists.
constexpr uint32_t kSlots = 256;

struct Slot {
  const iniFileClass* document;
  iniLookupIndex* index;
};

Slot s_Slots[kSlots];
int32_t s_nUsed = 0;

// Never destroyed: documents are released from static destructors too.
// Made at the first call without a guarded static: the guard of a
// function-local static takes the C++ library's static mutex, which on
// Windows winpthreads allocates from the C run-time's heap at its first use
// and nobody frees, 20 bytes kept by every load of a module. The storage
// and the state are constant-initialised; a call that finds the lock being
// made waits until it is.
alignas(platformLock) unsigned char s_LockStorage[sizeof(platformLock)];
std::atomic<int32_t> s_nLockState{0};  // 0 none, 1 being made, 2 made
static_assert(std::atomic<int32_t>::is_always_lock_free, "the lock's state needs no lock of its own");

platformLock& TableLock() {
  if (s_nLockState.load(std::memory_order_acquire) != 2) {
    int32_t none = 0;
    if (s_nLockState.compare_exchange_strong(none, 1, std::memory_order_acq_rel)) {
      new (s_LockStorage) platformLock;
      s_nLockState.store(2, std::memory_order_release);
    } else {
      while (s_nLockState.load(std::memory_order_acquire) != 2) {
      }
    }
  }
  return *std::launder(reinterpret_cast<platformLock*>(s_LockStorage));
}

uint32_t Home(const iniFileClass* document) {
  auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(document));
  bits ^= bits >> 17;
  bits *= 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(bits >> 40) % kSlots;
}

// The slot of document, or the empty slot where it would go, or null when
// it is absent and the table is full. Lock held.
Slot* Probe(const iniFileClass* document) {
  uint32_t at = Home(document);
  for (uint32_t step = 0; step < kSlots; ++step, at = (at + 1) % kSlots) {
    Slot& slot = s_Slots[at];
    if (slot.document == document || slot.document == nullptr) return &slot;
  }
  return nullptr;
}

// Empties slot and moves back the entries after it that could not be found
// past the hole (deletion without tombstones). Lock held.
void Vacate(Slot* hole) {
  uint32_t empty = static_cast<uint32_t>(hole - s_Slots);
  s_Slots[empty] = {nullptr, nullptr};
  for (uint32_t at = (empty + 1) % kSlots; s_Slots[at].document != nullptr; at = (at + 1) % kSlots) {
    const uint32_t home = Home(s_Slots[at].document);
    // The entry may stay when its home lies cyclically in (empty, at].
    const bool stays = empty < at ? (home > empty && home <= at) : (home > empty || home <= at);
    if (stays) continue;
    s_Slots[empty] = s_Slots[at];
    s_Slots[at] = {nullptr, nullptr};
    empty = at;
  }
}

// A module's copy of this code keeps indexes of the shell's documents too
// (the options, say), which the shell's Release does not see: they go when
// the module's library is freed. In the shell every document is released
// before this runs, so nothing is left to free then.
struct TableReaper {
  ~TableReaper() {
    platformLockGuard hold(TableLock());
    for (Slot& slot : s_Slots) {
      delete slot.index;
      slot = {nullptr, nullptr};
    }
    s_nUsed = 0;
  }
} s_Reaper;

}  // namespace

iniLookupIndex* iniLookupOf(const iniFileClass* document) {
  platformLockGuard hold(TableLock());
  Slot* slot = Probe(document);
  if (slot == nullptr) return nullptr;
  if (slot->document == document) return slot->index;
  if (s_nUsed + 1 >= static_cast<int32_t>(kSlots)) return nullptr;  // one slot stays empty: probes end
  auto* index = new (std::nothrow) iniLookupIndex;
  if (index == nullptr) return nullptr;
  *slot = {document, index};
  ++s_nUsed;
  return index;
}

iniLookupIndex* iniExistingLookupOf(const iniFileClass* document) {
  platformLockGuard hold(TableLock());
  Slot* slot = Probe(document);
  return slot != nullptr && slot->document == document ? slot->index : nullptr;
}

void iniDropLookupOf(const iniFileClass* document) {
  iniLookupIndex* index = nullptr;
  {
    platformLockGuard hold(TableLock());
    Slot* slot = Probe(document);
    if (slot == nullptr || slot->document != document) return;
    index = slot->index;
    Vacate(slot);
    --s_nUsed;
  }
  delete index;
}

int32_t iniIndexedDocumentCount() {
  platformLockGuard hold(TableLock());
  return s_nUsed;
}
