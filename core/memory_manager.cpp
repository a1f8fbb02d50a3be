#include "core/memory_manager.h"

#include <cstddef>
#include <new>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"
#include "platform/private_heap.h"
#include "platform/system_info.h"

namespace {

// The manager is never destroyed: the glue asks it about blocks until the
// process ends, also from static destructors that run after this file's.
alignas(memMemoryManagerClass) unsigned char s_storage[sizeof(memMemoryManagerClass)];
memMemoryManagerClass& s_MemoryManager = *new (s_storage) memMemoryManagerClass();

constexpr uint64_t kProbeCeiling = 134217728;  // 128 MiB

// Test controls and the count of bytes in use. s_watched is nonzero while
// any allocation fault is set or the bytes are counted, so that Allocate
// looks at nothing else otherwise.
std::atomic<int32_t> s_watched{0};
std::atomic<int32_t> s_counting{0};
std::atomic<int64_t> s_bytesInUse{0};
std::atomic<int32_t> s_failCountdown{0};
std::atomic<int32_t> s_failAll{0};
std::atomic<uint64_t> s_heapLimit{0};
std::atomic<uint64_t> s_physicalOverride{0};
std::atomic<uint32_t> s_pageOverride{0};

void RearmFaults() {
  const bool armed = s_failCountdown.load() != 0 || s_failAll.load() != 0 || s_counting.load() != 0;
  s_watched.store(armed ? 1 : 0);
}

// A block given out or taken back while the bytes are counted.
void CountBlock(platformPrivateHeap* heap, const void* block, int64_t sign) {
  if (block == nullptr) return;
  s_bytesInUse.fetch_add(sign * static_cast<int64_t>(PrivateHeapBlockSize(heap, block)), std::memory_order_relaxed);
}

// True when this allocation is the one chosen to fail.
bool FaultDue() {
  if (s_failAll.load() != 0) return true;
  int32_t left = s_failCountdown.load();
  while (left > 0) {
    if (s_failCountdown.compare_exchange_weak(left, left - 1)) {
      if (left == 1) {
        RearmFaults();
        return true;
      }
      return false;
    }
  }
  return false;
}

std::size_t LimitAsSize(uint64_t bytes) {
  if (bytes > static_cast<uint64_t>(SIZE_MAX)) return SIZE_MAX;
  return static_cast<std::size_t>(bytes);
}

// Allocate while a fault is set or the bytes are counted.
[[gnu::noinline]] void* AllocateWatched(platformPrivateHeap* heap, std::size_t size) {
  if (FaultDue()) return nullptr;
  void* block = PrivateHeapAlloc(heap, size);
  if (s_counting.load(std::memory_order_relaxed) != 0) CountBlock(heap, block, 1);
  return block;
}

// Gives a block (not null) back to heap, counted when the bytes are.
inline void ReleaseToHeap(platformPrivateHeap* heap, void* block) {
  if (s_counting.load(std::memory_order_relaxed) != 0) [[unlikely]] CountBlock(heap, block, -1);
  PrivateHeapFree(heap, block);
}

// FreeIfOwned for a block the live heap does not hold: 1 when it lies in a
// heap of manager already destroyed (it went with that heap), else 0.
[[gnu::noinline]] int32_t OwnedElsewhere(const memMemoryManagerClass* manager, const void* block) {
  return block != nullptr && PrivateHeapOwnerOf(block) == static_cast<const void*>(manager) ? 1 : 0;
}

// FreeIfOwned while the bytes are counted: the block's size is read before
// it goes back.
[[gnu::noinline]] int32_t FreeIfOwnedCounted(const memMemoryManagerClass* manager, platformPrivateHeap* heap,
                                             void* block) {
  if (block == nullptr || PrivateHeapOwnerOf(block) != static_cast<const void*>(manager)) return 0;
  ReleaseToHeap(heap, block);
  return 1;
}

// KESTROVA_FIGURES: set and neither empty nor "0".
bool FiguresRequested() {
  char16_t text[8];
  return SysGetEnvironment(u"KESTROVA_FIGURES", text, 8) > 0 && !(text[0] == u'0' && text[1] == u'\0');
}

// KESTROVA_HEAP_LIMIT: decimal bytes with an optional K, M or G; 0 when
// unset or malformed.
uint64_t LimitFromEnvironment() {
  char16_t text[32];
  if (SysGetEnvironment(u"KESTROVA_HEAP_LIMIT", text, 32) <= 0) return 0;
  uint64_t value = 0;
  int32_t i = 0;
  for (; text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
  }
  if (i == 0) return 0;
  int shift = 0;
  switch (text[i]) {
    case u'\0': break;
    case u'k': case u'K': shift = 10, ++i; break;
    case u'm': case u'M': shift = 20, ++i; break;
    case u'g': case u'G': shift = 30, ++i; break;
    default: return 0;
  }
  if (text[i] != u'\0' || value > (UINT64_MAX >> shift)) return 0;
  return value << shift;
}

// The private heap as CompactMemory sees it.
class PrivateHeapAccess final : public memCompactionHeap {
 public:
  explicit PrivateHeapAccess(platformPrivateHeap* heap) : m_heap(heap) {}
  void Compact() override { PrivateHeapCompact(m_heap); }
  void* Allocate(uint32_t size) override { return PrivateHeapAlloc(m_heap, size); }
  void Free(void* block) override { PrivateHeapFree(m_heap, block); }

