#pragma once
// A re-entrant lock (Win32 critical section, POSIX recursive mutex).
// The thread that holds it may take it again; it is free once every Enter has
// its Leave. Not copyable. Construction never fails.
#include <cstdint>

class platformLock {
 public:
  platformLock();
  ~platformLock();
  platformLock(const platformLock&) = delete;
  platformLock& operator=(const platformLock&) = delete;

  void Enter();
  void Leave();

 private:
  // Storage for the native object, big enough for a CRITICAL_SECTION (24/40
  // bytes) or a pthread_mutex_t (40 bytes on x86_64).
  alignas(8) unsigned char m_storage[64];
};

// Holds a lock for the scope.
class platformLockGuard {
 public:
  explicit platformLockGuard(platformLock& lock) : m_lock(lock) { m_lock.Enter(); }
  ~platformLockGuard() { m_lock.Leave(); }
  platformLockGuard(const platformLockGuard&) = delete;
  platformLockGuard& operator=(const platformLockGuard&) = delete;

 private:
  platformLock& m_lock;
};
