// The re-entrant lock on Windows: a critical section kept in the lock's own
// storage, so that the header needs no windows.h.
#include "platform/lock.h"

#include <windows.h>

#include <new>

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(platformLock), "critical section fits the storage");
static_assert(alignof(CRITICAL_SECTION) <= 8, "critical section alignment fits the storage");

namespace {
CRITICAL_SECTION* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

platformLock::platformLock() {
  // Cannot fail on Windows Vista and later.
  InitializeCriticalSection(new (m_storage) CRITICAL_SECTION);
}

platformLock::~platformLock() { DeleteCriticalSection(Native(m_storage)); }

void platformLock::Enter() { EnterCriticalSection(Native(m_storage)); }

void platformLock::Leave() { LeaveCriticalSection(Native(m_storage)); }
