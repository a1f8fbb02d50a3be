/*
 * Turns a raw millisecond count into game time: time since a base, the last frame's length in
 * milliseconds and seconds, and the frame rate. StartUp chooses between the high-resolution
 * counter and the millisecond timer, then resets the base. After that UpdateClock takes one
 * reading per frame, and the getters return what it stored. StartUp calls ResetClock, which calls
 * UpdateClock, all with m_Lock held, so the lock must allow the same thread to take it again.
 * RegisterClock starts the shared clock before publishing it as "CLK".
 */
#include "core/clock.h"

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"

namespace {

// The platform's timers.
class PlatformTimeSource final : public clkTimeSource {
 public:
  int32_t CounterFrequency(int64_t* frequency) override { return ClockCounterFrequency(frequency); }
  int64_t Counter() override { return ClockCounter(); }
  uint32_t Milliseconds() override { return ClockMilliseconds(); }
  int32_t TimerCaps(uint32_t* minPeriod, uint32_t* maxPeriod) override { return ClockTimerCaps(minPeriod, maxPeriod); }
  void BeginPeriod(uint32_t ms) override { ClockBeginPeriod(ms); }
  void EndPeriod(uint32_t ms) override { ClockEndPeriod(ms); }
  void Sleep(uint32_t ms) override { ClockSleep(ms); }
  void PinThread(platformAffinity* saved) override { ClockPinThread(saved); }
  void RestoreThread(const platformAffinity* saved) override { ClockRestoreThread(saved); }
};

PlatformTimeSource s_PlatformTimeSource;
clkClockClass s_Clock;

// Timer periods above this are too coarse for frame timing.
constexpr uint32_t kCoarsestPeriod = 17;

// value rounded to a 32-bit float. A plain conversion may keep more
// precision where the compiler computes in wider registers (x87), which
// would change the rounding of the fixed step.
float ToFloat(double value) {
  // The volatile store forces the value into 32 bits, dropping any extra register precision.
  const volatile float stored = static_cast<float>(value);
  return stored;
}

}  // namespace

clkClockClass::clkClockClass(clkTimeSource* source) : m_pSource(source) {}

clkTimeSource& clkClockClass::Source() { return m_pSource != nullptr ? *m_pSource : s_PlatformTimeSource; }

uint32_t clkClockClass::RawTime() {
  clkTimeSource& source = Source();
  platformAffinity saved;
  source.PinThread(&saved);
  uint32_t raw;
  if (m_bCounterAvailable) {
    const double ms = static_cast<double>(source.Counter()) * m_dMillisecondsPerTick;
    // Drops the fraction, then keeps the low 32 bits. Going through 64-bit integers matters
    // because converting a double too large for uint32_t directly is undefined.
    raw = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ms)));
  } else {
    raw = source.Milliseconds();
  }
  source.RestoreThread(&saved);
  return raw;
}

// With a base of 5000, a raw reading of 5200 gives 200 and one of 4700 gives 0.
uint32_t clkClockClass::ElapsedTime() {
  const uint32_t raw = RawTime();
  if (raw >= m_uBase) return raw - m_uBase;
  if (m_uBase - raw <= 500) return 0;  // a small step backwards is no time
  return (0xFFFFFFFFu - m_uBase) + raw;  // the time has wrapped
}

void clkClockClass::StartUp() {
  platformLockGuard hold(m_Lock);
  clkTimeSource& source = Source();
  int64_t frequency = 0;
  // The frequency must be positive because it is the divisor below; 10,000,000 ticks a second
  // gives 0.0001 ms per tick.
  m_bCounterAvailable = source.CounterFrequency(&frequency) && frequency > 0 ? 1 : 0;
  m_fInverseStep = 0.0f;
  m_dMillisecondsPerTick = 0.0;
  m_bFixedStep = 0;
  m_uStep = 0;
  if (m_bCounterAvailable) {
    m_uTimerPeriod = 1;
    m_dMillisecondsPerTick = 1000.0 / static_cast<double>(frequency);
  } else {
    uint32_t minPeriod = 0;
    uint32_t maxPeriod = 0;
    if (!source.TimerCaps(&minPeriod, &maxPeriod)) {
      dbgPrintError(u"Unable to get TimeCaps!");
      return;
    }
    if (minPeriod > kCoarsestPeriod) {
      dbgPrintError(u"Not enough timer resolution (%d,%d)!", static_cast<int32_t>(minPeriod),
                    static_cast<int32_t>(maxPeriod));
      return;
    }
    m_uTimerPeriod = minPeriod;
  }
  source.BeginPeriod(m_uTimerPeriod);
  m_uFrameTime = m_uTimerPeriod;
  // Must come last: it reads the time, which depends on the counter flag and the tick length set
  // above.
  ResetClock();
}

