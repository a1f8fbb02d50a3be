// Atomic values on POSIX: the compiler's atomic builtins, sequentially
// consistent (the full barrier of the Windows interlocked functions).
#include "platform/atomic.h"

int32_t AtomicIncrement(volatile int32_t* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t AtomicDecrement(volatile int32_t* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t AtomicLoad(volatile int32_t* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }

void AtomicStore(volatile int32_t* value, int32_t to) { __atomic_store_n(value, to, __ATOMIC_SEQ_CST); }
