// Atomic values on Windows: the interlocked functions (full barrier).
#include "platform/atomic.h"

#include <windows.h>

static_assert(sizeof(LONG) == sizeof(int32_t), "LONG is 32 bits");

int32_t AtomicIncrement(volatile int32_t* value) {
  return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}

int32_t AtomicDecrement(volatile int32_t* value) {
  return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}

int32_t AtomicLoad(volatile int32_t* value) {
  // An exchange of 0 for 0 changes nothing and reads with a full barrier.
  return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(value), 0, 0);
}

void AtomicStore(volatile int32_t* value, int32_t to) {
  InterlockedExchange(reinterpret_cast<volatile LONG*>(value), to);
}