void clkClockClass::EndTimerPeriod() {
  platformLockGuard hold(m_Lock);
  // Must pass the same period that StartUp gave to BeginPeriod.
  Source().EndPeriod(m_uTimerPeriod);
}

void clkClockClass::ResetClock() {
  platformLockGuard hold(m_Lock);
  do {
    Source().Sleep(1);
    m_uBase = RawTime();
  } while (m_uBase <= 1000);
  m_uLast = 0;
  m_uDelta = 0;
  UpdateClock();
}

void clkClockClass::SetFrameTime(uint32_t milliseconds) {
  platformLockGuard hold(m_Lock);
  m_uFrameTime = milliseconds;
}

// Returns the time of the last UpdateClock without reading the timer, so it stays the same between
// updates.
uint32_t clkClockClass::GetTime() {
  platformLockGuard hold(m_Lock);
  return m_uTime;
}

float clkClockClass::GetTimeSeconds() {
  platformLockGuard hold(m_Lock);
  return m_fTimeSeconds;
}

void clkClockClass::UpdateClock() {
  platformLockGuard hold(m_Lock);
  m_uDelta = 0;
  if (m_bFixedStep) {
    m_uFrameTime = m_uStep;
    const uint32_t since = ElapsedTime() - m_uLast;
    if (since > m_uStep) {
      // The frame time becomes the elapsed time rounded up to whole steps.
      const float steps = ToFloat(static_cast<double>(static_cast<float>(since) * m_fInverseStep));
      int64_t n = static_cast<int64_t>(steps);
      if (steps > 0.0f && static_cast<float>(n) != steps) ++n;
      m_uFrameTime = static_cast<uint32_t>(static_cast<uint64_t>(n) * m_uStep);
    }
  }
  const uint32_t t = ElapsedTime();
  m_uTime = t;
  m_uDelta = t - m_uLast;
  m_uLast = t;
  m_fTimeSeconds = ToFloat(t * 0.001);
  m_fDeltaSeconds = ToFloat(m_uDelta * 0.001);
  // A delta of 16 ms gives about 62.5; a zero delta gives -1 instead of dividing by zero.
  m_fFrameRate = m_fDeltaSeconds > 0.0f ? ToFloat(1.0f / m_fDeltaSeconds) : -1.0f;
}

uint32_t clkClockClass::GetFrameDelta() {
  platformLockGuard hold(m_Lock);
  return m_uDelta;
}

float clkClockClass::GetFrameDeltaSeconds() {
  platformLockGuard hold(m_Lock);
  return m_fDeltaSeconds;
}

float clkClockClass::GetFrameRate() {
  platformLockGuard hold(m_Lock);
  return m_fFrameRate;
}

// Sleeps for all but the last 2 ms and spins for the rest, since a sleep can end late: 16 sleeps
// 14. Call UpdateClock once per frame, because this method leaves m_uLast unchanged.
void clkClockClass::WaitFrame(uint32_t milliseconds) {
  platformLockGuard hold(m_Lock);
  if (milliseconds > 2) Source().Sleep(milliseconds - 2);
  // Measured from the last update: spins until the frame has lasted long enough.
  while (ElapsedTime() - m_uLast < milliseconds) {
  }
}

void clkClockClass::SetFixedStep(int32_t enable, uint32_t step) {
  platformLockGuard hold(m_Lock);
  // A zero step turns the fixed step off even when enable is set, which keeps the division below
  // from dividing by zero.
  if (enable != 0 && step != 0) {
    m_bFixedStep = 1;
    m_uStep = step;
    m_fInverseStep = 1.0f / static_cast<float>(step);
  } else {
    m_bFixedStep = 0;
    m_uStep = 0;
    m_fInverseStep = 0.0f;
  }
}

clkClockClass& GetClockObject() { return s_Clock; }

int32_t RegisterClock() {
  // Runs before the manager check, so the clock works even when 0 is returned for want of a
  // manager.
  s_Clock.StartUp();
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->RegisterInterface(u"CLK", static_cast<clkIClockClass*>(&s_Clock), nullptr);
}

int32_t UnregisterClock() {
  s_Clock.EndTimerPeriod();
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->UnregisterInterface(u"CLK");
}
