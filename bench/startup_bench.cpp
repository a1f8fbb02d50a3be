// Start-up of the demo game: from starting the staged program to the first
// menu Run, beside a small program that only loads and frees the nineteen
// demo modules with the platform's loader (programs/load_modules.cpp).
//
// The program runs in a sandbox (a copy of the staged tree as its start
// directory, KESTROVA_HOME for every folder it writes) with the default
// settings; a menu file in the player's menu folder makes the first menu
// screen last no frame and end the game, so each run is the start-up, the
// first menu Run, and the shutdown after it. The sandbox is made and played
// once before the timing, so the runs measured are second starts (the
// options file and the build record exist). Each iteration is one process,
// timed from its start to its end. Goal: at most 1.5 times the floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "platform/process.h"
#include "platform/text.h"

#ifndef KESTROVA_BENCH_STAGE_DIR
#error "KESTROVA_BENCH_STAGE_DIR must name the staged tree"
#endif
#ifndef KESTROVA_BENCH_LOAD_MODULES
#error "KESTROVA_BENCH_LOAD_MODULES must name the floor program"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kModules[] = {
    "InputManager", "SoundManager", "TextManager", "ControlMap", "ObjectManager", "GraphicsEngine",
    "TerrainEngine", "MissionManager", "DisplayManager", "Fader", "MenuSystem", "ParticleSystem",
    "EnvironmentSystem", "WorldManager", "ViewManager", "MessageSystem", "SpeechSystem", "FlightEngine",
    "NetworkLayer"};

std::u16string Wide(const std::string& s) { return Utf8ToWide(s.c_str()); }

std::string Internal(const fs::path& path) {
  std::string out = path.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// One process from its start to its end: its exit code and how long it took.
struct Timed {
  int32_t exitCode = -1;
  double seconds = 0.0;
};

Timed RunOnce(const fs::path& program, const std::vector<std::u16string>& arguments, const fs::path& folder,
              const std::vector<std::u16string>& environment) {
  Timed out;
  const Clock::time_point start = Clock::now();
  platformProcess* process =
      ProcStart(program.u16string().c_str(), arguments, folder.u16string().c_str(), environment);
  if (process == nullptr) return out;
  if (!ProcWait(process, 60000, &out.exitCode)) out.exitCode = -1;
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ProcClose(process);
  return out;
}

// The sandbox of the demo runs, made once per benchmark.
class Sandbox {
 public:
  Sandbox() {
    fs::create_directories(m_root / "home");
    fs::copy(fs::path(KESTROVA_BENCH_STAGE_DIR), Install(), fs::copy_options::recursive);
    std::ofstream(Install() / "Kestrova.INI", std::ios::binary)
        << "[Directory]\r\nGameDirectory=" << Internal(Game()) << "\r\n";
    fs::create_directories(Game() / "Menu");
    std::ofstream(Game() / "Menu" / "MenuSystem.ini", std::ios::binary)
        << "[MainScreen]\r\nFrames=0\r\nNext=Quit\r\n";
  }
  fs::path Install() const { return m_root / "install"; }
  fs::path Game() const { return m_root / "game"; }
  std::vector<std::u16string> Environment() const { return {Wide("KESTROVA_HOME=" + (m_root / "home").string())}; }

 private:
  bench::ScratchFolder m_root{"startup-bench"};
};

void StartToFirstMenuRun(benchmark::State& state) {
  Sandbox box;
  const fs::path program = box.Install() / "Kestrova";
  if (RunOnce(program, {}, box.Install(), box.Environment()).exitCode != 0) {
    state.SkipWithError("the staged program did not run");
    return;
  }
  for (auto _ : state) {
    const Timed run = RunOnce(program, {}, box.Install(), box.Environment());
    if (run.exitCode != 0) {
      state.SkipWithError("the staged program failed");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  state.SetLabel("goal=1.5");
}
BENCHMARK(StartToFirstMenuRun)
    ->Name("startup/demo_to_first_menu_run")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void LoadAndFreeModules(benchmark::State& state) {
  std::vector<std::u16string> arguments = {Wide((fs::path(KESTROVA_BENCH_STAGE_DIR) / "Core").string())};
  for (const char* name : kModules) arguments.push_back(Wide(name));
  const fs::path program(KESTROVA_BENCH_LOAD_MODULES);
  for (auto _ : state) {
    const Timed run = RunOnce(program, arguments, fs::current_path(), {});
    if (run.exitCode != 0) {
      state.SkipWithError("the floor program failed");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
}
BENCHMARK(LoadAndFreeModules)
    ->Name("startup/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
