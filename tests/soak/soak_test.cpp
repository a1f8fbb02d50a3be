// The soak: the staged demo game plays many unattended rounds (menu, flight,
// menu ...) in one run and logs its figures after every phase
// (KESTROVA_FIGURES). Nothing it holds may grow once the first ten rounds
// have settled it: not the private heap's live bytes or its memory after
// compaction, not the handles, threads, loaded modules or TLS slots, the
// resident size by no more than 5%, and the C run-time's heap (Windows) by
// no more than the stated bytes per load of a module with thread-local
// objects (CrtHeapAllowance). With
// every flight the flight engine also loads SoakTls
// (modules/test/soak_round_module.cpp), a module that throws and keeps a
// thread_local.
//
// KESTROVA_SOAK_ROUNDS sets the number of rounds (200 unless set);
// scripts/soak runs this program with its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_sandbox.h"

#ifndef KESTROVA_TEST_MODULES_DIR
#error "KESTROVA_TEST_MODULES_DIR must name the folder of the test modules (SoakTls)"
#endif
#ifndef KESTROVA_DEMO_EXIT_RAN
#error "KESTROVA_DEMO_EXIT_RAN must give the exit code of a run that went well"
#endif

namespace {


constexpr int32_t kSettled = 10;  // rounds that may still grow
constexpr double kResidentSlack = 1.05;
// Under AddressSanitizer the resident size is mostly the sanitizer's own
// (the shadow of every module load, its allocator's caches) and grows with
// every round: it is shown but not judged. The other figures still are.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgeResident = false;
#else
constexpr bool kJudgeResident = true;
#endif

// What the C run-time's heap (crt-heap, Windows) is allowed to grow by
// from the tenth round to the end of round `round`, measured under Wine and
// documented in the README (Running the program): each load of SoakTls
// keeps kCrtHeapBytesPerTlsLoad bytes that its unload does not give back,
// its thread_local and the C++ library's per-thread exception state of its
// copy, new objects of libgcc's shared TLS emulation at each load; the
// emulation's index array of this thread, one 4-byte slot per such object
// ever made, doubles when it fills: at most 4 * (2 * objects + 33) bytes in
// all. The demo's modules keep nothing.
constexpr int64_t kCrtHeapBytesPerTlsLoad = 20;
constexpr int64_t kSoakTlsObjects = 2;  // TLS objects of each SoakTls load, one per flight

int64_t CrtHeapAllowance(int32_t round) {
  const int64_t indexArray = 4 * (2 * kSoakTlsObjects * round + 33);
  return kCrtHeapBytesPerTlsLoad * (round - kSettled) + indexArray;
}

// The figures of one "figures after <phase> <n>: key=value ..." line.
struct Figures {
  std::string phase;
  int32_t number = 0;
  std::map<std::string, int64_t> values;
};

bool ParseFigures(const std::string& text, Figures* out) {
  const std::string head = "figures after ";
  if (text.rfind(head, 0) != 0) return false;
  std::istringstream in(text.substr(head.size()));
  std::string number;
  in >> out->phase >> number;
  if (number.empty() || number.back() != ':') return false;
  out->number = std::atoi(number.c_str());
  std::string pair;
  while (in >> pair) {
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) return false;
    out->values[pair.substr(0, equals)] = std::strtoll(pair.c_str() + equals + 1, nullptr, 10);
  }
  return true;
}

int32_t RoundsWanted() {
  const char* text = std::getenv("KESTROVA_SOAK_ROUNDS");
  const int32_t rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 200;
}

void PrintTable(const std::vector<std::string>& keys, const std::vector<Figures>& rounds) {
  std::cout << std::setw(8) << "round";
  for (const std::string& key : keys) std::cout << std::setw(13) << key;
  std::cout << "\n";
  for (size_t index : {size_t{0}, size_t{kSettled - 1}, rounds.size() - 1}) {
    if (index >= rounds.size()) continue;
    std::cout << std::setw(8) << rounds[index].number;
    for (const std::string& key : keys) std::cout << std::setw(13) << rounds[index].values.at(key);
    std::cout << "\n";
  }
}

