// Extracting a flat catalog: kestrova-cat extract of 16,000 members into one
// empty folder, beside writing the same files there with plain open, write
// and close (the floor). Goal: at most three times the floor. Each
// iteration writes into a new folder; only the writing is timed.
//
//   extract/baseline     open(O_CREAT | O_EXCL), write, close of every file
//   extract/kestrova_cat RunCatTool extract CATALOG -C FOLDER
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "cat_tool.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With kSize this makes 8,192,000 bytes of member data.
constexpr int32_t kMembers = 16000;
constexpr int32_t kSize = 512;

using bench::Put16;
using bench::Put32;

// Builds the catalog once and hands out target folders. Both benchmarks use the same names and
// data, so they write the same files.
struct Fixture {
  bench::ScratchFolder folder{"extract-bench"};
  fs::path catalog;
  std::vector<std::string> names;
  std::string data;  // every member's bytes (the same for all)
  // Number of the next target folder, counted across both benchmarks.
  int32_t round = 0;

  Fixture() {
    char name[32];
    for (int32_t i = 0; i < kMembers; ++i) {
      // Names such as FILE00007.DAT, with no folder part, so the extracted files land side by side
      // in the target.
      std::snprintf(name, sizeof name, "FILE%05d.DAT", i);
      names.emplace_back(name);
    }
    data.assign(kSize, 'k');
    // Version 1, one extension "DAT", each member's own copy of the data.
    std::string out;
    for (char c : std::string("CAT")) Put16(out, static_cast<uint32_t>(c));
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 0);
    Put32(out, kMembers);
    Put32(out, 1);
    Put32(out, static_cast<uint32_t>(kMembers) * kSize);
    // The header takes 24 bytes and the extension 12. Each 13-character name adds 12 + 2 * 14 =
    // 40, so the table is 640,036 bytes long, member 0 starts there and member 1 at 640,548.
    uint32_t table = 24 + 4 + 8;
    for (const std::string& n : names) table += 12 + 2 * static_cast<uint32_t>(n.size() + 1);
    for (int32_t i = 0; i < kMembers; ++i) {
      Put32(out, table + static_cast<uint32_t>(i) * kSize);
      Put32(out, kSize);
      Put32(out, 2 * static_cast<uint32_t>(names[i].size() + 1));
      for (char c : names[i]) Put16(out, static_cast<uint32_t>(c));
      Put16(out, 0);
    }
    Put32(out, 8);
    for (char c : std::string("DAT")) Put16(out, static_cast<uint32_t>(c));
    Put16(out, 0);
    // Repeated for each member in record order, to match the offsets written above.
    for (int32_t i = 0; i < kMembers; ++i) out += data;
    catalog = folder / "flat.cat";
    bench::WriteWhole(catalog, out);
  }
  // A new empty folder to write into.
  fs::path Target() {
    // The number goes up with each call (out0, out1 and so on), so a folder left behind by a
    // failed removal is not used again.
    const fs::path target = folder / ("out" + std::to_string(round++));
    fs::create_directories(target);
    return target;
  }
  void Remove(const fs::path& target) {
    std::error_code ignored;
    fs::remove_all(target, ignored);
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// Drops the tool's output, so that printing adds nothing to the time. It reports no terminal and
// 80 columns, and its input is empty.
class SilentConsole final : public CatConsole {
 public:
  void Output(const void*, int32_t) override {}
  void Error(const char16_t*) override { ++errors; }
  bool ErrorIsTerminal() override { return false; }
  char16_t Separator() override { return u'/'; }
  int32_t Columns() override { return 80; }
  int32_t ReadInput(void*, int32_t) override { return 0; }
  int32_t errors = 0;
};

void WritePlain(benchmark::State& state) {
  Fixture& data = Data();
  for (auto _ : state) {
    const fs::path target = data.Target();
    // Put together before the clock starts; joining it with each name is still timed.
    const std::string prefix = target.string() + "/";
    bool ok = true;
    const Clock::time_point start = Clock::now();
    for (const std::string& name : data.names) {
      // O_EXCL makes the open fail if the file exists, so the floor includes creating each file
      // and cannot pass by overwriting.
      const int fd = ::open((prefix + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ok = ok && fd >= 0 && ::write(fd, data.data.data(), data.data.size()) == static_cast<ssize_t>(data.data.size());
      ok = ok && fd >= 0 && ::close(fd) == 0;
    }
    // The benchmark takes this value, in seconds, as the iteration's time. Making the folder and
    // removing it lie outside the two clock readings.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    data.Remove(target);
    if (!ok) state.SkipWithError("a file could not be written");
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
// UseManualTime is needed for SetIterationTime to count. MinTime asks for at least one second of
// that measured time.
BENCHMARK(WritePlain)->Name("extract/baseline")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void Extract(benchmark::State& state) {
  Fixture& data = Data();
  const fs::path catalog = data.catalog;
  for (auto _ : state) {
    const fs::path target = data.Target();
    SilentConsole console;
    // Built afresh per iteration because the target changes, and before the clock starts.
    const std::vector<std::u16string> arguments = {u"extract", catalog.u16string(), u"-C", target.u16string(),
                                                   u"--quiet"};
    const Clock::time_point start = Clock::now();
    const int32_t status = RunCatTool(arguments, console);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // Must come before Remove, which deletes the evidence. Beside the status it looks for the last
    // member, FILE15999.DAT, as a cheap sign that the extraction reached the end.
    const bool whole = status == 0 && fs::exists(target / data.names.back());
    data.Remove(target);
    if (!whole) state.SkipWithError("the extraction failed");
  }
  // Counts files, so the reported rate is files per second and compares directly with the
  // baseline's.
  state.SetItemsProcessed(state.iterations() * kMembers);
  state.SetLabel("goal=3");
}
BENCHMARK(Extract)->Name("extract/kestrova_cat")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
