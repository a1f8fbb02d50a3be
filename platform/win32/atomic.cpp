// Atomic counts on Windows: the interlocked functions (full barrier).
#include "platform/atomic.h"

#include <windows.h>

static_assert(sizeof(LONG) == sizeof(int32_t), "LONG is 32 bits");

int32_t AtomicIncrement(volatile int32_t* value) {
  return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}

int32_t AtomicDecrement(volatile int32_t* value) {
  return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}
