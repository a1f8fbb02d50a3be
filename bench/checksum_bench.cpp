// The file manager's checksum of a 256 MiB file, beside zlib's crc32 and
// libdeflate's libdeflate_crc32 over the same bytes.
//
// checksum_file: every subject reads the file (warm in the page cache) in
//   pieces of 256 KiB and sums it; GetCheckSum does the same through "FMG".
// crc32_memory: the bare functions over the same 256 MiB already in memory.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "files/crc32.h"
#include "files/file_manager.h"
#include "platform/file.h"

namespace {

// 268,435,456 bytes. The size must stay a multiple of 4 for the fill loop in Fixture and must fit
// zlib's 32-bit length type, uInt.
constexpr size_t kFileBytes = size_t{256} << 20;
// The file divides evenly into 1,024 of these pieces.
constexpr int32_t kPiece = 256 * 1024;

// The folder is declared first, so it exists before the constructor body writes into it and is
// removed after the other members are gone.
struct Fixture {
  bench::ScratchFolder folder{"checksum-bench"};
  std::u16string file;  // the system's form
  std::vector<unsigned char> bytes;
  uint32_t expected = 0;

  Fixture() {
    bytes.resize(kFileBytes);
    // A linear congruential generator with a fixed start: unsigned arithmetic wraps at 32 bits,
    // and each value supplies four bytes, lowest first. The file is therefore the same on every
    // run.
    uint32_t x = 12345;
    for (size_t i = 0; i < bytes.size(); i += 4) {
      x = x * 1664525u + 1013904223u;
      for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(x >> (8 * k));
    }
    const std::filesystem::path path = folder / "big.bin";
    bench::WriteWhole(path, bytes.data(), bytes.size());
    file = bench::SystemPath(path);
    // Read once so that every subject finds the file in the page cache.
    std::vector<unsigned char> warm(kPiece);
    const int32_t fd = FileOpen(file.c_str(), kOpenRead);
    while (FileRead(fd, warm.data(), kPiece) > 0) {
    }
    FileClose(fd);
    // zlib's result over the bytes in memory is the reference that Finish holds every subject to.
    expected = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  }
};

// Built by whichever benchmark runs first, before its timed loop. The 256 MiB stay in memory until
// exit.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// Reads the file in pieces and hands each to sum; the checksum at the end.
template <class Sum>
uint32_t SumFile(const std::u16string& file, Sum sum) {
  // Static, so the buffer is allocated once for each type of Sum and not again on later
  // iterations.
  static std::vector<unsigned char> piece(kPiece);
  const int32_t fd = FileOpen(file.c_str(), kOpenRead);
  uint32_t crc = 0;
  // Each call continues from the checksum of the pieces before it, so the result equals one call
  // over the whole file. The start value 0 suits both zlib and libdeflate.
  for (int32_t n; (n = FileRead(fd, piece.data(), kPiece)) > 0;) crc = sum(crc, piece.data(), static_cast<size_t>(n));
  FileClose(fd);
  return crc;
}

// Checks the checksum of the last iteration, outside the timed loop. A file that could not be read
// gives a wrong value here and so fails the run.
void Finish(benchmark::State& state, uint32_t crc) {
  if (crc != Data().expected) state.SkipWithError("wrong checksum");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void FileLibdeflate(benchmark::State& state) {
  const std::u16string& file = Data().file;
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = SumFile(file, [](uint32_t c, const unsigned char* p, size_t n) {
      return libdeflate_crc32(c, p, n);
    });
    benchmark::DoNotOptimize(crc);
  }
  Finish(state, crc);
}
BENCHMARK(FileLibdeflate)->Name("checksum_file/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

void FileZlib(benchmark::State& state) {
  const std::u16string& file = Data().file;
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = SumFile(file, [](uint32_t c, const unsigned char* p, size_t n) {
      return static_cast<uint32_t>(crc32(c, p, static_cast<uInt>(n)));
    });
    benchmark::DoNotOptimize(crc);
  }
  Finish(state, crc);
}
BENCHMARK(FileZlib)->Name("checksum_file/zlib")->Unit(benchmark::kMillisecond)->UseRealTime();

// Registered twice with the same work: peer is null for the comparison with the baseline, or names
// another subject in the label.
void FileGetCheckSum(benchmark::State& state, const char* peer) {
  const std::u16string& file = Data().file;
  // Set up ahead of the loop, so that the time covers GetCheckSum and not the start of the file
  // manager.
  fmgFileManagerClass fm;
  fm.Initialise();
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = fm.GetCheckSum(file.c_str(), fmgSearchDisk);
    benchmark::DoNotOptimize(crc);
  }
  if (peer != nullptr) state.SetLabel(std::string("peer=") + peer);
  Finish(state, crc);
}
BENCHMARK_CAPTURE(FileGetCheckSum, libdeflate, nullptr)
    ->Name("checksum_file/GetCheckSum")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FileGetCheckSum, zlib, "zlib")
    ->Name("checksum_file/GetCheckSum_vs_zlib")->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs sum over the whole buffer in a single call per iteration. Unlike in SumFile, sum takes no
// previous checksum, so the callers pass the start value 0 themselves where their function needs
// one.
template <class Sum>
void Memory(benchmark::State& state, Sum sum) {
  const std::vector<unsigned char>& bytes = Data().bytes;
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = sum(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(crc);
  }
  Finish(state, crc);
}

void MemoryLibdeflate(benchmark::State& state) {
  Memory(state, [](const unsigned char* p, size_t n) { return libdeflate_crc32(0, p, n); });
}
// The memory group keeps the library's default, CPU time, since it does no file access in its
// loop; the file group uses elapsed time.
BENCHMARK(MemoryLibdeflate)->Name("crc32_memory/baseline")->Unit(benchmark::kMillisecond);

void MemoryZlib(benchmark::State& state) {
  Memory(state, [](const unsigned char* p, size_t n) { return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n))); });
}
BENCHMARK(MemoryZlib)->Name("crc32_memory/zlib")->Unit(benchmark::kMillisecond);

void MemoryCrc32(benchmark::State& state) {
  Memory(state, [](const unsigned char* p, size_t n) { return Crc32(p, n); });
  // The label records which implementation Crc32 reports, as the result depends on it.
  state.SetLabel(Crc32Implementation());
}
BENCHMARK(MemoryCrc32)->Name("crc32_memory/Crc32")->Unit(benchmark::kMillisecond);

void MemorySliced(benchmark::State& state) {
  // Takes the previous checksum first; 0 starts a new one.
  Memory(state, [](const unsigned char* p, size_t n) { return Crc32UpdateSliced(0, p, n); });
}
BENCHMARK(MemorySliced)->Name("crc32_memory/slice_by_8")->Unit(benchmark::kMillisecond);

}  // namespace