TEST(Soak, NothingGrowsAfterTheFirstTenRounds) {
  const int32_t wanted = RoundsWanted();
  DemoSandbox box;
  box.Setting("Debug", "OutputLevel", "1");
  box.Setting("Demo", "Rounds", std::to_string(wanted));
  box.Environment("KESTROVA_FIGURES=1");
  // SoakTls, loaded with every flight engine: a module that throws and
  // keeps a thread_local (modules/test/soak_round_module.cpp).
  for (const auto& entry : std::filesystem::directory_iterator(KESTROVA_TEST_MODULES_DIR)) {
    if (entry.path().stem() == "SoakTls") {
      std::filesystem::copy_file(entry.path(), box.Start() / "Core" / entry.path().filename());
    }
  }
  box.Setting("Demo", "FlightModule", "SoakTls");
  const DemoSandbox::Result run = box.Run({}, nullptr, 60000 + static_cast<uint32_t>(wanted) * 1000);
  ASSERT_TRUE(run.ended) << "the program did not end";
  EXPECT_EQ(run.exitCode, KESTROVA_DEMO_EXIT_RAN);

  // A first start misses only the player's options and the build record.
  for (const std::string& error : box.Texts("error")) {
    const bool firstStart = error.find("\\Options.ini not found!") != std::string::npos ||
                            error.find("\\BuildVersion.ini not found!") != std::string::npos;
    EXPECT_TRUE(firstStart) << error;
  }

  std::vector<Figures> rounds;  // after each flight
  std::vector<Figures> ends;
  for (const std::string& text : box.Texts("system")) {
    Figures figures;
    if (!ParseFigures(text, &figures)) continue;
    if (figures.phase == "flight") rounds.push_back(figures);
    if (figures.phase == "end") ends.push_back(figures);
  }
  ASSERT_FALSE(rounds.empty()) << "no figures logged";
  std::vector<std::string> keys = {"heap-in-use", "heap-held", "handles", "threads", "modules", "resident"};
  if (rounds[0].values.count("tls") != 0) keys.push_back("tls");
  if (rounds[0].values.count("crt-heap") != 0) keys.push_back("crt-heap");
  for (const Figures& round : rounds) {
    for (const std::string& key : keys) ASSERT_EQ(round.values.count(key), 1u) << key << " in round " << round.number;
  }
  PrintTable(keys, rounds);  // also when a round is missing: how far it came
  ASSERT_EQ(static_cast<int32_t>(rounds.size()), wanted) << "rounds played";
  ASSERT_EQ(ends.size(), 1u);
  int32_t soakTlsLoads = 0;
  for (const std::string& text : box.Texts("system")) {
    if (text == "caught its exception, counted 1") ++soakTlsLoads;
  }
  EXPECT_EQ(soakTlsLoads, wanted) << "SoakTls loaded, threw and counted in a new thread_local with every flight";
  EXPECT_EQ(ends[0].values["modules"], 0) << "every module unloaded at the end";
  if (wanted <= kSettled) return;

  const Figures& settled = rounds[kSettled - 1];
  for (const std::string& key : keys) {
    if (key == "resident" && !kJudgeResident) continue;
    const int64_t base = settled.values.at(key);
    for (size_t i = kSettled; i < rounds.size(); ++i) {
      int64_t limit = base;
      if (key == "resident") limit = static_cast<int64_t>(static_cast<double>(base) * kResidentSlack);
      if (key == "crt-heap") limit = base + CrtHeapAllowance(rounds[i].number);
      const int64_t value = rounds[i].values.at(key);
      if (value > limit) {
        ADD_FAILURE() << key << " grows: " << base << " after round " << kSettled << ", " << value << " after round "
                      << rounds[i].number;
        break;
      }
    }
  }
}

}  // namespace
