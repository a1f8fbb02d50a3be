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
#include "platform/window.h"
#include "shell/application_shell.h"
#include "platform/text.h"
#include "tests/modules/module_host.h"

namespace {

using LibraryManagerStress = ModuleTest;

constexpr int32_t kThreads = 6;

// Rounds per thread; loading a DLL under Wine is slower.
int32_t Rounds() { return std::u16string(LibraryDefaultExtension()) == u"DLL" ? 400 : 1500; }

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

// The "APP" object against the library manager. The main thread pumps
// messages whose callback loads and unloads a module (taking the library
// manager's lock) while module threads load modules whose InitDLL asks
// "APP" with that lock held. Neither side may hold its lock while it calls
// out into the other.
constexpr uint32_t kLoadingMessage = kWmUser + 0x51;

void LoadAndUnloadGamma(uintptr_t, intptr_t) {
  dllLibraryManagerClass& libraries = ModuleWorld::Get().Libraries();
  if (libraries.LoadModule(u"TstGamma") != 0) libraries.UnloadModule(u"TstGamma");
}

TEST_F(LibraryManagerStress, PumpedCallbacksLoadModulesWhileModuleThreadsAskTheShell) {
  appApplicationShellClass& shell = GetApplicationShellObject();
  ASSERT_EQ(World().Registry().RegisterInterface(u"APP", static_cast<appIApplicationShellClass*>(&shell), nullptr), 1);
  shell.AddMessageCallback(kLoadingMessage, &LoadAndUnloadGamma);

  auto run = std::async(std::launch::async, [] {
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        std::mt19937 random(0xA99u + static_cast<uint32_t>(t));
        dllLibraryManagerClass& libraries = ModuleWorld::Get().Libraries();
        for (int32_t round = 0; round < Rounds() / 2; ++round) {
          const char16_t* module = kModules[random() % 2];  // Alpha or Beta
          if (libraries.LoadModule(module) != 0) libraries.UnloadModule(module);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  int32_t pumped = 0;
  while (run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the pump and the module threads did not finish: deadlock\n");
      std::abort();
    }
    WinPostMessage(nullptr, kLoadingMessage, 0, 0);
    shell.PumpMessages();
    ++pumped;
  }
  run.get();
  shell.RemoveMessageCallback(kLoadingMessage, &LoadAndUnloadGamma);
  EXPECT_EQ(World().Registry().UnregisterInterface(u"APP"), 1);

  for (int32_t round = 0; round < 4 && !World().Loaded().empty(); ++round) Libraries().UnloadAllModules();
  EXPECT_TRUE(World().Loaded().empty());
  EXPECT_GT(pumped, 0);
  EXPECT_GT(Recorder().Count(u"Gamma InitDLL"), 0) << "the callback loaded the module";
  for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
    const std::u16string module(name);
    EXPECT_EQ(Recorder().Count(module + u" InitDLL"), Recorder().Count(module + u" ExitDLL")) << "module " << WideToUtf8(name);
  }
}

}  // namespace
