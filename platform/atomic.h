#pragma once
// Atomic 32-bit counts (Win32 Interlocked*, GCC builtins on POSIX).
// Each returns the value after the change; full memory barrier.
#include <cstdint>

int32_t AtomicIncrement(volatile int32_t* value);
int32_t AtomicDecrement(volatile int32_t* value);
