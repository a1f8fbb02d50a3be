#pragma once
// The nothrow operators new and new[] of this test program, replaced so that
// tests can count the allocations the code under test makes and make them
// fail on demand (the glue replaces the same operators in the real program).
#include <cstdint>

class FailingAllocation {
 public:
  // While the object lives, allocations after the first `succeed` fail.
  explicit FailingAllocation(int32_t succeed);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// Nothrow allocations made so far (successful or not).
int32_t NothrowAllocations();
