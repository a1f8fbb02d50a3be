// Timers on Win32: performance counter, multimedia timer, Sleep, affinity.
#include "platform/clock.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>

int32_t ClockCounterFrequency(int64_t* frequency) {
  LARGE_INTEGER value;
  // Success promises a frequency above zero, so a caller can divide by it.
  if (!QueryPerformanceFrequency(&value) || value.QuadPart <= 0) return 0;
  if (frequency != nullptr) *frequency = value.QuadPart;
  return 1;
}

int64_t ClockCounter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

// Wraps to 0 after 2^32 ms, about 49.7 days; compare two readings by unsigned subtraction.
uint32_t ClockMilliseconds() { return timeGetTime(); }

int32_t ClockTimerCaps(uint32_t* minPeriod, uint32_t* maxPeriod) {
  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return 0;
  if (minPeriod != nullptr) *minPeriod = caps.wPeriodMin;
  if (maxPeriod != nullptr) *maxPeriod = caps.wPeriodMax;
  return 1;
}

// Each call needs a matching ClockEndPeriod with the same ms.
void ClockBeginPeriod(uint32_t ms) { timeBeginPeriod(ms); }
void ClockEndPeriod(uint32_t ms) { timeEndPeriod(ms); }
int32_t ClockPeriodRequests() { return 0; }

void ClockSleep(uint32_t ms) { Sleep(ms); }

void ClockPinThread(platformAffinity* saved) {
  // Cleared first, so that after any early return below ClockRestoreThread has nothing to undo.
  saved->saved = 0;
  const DWORD cpu = GetCurrentProcessorNumber();
  // Shifting by the width of the mask or more would be undefined.
  if (cpu >= sizeof(DWORD_PTR) * 8) return;
  const DWORD_PTR one = static_cast<DWORD_PTR>(1) << cpu;
  const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), one);
  // Zero means the call failed and the affinity is unchanged.
  if (previous == 0) return;
  if (previous == one) return;  // it was pinned there already
  // The old mask is kept as raw bytes; ClockRestoreThread copies them back the same way.
  std::memcpy(saved->mask, &previous, sizeof previous);
  saved->saved = 1;
}

void ClockRestoreThread(const platformAffinity* saved) {
  if (saved == nullptr || !saved->saved) return;
  DWORD_PTR previous;
  std::memcpy(&previous, saved->mask, sizeof previous);
  SetThreadAffinityMask(GetCurrentThread(), previous);
}
