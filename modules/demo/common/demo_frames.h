#pragma once
// Frame pacing through the shell's clock ("CLK"), held for the life of the
// pacer (the length of one Run).
#include <cstdint>

#include "interfaces/clk_clock.h"
#include "modules/demo/common/demo_module.h"

class demoFramePacer {
 public:
  demoFramePacer() : m_clock(u"CLK") {}

  // false when there is no clock: the caller cannot pace frames.
  bool Ready() const { return static_cast<bool>(m_clock); }
  // Takes a reading: the first frame starts now.
  void Begin() {
    if (!m_clock) return;
    m_clock->UpdateClock();
    m_nStart = m_clock->GetTime();
  }
  // Ends a frame milliseconds after the start of the frame (WaitFrame), then
  // takes the reading that starts the next one.
  void EndFrame(uint32_t milliseconds) {
    if (!m_clock) return;
    m_clock->WaitFrame(milliseconds);
    m_clock->UpdateClock();
  }
  // The length of the frame that just ended, in seconds.
  float DeltaSeconds() { return m_clock ? m_clock->GetFrameDeltaSeconds() : 0.0f; }
  // Milliseconds from Begin to the last reading.
  uint32_t Elapsed() { return m_clock ? m_clock->GetTime() - m_nStart : 0; }

 private:
  demoHeld<clkIClockClass> m_clock;
  uint32_t m_nStart = 0;
};
