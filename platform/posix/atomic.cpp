// Atomic counts on POSIX: the compiler's atomic builtins, sequentially
// consistent (the full barrier of the Windows interlocked functions).
#include "platform/atomic.h"

int32_t AtomicIncrement(volatile int32_t* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t AtomicDecrement(volatile int32_t* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
