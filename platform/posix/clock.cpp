// Timers on POSIX: CLOCK_MONOTONIC, nanosleep, sched affinity; a stand-in
// for the system timer's period (see platform/clock.h).
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int32_t> s_periodRequests{0};

int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int32_t ClockCounterFrequency(int64_t* frequency) {
  timespec resolution;
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 0;
  if (frequency != nullptr) *frequency = 1000000000;
  return 1;
}

int64_t ClockCounter() { return MonotonicNanoseconds(); }

uint32_t ClockMilliseconds() { return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000)); }

int32_t ClockTimerCaps(uint32_t* minPeriod, uint32_t* maxPeriod) {
  if (minPeriod != nullptr) *minPeriod = 1;
  if (maxPeriod != nullptr) *maxPeriod = 1000000;
  return 1;
}

void ClockBeginPeriod(uint32_t) { s_periodRequests.fetch_add(1); }
void ClockEndPeriod(uint32_t) { s_periodRequests.fetch_sub(1); }
int32_t ClockPeriodRequests() { return s_periodRequests.load(); }

void ClockSleep(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// CLOCK_MONOTONIC is one clock for every processor (the kernel keeps it
// consistent), so a read needs no pinning: the thread keeps its affinity.
// Pinning would cost two system calls a read and tie a thread spinning in
// WaitFrame to a processor that a busy thread may share.
void ClockPinThread(platformAffinity* saved) { saved->saved = 0; }

// Nothing was changed by ClockPinThread.
void ClockRestoreThread(const platformAffinity*) {}
