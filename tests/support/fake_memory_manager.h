#pragma once
// A memory manager for tests. It serves blocks from malloc at an offset (so
// that a block of its own wrongly handed to free() is caught at once),
// remembers the blocks it has given out, records every call, and can be made
// to fail: the n-th allocation from now, every allocation, or every one of a
// given size. Its own bookkeeping never goes through operator new, so it can
// serve the glue while it is attached.
//
// Once attached, the glue may ask a manager about blocks until the program
// ends: create fakes with NewImmortalFake, never destroy them.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "glue/module_variables.h"
#include "interfaces/mem_memory_manager.h"
#include "tests/support/malloc_allocator.h"

class FakeMemoryManager final : public memIMemoryManagerClass {
 public:
  struct Allocation {
    uint32_t size;
    int32_t a;
    int32_t b;
    const char16_t* owner;
    void* block;  // null when it failed
  };
  template <class T>
  using Vector = std::vector<T, MallocAllocator<T>>;

  static constexpr std::size_t kOffset = 16;

  void* Allocate(uint32_t size, int32_t a, int32_t b, const char16_t* owner) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    void* block = nullptr;
    ++m_calls;
    if (size > m_largest) m_largest = size;
    const bool fail = m_failAll || (m_failCall > 0 && --m_failCall == 0) || (m_failSize != 0 && size == m_failSize);
    if (fail && size != 0) m_failed = true;
    if (size != 0 && !fail) {
      if (auto* raw = static_cast<unsigned char*>(std::malloc(size + kOffset))) {
        block = raw + kOffset;
        m_live.insert(block);
      }
    }
    m_allocations.push_back({size, a, b, owner, block});
    return block;
  }

  void Free(void* block) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_frees.push_back(block);
    if (block == nullptr) return;
    if (m_live.erase(block) != 0) {
      std::free(static_cast<unsigned char*>(block) - kOffset);
    } else {
      ++m_foreignFrees;  // not ours: left alone, counted
    }
  }

  void ReservedA(intptr_t) override {}
  void CompactMemory() override {}
  void ReservedB(int32_t) override {}

  int32_t OwnsBlock(const void* block) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_live.count(block) != 0 ? 1 : 0;
  }

  // Forgets the recorded calls (the live blocks stay).
  void ClearRecords() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_allocations.clear();
    m_frees.clear();
    m_foreignFrees = 0;
  }
  // Makes this the memory manager of the glue (g_pMemoryManager), or no
  // longer.
  void Attach() { g_pMemoryManager = this; }
  void Detach() {
    if (g_pMemoryManager == this) g_pMemoryManager = nullptr;
  }
  // The n-th Allocate from now (1 = the next) fails; 0 for none. Counts
  // Calls, Failed and Largest from now.
  void FailCall(int64_t n) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_failCall = n;
    m_calls = 0;
    m_failed = false;
    m_largest = 0;
  }
  // Every Allocate of exactly size bytes fails; 0 for none.
  void FailSize(uint32_t size) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_failSize = size;
  }
  // Every Allocate fails while set.
  void FailAll(bool fail) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_failAll = fail;
  }

  Vector<Allocation> Allocations() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_allocations;
  }
  Vector<void*> Frees() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_frees;
  }
  int32_t ForeignFrees() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_foreignFrees;
  }
  // The Allocate calls since the last FailCall, whether one of them (of a
  // size above 0) was refused, and the largest size asked for.
  int64_t Calls() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_calls;
  }
  bool Failed() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_failed;
  }
  uint32_t Largest() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_largest;
  }
  std::size_t LiveBlocks() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_live.size();
  }

 private:
  std::mutex m_mutex;
  std::set<const void*, std::less<const void*>, MallocAllocator<const void*>> m_live;
  Vector<Allocation> m_allocations;
  Vector<void*> m_frees;
  int32_t m_foreignFrees = 0;
  int64_t m_failCall = 0;
  uint32_t m_failSize = 0;
  bool m_failAll = false;
  int64_t m_calls = 0;
  bool m_failed = false;
  uint32_t m_largest = 0;
};

// A fake that lives until the program ends (its storage is never freed, and
// stays reachable through the returned reference's static holder).
inline FakeMemoryManager& NewImmortalFake() {
  void* storage = std::malloc(sizeof(FakeMemoryManager));
  if (storage == nullptr) std::abort();
  return *new (storage) FakeMemoryManager();
}
