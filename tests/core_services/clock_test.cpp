// The clock's arithmetic on a time source the test sets, its start-up
// failures, and one short run on the platform's timers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "interfaces/dbg_debug.h"
#include "tests/support/recording_debug.h"

namespace {

// Time that moves only when the clock sleeps or the test says so (and, when
// asked, a little at every read so that spinning ends). The counter ticks in
// microseconds; the millisecond timer follows it.
class FakeTime final : public clkTimeSource {
 public:
  // The flags and periods are what StartUp asks for, so a test sets them before calling it. With
  // hasCounter false the clock falls back to the millisecond timer and its caps.
  bool hasCounter = true;
  bool hasCaps = true;
  uint32_t minPeriod = 1;
  uint32_t maxPeriod = 1000000;
  int64_t micros = 0;
  // At 0, time stands still between reads, and a loop that spins until a later time would never
  // end. Tests that reach such a loop need a positive value here.
  int64_t microsPerRead = 0;
  std::vector<uint32_t> sleeps;
  std::vector<uint32_t> begun;
  std::vector<uint32_t> ended;
  // Counts readings of either time source, so a test can prove that a call took none or exactly
  // one.
  int32_t reads = 0;
  int32_t pinned = 0;  // pins not yet restored
  // Stays true once set: a nested pin, a restore without a pin, or a read outside a pin each leave
  // their mark until a test looks at it.
  bool badNesting = false;

  void SetMilliseconds(int64_t ms) { micros = ms * 1000; }
  void Advance(int64_t ms) { micros += ms * 1000; }

  int32_t CounterFrequency(int64_t* frequency) override {
    if (!hasCounter) return 0;
    *frequency = 1000000;
    return 1;
  }
  int64_t Counter() override { return Read(); }
  // Both sources share one time value. The division drops the part below a millisecond and the
  // cast keeps the low 32 bits, as a wrapping timer would.
  uint32_t Milliseconds() override { return static_cast<uint32_t>(Read() / 1000); }
  int32_t TimerCaps(uint32_t* low, uint32_t* high) override {
    if (!hasCaps) return 0;
    *low = minPeriod;
    *high = maxPeriod;
    return 1;
  }
  void BeginPeriod(uint32_t ms) override { begun.push_back(ms); }
  void EndPeriod(uint32_t ms) override { ended.push_back(ms); }
  // Moves time by exactly the requested amount, with no overshoot, so the expected times in the
  // tests can be exact.
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    Advance(ms);
  }
  void PinThread(platformAffinity* saved) override {
    if (pinned != 0) badNesting = true;
    ++pinned;
    saved->saved = 1;
  }
  void RestoreThread(const platformAffinity*) override {
    if (pinned != 1) badNesting = true;
    --pinned;
  }

 private:
  int64_t Read() {
    if (pinned != 1) badNesting = true;  // every read is taken pinned
    ++reads;
    // Time moves before it is returned, so the first reading already includes one step.
    micros += microsPerRead;
    return micros;
  }
};

// A clock started on fake time at 5000 ms.
struct StartedClock {
  // Declared before the clock, which takes its address: members are built in this order and
  // destroyed in reverse, so the time source outlives the clock.
  FakeTime time;
  clkClockClass clock{&time};
  StartedClock() {
    time.SetMilliseconds(5000);
    clock.StartUp();
    // Drops the sleep made by the reset inside StartUp, so that tests see only the sleeps they
    // cause themselves.
    time.sleeps.clear();
  }
};

TEST(ClockStartUp, WithTheCounterRequestsOneMillisecondAndResets) {
  StartedClock c;
  EXPECT_EQ(c.clock.CounterAvailable(), 1);
  EXPECT_EQ(c.clock.TimerPeriod(), 1u);
  EXPECT_EQ(c.time.begun, std::vector<uint32_t>{1});
  EXPECT_EQ(c.clock.FrameTime(), 1u);
  // 1000 milliseconds divided by 1000000 ticks per second.
  EXPECT_DOUBLE_EQ(c.clock.MillisecondsPerTick(), 0.001);
  EXPECT_EQ(c.clock.Base(), 5001u);  // after the reset's 1 ms sleep
  EXPECT_EQ(c.clock.GetTime(), 0u);
  EXPECT_EQ(c.clock.GetFrameDelta(), 0u);
  EXPECT_FALSE(c.time.badNesting);
  EXPECT_EQ(c.time.pinned, 0);
}

