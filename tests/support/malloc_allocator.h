#pragma once
// An allocator for the containers of test doubles that must never go
// through operator new (which the glue routes to whatever memory manager is
// attached): their storage comes from malloc.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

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

template <class T>
using MallocVector = std::vector<T, MallocAllocator<T>>;
using MallocText = std::basic_string<char16_t, std::char_traits<char16_t>, MallocAllocator<char16_t>>;
