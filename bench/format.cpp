// The formatter against the C library's snprintf on the formats the system
// uses most: a listing line with a string, a fixed-width hex number, a real.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "util/format.h"

namespace {

// The count of eight is a power of two, so the loops below wrap the index with & 7. Changing the
// count means changing both masks.
const int kValues[] = {7, 4096, 123456, -42, 2147483647, 0, 99, 65535};

void LineSnprintf(benchmark::State& state) {
  char out[128];
  int i = 0;
  for (auto _ : state) {
    const int v = kValues[i++ & 7];
    // i has already been incremented here, so the first line formats i = 1, v = 7 and v / 3 = 2.
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%6d: Offset=%10d, Size=%10d, %s", i, v, v / 3,
                                           "Data\\Menu\\MenuSystem.ini"));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(LineSnprintf)->Name("format_line/baseline");

void LineFormatString(benchmark::State& state) {
  char16_t out[128];
  int i = 0;
  for (auto _ : state) {
    const int v = kValues[i++ & 7];
    // The capacity is given in char16_t elements; sizeof out would be 256 here.
    benchmark::DoNotOptimize(FormatString(out, 128, u"%6d: Offset=%10d, Size=%10d, %s", i, v, v / 3,
                                          u"Data\\Menu\\MenuSystem.ini"));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(LineFormatString)->Name("format_line/FormatString");

void HexSnprintf(benchmark::State& state) {
  char out[32];
  unsigned long v = 0x9e3779b9ul;
  for (auto _ : state) {
    // A new number each pass; unsigned overflow wraps. The mask below keeps the low 32 bits, so
    // the output stays at ten characters even where unsigned long has 64 bits.
    v = v * 1103515245ul + 12345ul;
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "0x%08lx", v & 0xfffffffful));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(HexSnprintf)->Name("format_hex/baseline");

void HexFormatString(benchmark::State& state) {
  char16_t out[32];
  unsigned long v = 0x9e3779b9ul;
  for (auto _ : state) {
    v = v * 1103515245ul + 12345ul;
    benchmark::DoNotOptimize(FormatString(out, 32, u"0x%08lx", v & 0xfffffffful));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(HexFormatString)->Name("format_hex/FormatString");

void RealSnprintf(benchmark::State& state) {
  char out[64];
  double v = 0.5;
  for (auto _ : state) {
    // Runs 0.5, 1.059, 1.963462 and so on, restarting above 1e6. The text therefore never exceeds
    // seven digits before the point, which fits the buffer.
    v = v * 1.618 + 0.25;
    if (v > 1e6) v = 0.5;
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%f", v));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(RealSnprintf)->Name("format_real/baseline");

void RealFormatString(benchmark::State& state) {
  char16_t out[64];
  double v = 0.5;
  for (auto _ : state) {
    // Same recurrence and restart as in RealSnprintf, so both benchmarks format the same values.
    v = v * 1.618 + 0.25;
    if (v > 1e6) v = 0.5;
    benchmark::DoNotOptimize(FormatString(out, 64, u"%f", v));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(RealFormatString)->Name("format_real/FormatString");

}  // namespace