 private:
  platformPrivateHeap* m_heap;
};

}  // namespace

void* memMemoryManagerClass::Allocate(uint32_t size, int32_t, int32_t, const char16_t*) {
  if (size == 0) return nullptr;
  const uint64_t even = static_cast<uint64_t>(size) + (size & 1u);
  if constexpr (sizeof(std::size_t) < sizeof(uint64_t)) {
    if (even > static_cast<uint64_t>(SIZE_MAX)) return nullptr;  // 4 GiB on a 32-bit system
  }
  platformPrivateHeap* heap = m_hHeap.load(std::memory_order_acquire);
  if (s_watched.load(std::memory_order_relaxed) != 0) [[unlikely]] {
    return AllocateWatched(heap, static_cast<std::size_t>(even));
  }
  return PrivateHeapAlloc(heap, static_cast<std::size_t>(even));
}

void memMemoryManagerClass::Free(void* block) {
  if (block == nullptr) return;
  ReleaseToHeap(m_hHeap.load(std::memory_order_acquire), block);
}

void memMemoryManagerClass::ReservedA(intptr_t) {}
void memMemoryManagerClass::ReservedB(int32_t) {}

void memMemoryManagerClass::CompactMemory() {
  platformLockGuard hold(m_Lock);
  platformPrivateHeap* heap = m_hHeap.load(std::memory_order_acquire);
  if (heap == nullptr) return;
  const uint64_t physical = s_physicalOverride.load() != 0 ? s_physicalOverride.load() : SysPhysicalMemory();
  const uint32_t page = s_pageOverride.load() != 0 ? s_pageOverride.load() : SysPageSize();
  PrivateHeapAccess access(heap);
  memCompactAndTouch(access, physical, page);
}

int32_t memMemoryManagerClass::OwnsBlock(const void* block) {
  return PrivateHeapOwnerOf(block) == static_cast<const void*>(this) ? 1 : 0;
}

int32_t memMemoryManagerClass::FreeIfOwned(void* block) {
  platformPrivateHeap* heap = m_hHeap.load(std::memory_order_acquire);
  if (s_counting.load(std::memory_order_relaxed) == 0) [[likely]] {
    if (PrivateHeapFreeIfHeld(heap, block)) [[likely]] return 1;
    return OwnedElsewhere(this, block);
  }
  return FreeIfOwnedCounted(this, heap, block);
}

uint64_t memMemoryManagerClass::HeldBytesAfterCompaction() {
  platformLockGuard hold(m_Lock);
  platformPrivateHeap* heap = m_hHeap.load(std::memory_order_acquire);
  PrivateHeapCompact(heap);
  return PrivateHeapHeldBytes(heap);
}

