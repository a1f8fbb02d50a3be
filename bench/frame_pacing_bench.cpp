// Frame pacing: the clock's WaitFrame(16) beside std::this_thread::sleep_until
// alone, over 1000 frames each. The error of a frame is how far its end lies
// from 16 ms after its start (the clock's update); the median, the 99th
// percentile and the worst are reported in microseconds, while eight other
// threads keep the machine busy (goal: WaitFrame's 99th percentile under
// 50 us). Also the cost of one reading of the clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/clock.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kFrames = 1000;
constexpr auto kFrame = std::chrono::milliseconds(16);

void Report(benchmark::State& state, std::vector<double>& errors) {
  std::sort(errors.begin(), errors.end());
  state.counters["median_us"] = errors[errors.size() / 2];
  state.counters["p99_us"] = errors[errors.size() * 99 / 100];
  state.counters["max_us"] = errors.back();
}

// Eight threads that spin until the object is destroyed.
class BusyThreads {
 public:
  BusyThreads() {
    for (std::thread& t : m_threads) {
      t = std::thread([this] {
        uint64_t n = 0;
        while (!m_stop.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++n);
      });
    }
  }
  ~BusyThreads() {
    m_stop.store(true);
    for (std::thread& t : m_threads) t.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_threads[8];
};

double MicrosecondsOff(Steady::time_point end, Steady::time_point target) {
  return std::fabs(std::chrono::duration<double, std::micro>(end - target).count());
}

void PaceWithWaitFrame(benchmark::State& state) {
  clkClockClass clock;
  clock.StartUp();
  std::vector<double> errors;
  errors.reserve(kFrames);
  BusyThreads busy;
  for (auto _ : state) {
    errors.clear();
    clock.UpdateClock();
    for (int i = 0; i < kFrames; ++i) {
      clock.UpdateClock();
      const Steady::time_point start = Steady::now();
      clock.WaitFrame(16);
      errors.push_back(MicrosecondsOff(Steady::now(), start + kFrame));
    }
  }
  clock.EndTimerPeriod();
  state.SetLabel("peer=sleep_until goal=p99_us<50");
  Report(state, errors);
}
BENCHMARK(PaceWithWaitFrame)->Name("frame_pacing/WaitFrame")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void PaceWithSleepUntil(benchmark::State& state) {
  std::vector<double> errors;
  errors.reserve(kFrames);
  BusyThreads busy;
  for (auto _ : state) {
    errors.clear();
    for (int i = 0; i < kFrames; ++i) {
      const Steady::time_point start = Steady::now();
      std::this_thread::sleep_until(start + kFrame);
      errors.push_back(MicrosecondsOff(Steady::now(), start + kFrame));
    }
  }
  Report(state, errors);
}
BENCHMARK(PaceWithSleepUntil)->Name("frame_pacing/sleep_until")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One reading of the clock (the pinned counter read and the arithmetic of an
// update) beside one reading of the standard steady clock.
void ReadClock(benchmark::State& state) {
  clkClockClass clock;
  clock.StartUp();
  for (auto _ : state) {
    clock.UpdateClock();
    benchmark::DoNotOptimize(clock.GetTime());
  }
  clock.EndTimerPeriod();
  state.SetLabel("peer=steady_clock");
}
BENCHMARK(ReadClock)->Name("clock_read/UpdateClock");

void ReadSteadyClock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Steady::now());
}
BENCHMARK(ReadSteadyClock)->Name("clock_read/steady_clock");

}  // namespace
