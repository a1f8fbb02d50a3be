#pragma once
// clkIClockClass ("CLK"): the game's millisecond time base for frame timing.
//
// UpdateClock takes a reading once per frame; the Get operations return what
// the last update stored and read no time themselves. Every operation holds
// the clock's lock for the whole call, so any thread may call them (and
// waits while another thread is inside WaitFrame). The order of the
// operations is part of the module contract.
#include <cstdint>

class clkIClockClass {
 public:
  // Waits until the raw time is above 1000 ms, makes it the base, clears
  // the last reading and the delta, and updates.
  virtual void ResetClock() = 0;
  // Stores the frame time (which no operation of the clock reads).
  virtual void SetFrameTime(uint32_t milliseconds) = 0;
  // Elapsed milliseconds at the last update.
  virtual uint32_t GetTime() = 0;
  // The same in seconds.
  virtual float GetTimeSeconds() = 0;
  // Takes a reading: time, delta since the previous update, their values in
  // seconds and the frame rate; with a fixed step, the frame time too.
  virtual void UpdateClock() = 0;
  // Milliseconds between the last two updates.
  virtual uint32_t GetFrameDelta() = 0;
  // The same in seconds.
  virtual float GetFrameDeltaSeconds() = 0;
  // Updates per second from the last delta; -1.0 when the delta was 0.
  virtual float GetFrameRate() = 0;
  // Returns once milliseconds have passed since the last update: sleeps to
  // 2 ms before that, then spins.
  virtual void WaitFrame(uint32_t milliseconds) = 0;
  // Fixed stepping on with the given step when both are nonzero, else off.
  virtual void SetFixedStep(int32_t enable, uint32_t step) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(clkIClockClass) == sizeof(void*));
