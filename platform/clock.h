#pragma once
// Timers of the system: the high-resolution counter, the millisecond timer
// and its period, sleeping, and pinning a thread to one processor while it
// reads a counter.
//
// Win32: QueryPerformanceFrequency / QueryPerformanceCounter, timeGetTime,
// timeGetDevCaps, timeBeginPeriod / timeEndPeriod, Sleep,
// SetThreadAffinityMask.
// POSIX: CLOCK_MONOTONIC in nanoseconds is the counter (frequency 10^9) and,
// in milliseconds, the millisecond timer. There is no system timer period to
// request: the capabilities are reported as 1 to 1000000 ms, and begin and
// end only count the requests (ClockPeriodRequests). Sleeps use nanosleep.
// CLOCK_MONOTONIC reads the same on every processor, so pinning leaves the
// thread's affinity as it is.
// Every function is safe from any thread.
#include <cstdint>

// 1 and the counts per second in *frequency when the high-resolution counter
// exists; 0 otherwise.
int32_t ClockCounterFrequency(int64_t* frequency);
// The high-resolution counter now.
int64_t ClockCounter();
// The system's millisecond time (wraps after 2^32 ms).
uint32_t ClockMilliseconds();
// 1 and the smallest and largest timer periods in ms; 0 when they cannot be
// read.
int32_t ClockTimerCaps(uint32_t* minPeriod, uint32_t* maxPeriod);
// Requests / gives back a system timer period of ms (pairs must match).
void ClockBeginPeriod(uint32_t ms);
void ClockEndPeriod(uint32_t ms);
// POSIX: begin requests minus end requests so far (always 0 on Win32).
int32_t ClockPeriodRequests();
// Sleeps at least ms milliseconds (0: gives up the rest of the time slice).
void ClockSleep(uint32_t ms);

// A thread's saved processor affinity.
struct platformAffinity {
  int32_t saved;                  // 1 when the fields below hold a mask to restore
  alignas(8) unsigned char mask[128];  // Win32: DWORD_PTR; POSIX: cpu_set_t
};
// Saves the calling thread's affinity in *saved and pins the thread to the
// processor it is running on, so that a counter read that follows is taken
// on that one processor without moving the thread (pinning every read to one
// fixed processor would make each read wait for that processor, and frame
// pacing depend on its load). When the thread is pinned there already, or
// the affinity cannot be read or set, nothing changes (saved->saved is 0);
// on POSIX nothing ever changes (see above).
void ClockPinThread(platformAffinity* saved);
// Gives the thread back the affinity saved by ClockPinThread.
void ClockRestoreThread(const platformAffinity* saved);
