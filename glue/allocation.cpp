// The module allocation functions and the replaced global operators new and
// delete. Every allocation of this module (the shell or a plug-in module)
// comes through here; see glue/allocation.h for the routing.
//
// This file is built as an object of its own and linked straight into every
// program and module that links the glue (glue/CMakeLists.txt), so that the
// operators below replace the run-time library's whatever the link order.
//
// The aligned forms (std::align_val_t) are not replaced: the run-time
// library's aligned new and aligned delete stay a matched pair on the
// standard heap.
#include "glue/allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "glue/module_variables.h"
#include "interfaces/mem_memory_manager.h"

namespace {

// Every memory manager this module has allocated or released through, so
// that a block can still be recognised as a private-heap block after its
// manager has been detached (or another one attached). The real system has
// one memory manager; a few slots leave room for tests. A manager seen once
// must outlive every later release of this module (the shell's is a static
// object).
constexpr int kSeenManagers = 8;
std::atomic<memIMemoryManagerClass*> s_seenManagers[kSeenManagers];

// The manager remembered last: the common case of one manager answers here
// without walking the slots.
std::atomic<memIMemoryManagerClass*> s_lastRemembered{nullptr};

[[gnu::noinline]] void RememberNewManager(memIMemoryManagerClass* manager) noexcept {
  for (auto& slot : s_seenManagers) {
    memIMemoryManagerClass* seen = slot.load(std::memory_order_acquire);
    if (seen == nullptr &&
        slot.compare_exchange_strong(seen, manager, std::memory_order_acq_rel)) {
      seen = manager;
    }
    if (seen == manager) break;
  }
  s_lastRemembered.store(manager, std::memory_order_release);
}

inline void RememberManager(memIMemoryManagerClass* manager) noexcept {
  if (s_lastRemembered.load(std::memory_order_acquire) != manager) [[unlikely]] RememberNewManager(manager);
}

// Hands block to the manager seen earlier, other than `current`, that owns
// it: 1 when one did (its heap freed it, or it went with a destroyed heap),
// 0 when none owns it. This is how a block allocated while attached goes
// back to the private heap after the module has detached (a static
// destructor run when the library is freed).
[[gnu::noinline]] bool FreedByOtherManager(void* block, const memIMemoryManagerClass* current) noexcept {
  for (auto& slot : s_seenManagers) {
    memIMemoryManagerClass* seen = slot.load(std::memory_order_acquire);
    if (seen == nullptr) return false;  // slots fill in order
    if (seen != current && seen->FreeIfOwned(block)) return true;
  }
  return false;
}

// One block of size bytes from wherever memory comes from now; null when
// none is available (or, from the memory manager, for size 0).
inline void* TakeBlock(std::size_t size, int32_t a, int32_t b) noexcept {
  memIMemoryManagerClass* manager = g_pMemoryManager;
  if (manager == nullptr) [[unlikely]] return std::malloc(size);
  RememberManager(manager);
  if constexpr (sizeof(std::size_t) > sizeof(uint32_t)) {
    if (size > UINT32_MAX) return nullptr;
  }
  return manager->Allocate(static_cast<uint32_t>(size), a, b, g_pszOwnerName);
}

// Gives block back to the heap that gave it: the attached memory manager's
// blocks to it; a block of a manager seen earlier to that manager, which
// frees it while its heap lives (and leaves it alone once the heap is gone,
// since it went with it); anything else was a standard-heap block.
inline void ReleaseBlock(void* block) noexcept {
  if (block == nullptr) return;
  memIMemoryManagerClass* manager = g_pMemoryManager;
  if (manager != nullptr) [[likely]] {
    RememberManager(manager);
    if (manager->FreeIfOwned(block)) [[likely]] return;
  }
  if (FreedByOtherManager(block, manager)) return;
  std::free(block);
}

// NewBlock once its first try has failed (or could not be made): size 0
// served as 1, then the new-handler called and the allocation retried.
[[gnu::noinline]] void* NewBlockRetry(std::size_t size, int32_t a, int32_t b, bool tried) {
  if (size == 0) size = 1;
  for (;;) {
    if (!tried) {
      if (void* block = TakeBlock(size, a, b)) return block;
    }
    tried = false;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// Allocation for a new-expression: never null, a unique block even for size
// 0; on failure the new-handler is called and the allocation retried, and
// std::bad_alloc is thrown when there is no handler. The first try of a size
// from 1 to 4 GiB - 1 goes straight to TakeBlock; the rest is out of line.
inline void* NewBlock(std::size_t size, int32_t a, int32_t b) {
  if (size - 1 < std::size_t{UINT32_MAX}) [[likely]] {
    if (void* block = TakeBlock(size, a, b)) [[likely]] return block;
    return NewBlockRetry(size, a, b, true);
  }
  return NewBlockRetry(size, a, b, false);
}

void* NewBlockNoThrow(std::size_t size) noexcept {
  try {
    return NewBlock(size, 0, 0);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* GlueAllocate(uint32_t size) {
  if (size == 0) return nullptr;
  return TakeBlock(size, 0, 0);
}

void GlueFree(void* block) { ReleaseBlock(block); }

void* operator new(std::size_t size) { return NewBlock(size, 0, 0); }
void* operator new[](std::size_t size) { return NewBlock(size, 0, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size); }
void* operator new(std::size_t size, int32_t a, int32_t b) { return NewBlock(size, a, b); }
void* operator new[](std::size_t size, int32_t a, int32_t b) { return NewBlock(size, a, b); }

void operator delete(void* block) noexcept { ReleaseBlock(block); }
void operator delete[](void* block) noexcept { ReleaseBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ReleaseBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ReleaseBlock(block); }
void operator delete(void* block, std::size_t) noexcept { ReleaseBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { ReleaseBlock(block); }
void operator delete(void* block, int32_t, int32_t) noexcept { ReleaseBlock(block); }
void operator delete[](void* block, int32_t, int32_t) noexcept { ReleaseBlock(block); }