// The reset sleeps 1 ms at a time and stops once the raw time exceeds 1000. From 0 that takes 1001
// sleeps, and the base becomes 1001; from 5000 a single sleep is enough.
TEST(ClockStartUp, ResetWaitsUntilTheRawTimeIsAboveOneSecond) {
  FakeTime time;
  clkClockClass clock(&time);
  time.SetMilliseconds(0);
  clock.StartUp();
  EXPECT_EQ(time.sleeps.size(), 1001u);
  EXPECT_EQ(clock.Base(), 1001u);
}

TEST(ClockStartUp, WithoutCounterUsesTheTimersMinimumPeriod) {
  FakeTime time;
  time.hasCounter = false;
  time.minPeriod = 5;
  time.SetMilliseconds(7000);
  clkClockClass clock(&time);
  clock.StartUp();
  EXPECT_EQ(clock.CounterAvailable(), 0);
  EXPECT_EQ(clock.TimerPeriod(), 5u);
  EXPECT_EQ(time.begun, std::vector<uint32_t>{5});
  EXPECT_EQ(clock.FrameTime(), 5u);
  // The reset still sleeps 1 ms, not the 5 ms period: 7000 + 1.
  EXPECT_EQ(clock.Base(), 7001u);
  time.Advance(20);
  clock.UpdateClock();
  EXPECT_EQ(clock.GetTime(), 20u);
}

// Either failure leaves period, frame time and base at 0, because StartUp returns before it begins
// a period or resets. The second message carries the minimum and maximum from the caps.
TEST(ClockStartUp, FailuresReportAndStopBeforeTheTimerPeriod) {
  struct Case {
    bool hasCaps;
    uint32_t minPeriod;
    const char16_t* message;
  };
  const Case cases[] = {
      {false, 1, u"Unable to get TimeCaps!"},
      {true, 18, u"Not enough timer resolution (18,1000000)!"},
  };
  for (const Case& c : cases) {
    FakeTime time;
    time.hasCounter = false;
    time.hasCaps = c.hasCaps;
    time.minPeriod = c.minPeriod;
    time.SetMilliseconds(9000);
    clkClockClass clock(&time);
    RecordMessages messages;
    clock.StartUp();
    const auto lines = messages.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, dbgKindError);
    EXPECT_EQ(lines[0].text, c.message);
    EXPECT_TRUE(time.begun.empty());
    EXPECT_TRUE(time.sleeps.empty());
    EXPECT_EQ(clock.TimerPeriod(), 0u);
    EXPECT_EQ(clock.FrameTime(), 0u);
    EXPECT_EQ(clock.Base(), 0u);
    // No base: readings count from the timer's origin until a reset.
    clock.UpdateClock();
    EXPECT_EQ(clock.GetTime(), 9000u);
    clock.EndTimerPeriod();
    // EndTimerPeriod passes on the stored period as it is, here 0.
    EXPECT_EQ(time.ended, std::vector<uint32_t>{0});
  }
}

// The boundary of the resolution check: 17 passes without a message, while 18 fails in the test
// above.
TEST(ClockStartUp, SeventeenMillisecondsIsStillEnough) {
  FakeTime time;
  time.hasCounter = false;
  time.minPeriod = 17;
  time.SetMilliseconds(2000);
  clkClockClass clock(&time);
  RecordMessages messages;
  clock.StartUp();
  EXPECT_TRUE(messages.Lines().empty());
  EXPECT_EQ(clock.TimerPeriod(), 17u);
}

