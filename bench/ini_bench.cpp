// INI documents.
//
// ini_load: a 5 MB file of 2,000 sections of 50 keys each. The subject
//   loads the UTF-16LE file through "FMG" and reads every key with GetString
//   in file order, with no memory manager (its blocks from the C library);
//   the baseline is inih parsing the same text in UTF-8 from its file, with a
//   handler that copies every value (what a reader of each key gets). Goal:
//   at most 0.75 of inih's time. kestrova_heap is the same load with the
//   memory manager attached, as the game loads every document: its blocks
//   come from the private heap.
// ini_lookup: GetInt of every key of one section of 5,000 keys, in file
//   order (baseline: one comparison per lookup) and in a shuffled order
//   (goal: at most twice the file-order time). Counter ns_per_lookup.
#include <benchmark/benchmark.h>
#include <ini.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "core/memory_manager.h"
#include "files/file_manager.h"
#include "glue/module_variables.h"
#include "ini/ini_file.h"

namespace {

constexpr int kSections = 2000;
constexpr int kKeys = 50;
constexpr int kLookupKeys = 5000;

using bench::SystemPath;
using bench::WriteWhole;

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  out.reserve(2 + ascii.size() * 2);
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

struct Fixture {
  bench::ScratchFolder folder{"ini-bench"};
  std::u16string wideFile;   // UTF-16LE, for the document
  std::string utf8File;      // the same text in UTF-8, for inih
  std::u16string lookupFile;
  std::vector<std::u16string> sections;
  std::vector<std::u16string> keys;        // per section, in file order
  std::vector<std::u16string> lookupKeys;  // of the lookup section, in file order
  size_t textBytes = 0;
  fmgFileManagerClass files;

  Fixture() {
    std::string text;
    char line[128];
    for (int k = 0; k < kKeys; ++k) {
      std::snprintf(line, sizeof line, "Key%02dName", k);
      keys.push_back(std::u16string(line, line + std::strlen(line)));
    }
    for (int s = 0; s < kSections; ++s) {
      std::snprintf(line, sizeof line, "Section%05d", s);
      sections.push_back(std::u16string(line, line + std::strlen(line)));
      text.append("[").append(line).append("]\r\n");
      for (int k = 0; k < kKeys; ++k) {
        std::snprintf(line, sizeof line, "Key%02dName = value %d of section %d, some text\r\n", k, k, s);
        text += line;
      }
      text += "\r\n";
    }
    textBytes = text.size();
    WriteWhole(folder / "big_utf16.ini", Utf16Le(text));
    WriteWhole(folder / "big_utf8.ini", text);
    wideFile = SystemPath(folder / "big_utf16.ini");
    utf8File = (folder / "big_utf8.ini").string();

    std::string lookup = "[Lookup]\r\n";
    for (int k = 0; k < kLookupKeys; ++k) {
      std::snprintf(line, sizeof line, "Entry%04d", k);
      lookupKeys.push_back(std::u16string(line, line + std::strlen(line)));
      lookup.append(line).append("=").append(std::to_string(k)).append("\r\n");
    }
    WriteWhole(folder / "lookup.ini", Utf16Le(lookup));
    lookupFile = SystemPath(folder / "lookup.ini");

    files.Initialise();
    g_pFileManager = &files;
  }
  ~Fixture() {
    g_pFileManager = nullptr;
    files.Shutdown();
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// Attaches the memory manager while it lives, as the shell does for the
// whole run; blocks it gave out still go back to it after it is detached.
class ManagerAttached {
 public:
  ManagerAttached() {
    static const bool made = [] {
      InitMemoryManager();
      g_pMemoryManager = nullptr;
      return GetMemoryManager().Heap() != nullptr;
    }();
    if (!made) std::abort();
    g_pMemoryManager = &GetMemoryManager();
  }
  ~ManagerAttached() { g_pMemoryManager = nullptr; }
  ManagerAttached(const ManagerAttached&) = delete;
  ManagerAttached& operator=(const ManagerAttached&) = delete;
};

void LoadAndReadDocument(benchmark::State& state, bool attached) {
  Fixture& data = Data();
  char16_t value[128];
  std::optional<ManagerAttached> manager;
  if (attached) manager.emplace();
  for (auto _ : state) {
    iniFileClass doc(data.wideFile.c_str(), 0, 0);
    for (const std::u16string& section : data.sections) {
      for (const std::u16string& key : data.keys) {
        doc.GetString(section.c_str(), key.c_str(), u"", value, 128, 0);
        benchmark::DoNotOptimize(value[0]);
      }
    }
    if (doc.GetSectionCount() != kSections) state.SkipWithError("sections missing");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.textBytes));
  if (!attached) state.SetLabel("peer=baseline goal=0.75");
}
BENCHMARK_CAPTURE(LoadAndReadDocument, malloc, false)->Name("ini_load/kestrova")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadAndReadDocument, attached, true)->Name("ini_load/kestrova_heap")->Unit(benchmark::kMillisecond);

int CopyValue(void* user, const char*, const char*, const char* value) {
  char* out = static_cast<char*>(user);
  std::strncpy(out, value, 127);
  out[127] = 0;
  return 1;
}

void ParseWithInih(benchmark::State& state) {
  Fixture& data = Data();
  char value[128];
  for (auto _ : state) {
    if (ini_parse(data.utf8File.c_str(), CopyValue, value) != 0) state.SkipWithError("inih failed");
    benchmark::DoNotOptimize(value[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.textBytes));
}
BENCHMARK(ParseWithInih)->Name("ini_load/baseline")->Unit(benchmark::kMillisecond);

void LookupKeys(benchmark::State& state, bool shuffled) {
  Fixture& data = Data();
  iniFileClass doc(data.lookupFile.c_str(), 0, 0);
  std::vector<const char16_t*> order;
  for (const std::u16string& key : data.lookupKeys) order.push_back(key.c_str());
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(42));
  int64_t sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const char16_t* key : order) sum += doc.GetInt(u"Lookup", key, -1);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  benchmark::DoNotOptimize(sum);
  const int64_t lookups = state.iterations() * static_cast<int64_t>(order.size());
  state.SetItemsProcessed(lookups);
  state.counters["ns_per_lookup"] = elapsed.count() / static_cast<double>(lookups);
  if (shuffled) state.SetLabel("goal=2");
}
BENCHMARK_CAPTURE(LookupKeys, file_order, false)->Name("ini_lookup/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LookupKeys, shuffled, true)->Name("ini_lookup/shuffled")->Unit(benchmark::kMicrosecond);

}  // namespace
