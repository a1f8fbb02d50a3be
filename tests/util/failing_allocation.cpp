#include "failing_allocation.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {
std::atomic<int32_t> s_allocations{0};
std::atomic<int32_t> s_remaining{-1};  // -1: never fail

bool Allowed() {
  ++s_allocations;
  int32_t remaining = s_remaining.load();
  while (remaining >= 0) {
    if (remaining == 0) return false;
    if (s_remaining.compare_exchange_weak(remaining, remaining - 1)) return true;
  }
  return true;
}
}  // namespace

FailingAllocation::FailingAllocation(int32_t succeed) { s_remaining = succeed; }
FailingAllocation::~FailingAllocation() { s_remaining = -1; }

int32_t NothrowAllocations() { return s_allocations.load(); }

// The blocks come from the ordinary operators of the same form, so that
// delete and delete[] (and a sanitizer's checks) stay matched.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (!Allowed()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (!Allowed()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