int32_t memMemoryManagerClass::CreateHeap() {
  platformLockGuard hold(m_Lock);
  if (m_hHeap.load() == nullptr) {
    platformPrivateHeap* heap = PrivateHeapCreate(this);
    if (heap != nullptr) PrivateHeapSetLimit(heap, LimitAsSize(s_heapLimit.load()));
    m_hHeap.store(heap, std::memory_order_release);
  }
  return m_hHeap.load() != nullptr ? 1 : 0;
}

void memMemoryManagerClass::DestroyHeap() {
  platformLockGuard hold(m_Lock);
  platformPrivateHeap* heap = m_hHeap.exchange(nullptr, std::memory_order_acq_rel);
  PrivateHeapDestroy(heap);
}

void memCompactAndTouch(memCompactionHeap& heap, uint64_t physicalMemory, uint32_t pageSize) {
  heap.Compact();
  if (pageSize == 0) pageSize = 4096;
  uint64_t size = physicalMemory < kProbeCeiling ? physicalMemory : kProbeCeiling;
  void* block = nullptr;
  for (;;) {
    size /= 2;
    if (size == 0) break;
    block = heap.Allocate(static_cast<uint32_t>(size));
    if (block != nullptr) break;
  }
  if (block == nullptr) return;
  // One byte of each page, so that the system commits every page once.
  volatile unsigned char* bytes = static_cast<unsigned char*>(block);
  for (uint64_t at = 0; at < size - 1; at += pageSize) bytes[at] = static_cast<unsigned char>(bytes[at] + 1);
  heap.Free(block);
}

memMemoryManagerClass& GetMemoryManager() { return s_MemoryManager; }

void InitMemoryManager() {
  const uint64_t limit = LimitFromEnvironment();
  if (limit != 0) s_heapLimit.store(limit);
  if (FiguresRequested() && s_counting.load() == 0) memCountBytesInUse(1);
  if (s_MemoryManager.CreateHeap()) g_pMemoryManager = &s_MemoryManager;
}

int32_t RegisterMemoryManager() {
  if (g_pInterfaceManager == nullptr) return 0;
  const int32_t result =
      g_pInterfaceManager->RegisterInterface(u"MEM", static_cast<memIMemoryManagerClass*>(&s_MemoryManager), nullptr);
  dbgPrintInfo(u"Memory Manager interface registered...");
  return result;
}

int32_t UnregisterMemoryManager() {
  if (g_pInterfaceManager == nullptr) return 0;
  const int32_t result = g_pInterfaceManager->UnregisterInterface(u"MEM");
  dbgPrintInfo(u"Memory Manager interface unregistered...");
  return result;
}

void DeinitMemoryManager() {
  s_MemoryManager.DestroyHeap();
  if (g_pMemoryManager == &s_MemoryManager) g_pMemoryManager = nullptr;
}

void memSetHeapLimitForTesting(uint64_t bytes) {
  s_heapLimit.store(bytes);
  PrivateHeapSetLimit(s_MemoryManager.Heap(), LimitAsSize(bytes));
}

void memFailAllocationForTesting(int32_t n) {
  s_failCountdown.store(n > 0 ? n : 0);
  RearmFaults();
}

void memFailAllAllocationsForTesting(int32_t on) {
  s_failAll.store(on != 0 ? 1 : 0);
  RearmFaults();
}

void memSetSystemFactsForTesting(uint64_t physicalMemory, uint32_t pageSize) {
  s_physicalOverride.store(physicalMemory);
  s_pageOverride.store(pageSize);
}

void memCountBytesInUse(int32_t on) {
  s_bytesInUse.store(0);
  s_counting.store(on != 0 ? 1 : 0);
  RearmFaults();
}

int64_t memBytesInUse() { return s_counting.load() != 0 ? s_bytesInUse.load(std::memory_order_relaxed) : -1; }
