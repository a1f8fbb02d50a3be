#pragma once
// Atomic 32-bit values (Win32 Interlocked*, GCC builtins on POSIX), each
// with a full memory barrier.
#include <cstdint>

// Each returns the value after the change.
int32_t AtomicIncrement(volatile int32_t* value);
int32_t AtomicDecrement(volatile int32_t* value);

// Reads the value: what another thread wrote before its AtomicStore of the
// value read is seen by this thread after the load.
int32_t AtomicLoad(volatile int32_t* value);
// Writes the value: what this thread wrote before is seen by a thread that
// reads it with AtomicLoad.
void AtomicStore(volatile int32_t* value, int32_t to);
