// Timers on POSIX: CLOCK_MONOTONIC, nanosleep, sched affinity; a stand-in
// for the system timer's period (see platform/clock.h).
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

static_assert(sizeof(cpu_set_t) <= sizeof(platformAffinity::mask), "a CPU set fits the saved mask");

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

void ClockPinThread(platformAffinity* saved) {
  saved->saved = 0;
  const int cpu = sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE) return;
  cpu_set_t current;
  CPU_ZERO(&current);
  if (sched_getaffinity(0, sizeof current, &current) != 0) return;
  // Already pinned there: nothing to change or give back.
  if (CPU_COUNT(&current) == 1 && CPU_ISSET(cpu, &current)) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) return;
  std::memcpy(saved->mask, &current, sizeof current);
  saved->saved = 1;
}

void ClockRestoreThread(const platformAffinity* saved) {
  if (saved == nullptr || !saved->saved) return;
  cpu_set_t previous;
  std::memcpy(&previous, saved->mask, sizeof previous);
  sched_setaffinity(0, sizeof previous, &previous);
}
