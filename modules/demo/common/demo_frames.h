#pragma once
// Frame pacing through the shell's clock ("CLK"), held for the life of the
// pacer (the length of one Run). When the game plays unattended rounds
// (DemoSoakRounds) the frames do not wait: each ends at once and counts as
// the length it was asked to have.
#include <cstdint>

#include "interfaces/clk_clock.h"
#include "modules/demo/common/demo_module.h"

class demoFramePacer {
 public:
  demoFramePacer() : m_clock(u"CLK"), m_bUnpaced(DemoSoakRounds() > 0) {}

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
    m_nFrameMs = milliseconds;
    if (!m_bUnpaced) m_clock->WaitFrame(milliseconds);
    m_clock->UpdateClock();
  }
  // The length of the frame that just ended, in seconds.
  float DeltaSeconds() {
    if (m_bUnpaced) return static_cast<float>(m_nFrameMs) / 1000.0f;
    return m_clock ? m_clock->GetFrameDeltaSeconds() : 0.0f;
  }
  // Milliseconds from Begin to the last reading.
  uint32_t Elapsed() { return m_clock ? m_clock->GetTime() - m_nStart : 0; }

 private:
  demoHeld<clkIClockClass> m_clock;
  bool m_bUnpaced;
  uint32_t m_nFrameMs = 0;
  uint32_t m_nStart = 0;
};
