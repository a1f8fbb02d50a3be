// Threads that load, hold, use, give back and unload modules at once. The
// modules hold each other's interfaces (Beta holds Alpha's, Gamma Beta's)
// and Gamma loads and unloads Alpha from its entry points, so delayed
// unloads run on every thread, nested in other unloads, while other threads
// take the two locks from the library manager's side. Nothing may deadlock,
// no interface may be used after its module is gone (a crash, or an
// AddressSanitizer report), and at the end every InitDLL has its ExitDLL.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/library.h"
#include "platform/text.h"
#include "tests/modules/module_host.h"

namespace {

using LibraryManagerStress = ModuleTest;

constexpr int32_t kThreads = 6;

// Rounds per thread. Under Windows every actual load of a module (each
// carries the static thread library) takes one thread-local storage slot
// for good, and a process has about a thousand: the Windows build keeps to
// a few hundred loads so that the rest of the program still has slots.
int32_t Rounds() { return std::u16string(LibraryDefaultExtension()) == u"DLL" ? 120 : 1500; }

const char16_t* const kModules[] = {u"TstAlpha", u"TstBeta", u"TstGamma"};
const char16_t* const kTags[] = {u"TSA", u"TB1", u"TB2", u"TSG"};

struct Tally {
  std::atomic<int32_t> loads{0};
  std::atomic<int32_t> uses{0};
  std::atomic<int32_t> refused{0};
};

void Work(uint32_t seed, Tally& tally) {
  std::mt19937 random(seed);
  ModuleWorld& world = ModuleWorld::Get();
  dllLibraryManagerClass& libraries = world.Libraries();
  const int32_t rounds = Rounds();
  for (int32_t round = 0; round < rounds; ++round) {
    const char16_t* module = kModules[random() % 3];
    const bool loaded = libraries.LoadModule(module) != 0;
    if (loaded) tally.loads++;

    // Hold one or two interfaces of whatever happens to be loaded.
    tstIProbeClass* held[2] = {};
    const char16_t* heldTags[2] = {kTags[random() % 4], kTags[random() % 4]};
    for (int32_t i = 0; i < 2; ++i) {
      if (i == 1 && heldTags[1] == heldTags[0]) break;
      held[i] = world.Probe(heldTags[i]);
      if (held[i] == nullptr) tally.refused++;
    }
    for (tstIProbeClass* probe : held) {
      if (probe == nullptr) continue;
      probe->Ping();
      if (random() % 4 == 0) probe->Churn(3);
      tally.uses++;
    }
    if (random() % 3 == 0) std::this_thread::yield();

    // Give back and unload in a random order: the unload is delayed when an
    // interface is still held, and the release then frees the module.
    const bool unloadFirst = random() % 2 == 0;
    if (unloadFirst && loaded) libraries.UnloadModule(module);
    for (int32_t i = 0; i < 2; ++i) {
      if (held[i] != nullptr) world.Release(heldTags[i], &held[i]);
    }
    if (!unloadFirst && loaded) libraries.UnloadModule(module);
    if (random() % 40 == 0) libraries.UnloadAllModules();
  }
}

TEST_F(LibraryManagerStress, ThreadsLoadHoldReleaseAndUnloadAtOnce) {
  const int32_t debugUses = World().UseCount(u"DBG");
  const int32_t memoryUses = World().UseCount(u"MEM");
  Tally tally;

  auto run = std::async(std::launch::async, [&tally] {
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) threads.emplace_back(Work, 0x5EED0u + static_cast<uint32_t>(t), std::ref(tally));
    for (std::thread& thread : threads) thread.join();
  });
  // A deadlock would leave the threads waiting for good: stop the program
  // with a clear reason instead of waiting for the test runner's time-out.
  if (run.wait_for(std::chrono::minutes(4)) != std::future_status::ready) {
    std::fprintf(stderr, "module threads did not finish: deadlock\n");
    std::abort();
  }
  run.get();

  for (int32_t round = 0; round < 4 && !World().Loaded().empty(); ++round) Libraries().UnloadAllModules();
  EXPECT_TRUE(World().Loaded().empty());
  for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
    const std::u16string module(name);
    EXPECT_EQ(Recorder().Count(module + u" InitDLL"), Recorder().Count(module + u" ExitDLL")) << "module " << WideToUtf8(name);
  }
  for (const char16_t* tag : kTags) EXPECT_EQ(World().Entry(tag), nullptr);
  EXPECT_EQ(World().UseCount(u"TRC"), 0);
  EXPECT_EQ(World().UseCount(u"DBG"), debugUses);
  EXPECT_EQ(World().UseCount(u"MEM"), memoryUses);
  EXPECT_GT(tally.loads.load(), 0);
  EXPECT_GT(tally.uses.load(), 0);
  EXPECT_GT(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstAlpha...") +
                Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstBeta...") +
                Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstGamma..."),
            0);
}

}  // namespace
