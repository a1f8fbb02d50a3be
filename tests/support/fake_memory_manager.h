#pragma once
// A memory manager for tests. It serves blocks from malloc at an offset (so
// that a block of its own wrongly handed to free() is caught at once),
// remembers the blocks it has given out, records every call, and can be made
// to fail. Its own bookkeeping never goes through operator new, so it can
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

#include "interfaces/mem_memory_manager.h"

template <class T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <class U>
  MallocAllocator(const MallocAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  bool operator==(const MallocAllocator<U>&) const { return true; }
};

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
    const bool fail = m_failAll || (m_failCall > 0 && --m_failCall == 0);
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
  // The n-th Allocate from now (1 = the next) fails; 0 for none.
  void FailCall(int32_t n) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_failCall = n;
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
  int32_t m_failCall = 0;
  bool m_failAll = false;
};

// A fake that lives until the program ends (its storage is never freed, and
// stays reachable through the returned reference's static holder).
inline FakeMemoryManager& NewImmortalFake() {
  void* storage = std::malloc(sizeof(FakeMemoryManager));
  if (storage == nullptr) std::abort();
  return *new (storage) FakeMemoryManager();
}
