#pragma once
// clkClockClass: the process's one clock ("CLK").
//
// Raw time is the performance counter in milliseconds (low 32 bits) when the
// counter exists, else the system's millisecond timer; every read is taken
// with the thread pinned to the processor it runs on, its affinity saved
// before and restored after (see platform/clock.h). Elapsed time is raw time minus the base set by
// ResetClock, where a raw time at most 500 ms below the base counts as 0
// and one further below as a wrap of the 32-bit time: (4294967295 - base) +
// raw, one less than the true distance.
//
// The system timers are reached through a clkTimeSource, the platform's in
// the product; tests hand a clock one of their own.
#include <cstdint>

#include "interfaces/clk_clock.h"
#include "platform/clock.h"
#include "platform/lock.h"

// The system facilities the clock uses; each member matches the platform
// function of the same name in platform/clock.h.
class clkTimeSource {
 public:
  virtual int32_t CounterFrequency(int64_t* frequency) = 0;
  virtual int64_t Counter() = 0;
  virtual uint32_t Milliseconds() = 0;
  virtual int32_t TimerCaps(uint32_t* minPeriod, uint32_t* maxPeriod) = 0;
  virtual void BeginPeriod(uint32_t ms) = 0;
  virtual void EndPeriod(uint32_t ms) = 0;
  virtual void Sleep(uint32_t ms) = 0;
  virtual void PinThread(platformAffinity* saved) = 0;
  virtual void RestoreThread(const platformAffinity* saved) = 0;

 protected:
  ~clkTimeSource() = default;
};

class clkClockClass : public clkIClockClass {
 public:
  // source null: the platform's timers. A source must outlive the clock.
  explicit clkClockClass(clkTimeSource* source = nullptr);
  clkClockClass(const clkClockClass&) = delete;
  clkClockClass& operator=(const clkClockClass&) = delete;

  void ResetClock() override;
  void SetFrameTime(uint32_t milliseconds) override;
  uint32_t GetTime() override;
  float GetTimeSeconds() override;
  void UpdateClock() override;
  uint32_t GetFrameDelta() override;
  float GetFrameDeltaSeconds() override;
  float GetFrameRate() override;
  void WaitFrame(uint32_t milliseconds) override;
  void SetFixedStep(int32_t enable, uint32_t step) override;

  // The start-up of RegisterClock, holding the lock: finds the counter (or
  // the timer's capabilities), requests the timer period, sets the frame
  // time to it and resets. Without a counter: "Unable to get TimeCaps!"
  // (error) when the capabilities cannot be read, "Not enough timer
  // resolution (%d,%d)!" (error, minimum and maximum period) when the
  // minimum period is above 17 ms; then it stops there, leaving no timer
  // period, no frame time and no base.
  void StartUp();
  // Holding the lock, gives the stored timer period back to the system
  // timer.
  void EndTimerPeriod();

  // The fields, for inspection.
  uint32_t TimerPeriod() const { return m_uTimerPeriod; }
  uint32_t Base() const { return m_uBase; }
  uint32_t Last() const { return m_uLast; }
  uint32_t FrameTime() const { return m_uFrameTime; }
  int32_t FixedStep() const { return m_bFixedStep; }
  uint32_t Step() const { return m_uStep; }
  float InverseStep() const { return m_fInverseStep; }
  int32_t CounterAvailable() const { return m_bCounterAvailable; }
  double MillisecondsPerTick() const { return m_dMillisecondsPerTick; }

 private:
  clkTimeSource& Source();
  uint32_t RawTime();
  uint32_t ElapsedTime();

  uint32_t m_uTimerPeriod = 0;
  uint32_t m_uBase = 0;
  uint32_t m_uLast = 0;
  uint32_t m_uFrameTime = 0;
  uint32_t m_uTime = 0;
  uint32_t m_uDelta = 0;
  float m_fTimeSeconds = 0.0f;
  float m_fDeltaSeconds = 0.0f;
  float m_fFrameRate = 0.0f;
  int32_t m_bFixedStep = 0;
  uint32_t m_uStep = 0;
  float m_fInverseStep = 0.0f;
  platformLock m_Lock;
  int32_t m_bCounterAvailable = 0;
  double m_dMillisecondsPerTick = 0.0;
  clkTimeSource* m_pSource;
};

// The process's clock.
clkClockClass& GetClockObject();
// Starts the clock (StartUp) and registers it as "CLK" (null owner), also
// when the start-up stopped early: the registry's result, 0 when there is no
// registry.
int32_t RegisterClock();
// Gives the timer period back (EndTimerPeriod) and unregisters "CLK": the
// registry's result, 0 when there is no registry.
int32_t UnregisterClock();