TEST(ClockUpdate, DeltaSecondsAndRate) {
  StartedClock c;
  c.time.Advance(16);
  c.clock.UpdateClock();
  EXPECT_EQ(c.clock.GetTime(), 16u);
  EXPECT_EQ(c.clock.GetFrameDelta(), 16u);
  EXPECT_FLOAT_EQ(c.clock.GetFrameDeltaSeconds(), 0.016f);
  // 1000 / 16 = 62.5 frames per second.
  EXPECT_FLOAT_EQ(c.clock.GetFrameRate(), 62.5f);
  EXPECT_FLOAT_EQ(c.clock.GetTimeSeconds(), 0.016f);
  // The raw time goes from 5017.0 to 5017.7 ms and is cut to 5017, so the delta is 0. The rate is
  // then -1, a marker in place of a division by zero.
  c.time.micros += 700;  // less than a millisecond later
  c.clock.UpdateClock();
  EXPECT_EQ(c.clock.GetFrameDelta(), 0u);
  EXPECT_EQ(c.clock.GetFrameDeltaSeconds(), 0.0f);
  EXPECT_EQ(c.clock.GetFrameRate(), -1.0f);
  EXPECT_EQ(c.clock.GetTime(), 16u);
}

// Time is read in UpdateClock alone; the getters return what it stored, so all code within a frame
// sees the same time.
TEST(ClockUpdate, GettersReadNoTime) {
  StartedClock c;
  c.time.Advance(40);
  c.clock.UpdateClock();
  const int32_t reads = c.time.reads;
  c.time.Advance(100);
  EXPECT_EQ(c.clock.GetTime(), 40u);
  EXPECT_EQ(c.clock.GetFrameDelta(), 40u);
  c.clock.GetTimeSeconds();
  c.clock.GetFrameDeltaSeconds();
  c.clock.GetFrameRate();
  EXPECT_EQ(c.time.reads, reads);
}

// A raw time up to 500 ms below the base counts as no time elapsed. Further below, it is taken as
// a wrap of the 32-bit timer: the distance from the base to 0xFFFFFFFF plus the raw time. For 600
// ms below, that is 4294962294 + 4401 = 4294966695.
TEST(ClockUpdate, ElapsedTimeBelowTheBase) {
  struct Case {
    int64_t below;  // raw time this far below the base
    uint32_t elapsed;
  };
  const uint32_t base = 5001;
  const Case cases[] = {
      {0, 0},
      {300, 0},
      {500, 0},
      {501, (0xFFFFFFFFu - base) + (base - 501)},
      {600, (0xFFFFFFFFu - base) + (base - 600)},
  };
  for (const Case& k : cases) {
    StartedClock c;
    ASSERT_EQ(c.clock.Base(), base);
    c.time.SetMilliseconds(base - k.below);
    c.clock.UpdateClock();
    EXPECT_EQ(c.clock.GetTime(), k.elapsed) << k.below << " ms below";
  }
}

TEST(ClockUpdate, RawTimeIsTheLowThirtyTwoBitsOfTheCounterMilliseconds) {
  StartedClock c;
  // The counter passes 2^32 ms: the raw time starts again near 0, which the
  // elapsed time takes as a wrap.
  c.time.SetMilliseconds(4294967296LL + 10);
  c.clock.UpdateClock();
  // A raw time of 10 lies 4991 ms below the base, well past the 500 ms tolerance, so the wrap
  // formula applies.
  EXPECT_EQ(c.clock.GetTime(), (0xFFFFFFFFu - 5001u) + 10u);
}

// With a step of 10, 21 ms becomes 30 while an exact 20 stays 20. A frame of 0 ms still counts as
// one whole step, so the frame time is never 0 here.
TEST(ClockUpdate, FixedStepRoundsTheFrameTimeUpToWholeSteps) {
  struct Case {
    uint32_t since;
    uint32_t frameTime;
  };
  const Case cases[] = {{25, 30}, {10, 10}, {5, 10}, {0, 10}, {20, 20}, {21, 30}, {100, 100}};
  for (const Case& k : cases) {
    StartedClock c;
    c.clock.SetFixedStep(1, 10);
    c.time.Advance(k.since);
    c.clock.UpdateClock();
    EXPECT_EQ(c.clock.FrameTime(), k.frameTime) << k.since << " ms";
    EXPECT_EQ(c.clock.GetFrameDelta(), k.since);  // the delta stays the real one
  }
}

