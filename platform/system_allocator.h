#pragma once
// An allocator for containers of the platform layer that live for the whole
// process. It takes memory straight from the C run-time heap, never through
// the global operator new: the glue routes operator new to the private heap
// while a memory manager is attached, and a process-wide table that grew
// then would be left holding blocks of a destroyed heap once the memory
// manager stops. Only platform/ code uses it.
#include <cstddef>
#include <cstdlib>
#include <new>

template <class T>
struct platformSystemAllocator {
  using value_type = T;

  platformSystemAllocator() noexcept = default;
  template <class U>
  platformSystemAllocator(const platformSystemAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = std::malloc(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { std::free(block); }

  template <class U>
  bool operator==(const platformSystemAllocator<U>&) const noexcept { return true; }
};
