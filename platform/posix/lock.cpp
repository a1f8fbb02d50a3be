// The re-entrant lock on POSIX: a recursive pthread mutex kept in the lock's
// own storage.
#include "platform/lock.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

static_assert(sizeof(pthread_mutex_t) <= sizeof(platformLock), "mutex fits the storage");
static_assert(alignof(pthread_mutex_t) <= 8, "mutex alignment fits the storage");

namespace {

pthread_mutex_t* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

}  // namespace

platformLock::platformLock() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t* mutex = new (m_storage) pthread_mutex_t;
  // Initialising a recursive mutex only fails when the system is out of
  // resources; a lock that does not lock would corrupt its owner silently.
  if (pthread_mutex_init(mutex, &attributes) != 0) std::abort();
  pthread_mutexattr_destroy(&attributes);
}

platformLock::~platformLock() { pthread_mutex_destroy(Native(m_storage)); }

void platformLock::Enter() { pthread_mutex_lock(Native(m_storage)); }

void platformLock::Leave() { pthread_mutex_unlock(Native(m_storage)); }