// A step of 0 turns the mode off even when enabled, and the inverse is then 0 instead of 1 / 0.
TEST(ClockUpdate, FixedStepSwitchesOffWithAZeroEnableOrStep) {
  StartedClock c;
  c.clock.SetFixedStep(1, 8);
  EXPECT_EQ(c.clock.FixedStep(), 1);
  EXPECT_EQ(c.clock.Step(), 8u);
  EXPECT_FLOAT_EQ(c.clock.InverseStep(), 0.125f);
  c.clock.SetFixedStep(1, 0);
  EXPECT_EQ(c.clock.FixedStep(), 0);
  EXPECT_EQ(c.clock.Step(), 0u);
  EXPECT_EQ(c.clock.InverseStep(), 0.0f);
  c.clock.SetFixedStep(1, 8);
  c.clock.SetFixedStep(0, 8);
  EXPECT_EQ(c.clock.FixedStep(), 0);
  // Without a fixed step the frame time is what was last stored.
  c.clock.SetFrameTime(33);
  c.time.Advance(50);
  c.clock.UpdateClock();
  EXPECT_EQ(c.clock.FrameTime(), 33u);
}

// The sleep is the wait less 2 ms, and waits of 2 ms or less only spin: 16 sleeps 14, 3 sleeps 1.
// The rest is spent reading the time until the target, counted from the last UpdateClock.
TEST(ClockWait, SleepsToTwoMillisecondsBeforeTheTargetThenSpins) {
  struct Case {
    uint32_t ms;
    std::vector<uint32_t> sleeps;
  };
  const Case cases[] = {{0, {}}, {1, {}}, {2, {}}, {3, {1}}, {16, {14}}};
  for (const Case& k : cases) {
    StartedClock c;
    // Each read adds 0.05 ms; without it the spin would never reach its target.
    c.time.microsPerRead = 50;
    c.clock.UpdateClock();
    const uint32_t last = c.clock.Last();
    c.clock.WaitFrame(k.ms);
    EXPECT_EQ(c.time.sleeps, k.sleeps) << "WaitFrame(" << k.ms << ")";
    // Taken from the field directly, since a read through the clock would move the time being
    // checked.
    const uint32_t now = static_cast<uint32_t>(c.time.micros / 1000) - c.clock.Base();
    EXPECT_GE(now - last, k.ms);
    EXPECT_LE(now - last, k.ms + 1);  // spinning stops as soon as the target is reached
  }
}

// The sleep length comes from the argument alone, so 14 ms are slept although 30 have already
// passed. The single read afterwards finds 44 ms elapsed, beyond the 16 wanted, and the wait ends.
TEST(ClockWait, ALongFrameReturnsAfterTheSleepWithoutSpinning) {
  StartedClock c;
  c.clock.UpdateClock();
  c.time.Advance(30);  // the frame already took longer than the wait
  const int32_t reads = c.time.reads;
  c.clock.WaitFrame(16);
  EXPECT_EQ(c.time.sleeps, std::vector<uint32_t>{14});
  EXPECT_EQ(c.time.reads, reads + 1);
}

// Runs on the real machine, so only the lower bound is tight. The upper one leaves room for a busy
// scheduler to delay the thread.
TEST(ClockPlatform, RealTimersPaceAFrame) {
  clkClockClass clock;
  clock.StartUp();
  EXPECT_EQ(clock.CounterAvailable(), 1);
  EXPECT_EQ(clock.TimerPeriod(), 1u);
  EXPECT_GT(clock.Base(), 1000u);
  clock.UpdateClock();
  clock.WaitFrame(5);
  clock.UpdateClock();
  EXPECT_GE(clock.GetFrameDelta(), 5u);
  EXPECT_LT(clock.GetFrameDelta(), 1000u);
  // Ends the 1 ms timer period that StartUp requested.
  clock.EndTimerPeriod();
}

}  // namespace
