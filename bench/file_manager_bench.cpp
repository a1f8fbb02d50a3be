// Opening, reading whole and closing 10,000 small members (1 to 16 KiB) of
// one catalog through the file manager, beside the same files read from an
// uncompressed zip through PhysicsFS, the same files loose on disk, and
// positioned reads of the same byte ranges from one open file (the floor).
//
// Group members (one iteration reads all 10,000 files):
//   baseline         FileReadAt (pread) of every member's range, one descriptor
//   fmg              OpenFile (catalogs only), ReadFile, CloseFile
//   fmg_search_any   the same with search mode 0 (the disk is tried first),
//                    compared with physfs (goal: at most a third of its time)
//   physfs           PHYSFS_openRead, PHYSFS_readBytes, PHYSFS_close on a stored zip
//   loose            fopen/fread/fclose, unbuffered, of the loose files
//   loose_platform   FileOpen/FileRead/FileClose of the loose files
//   fmg_vs_physfs, fmg_vs_loose: fmg again, compared with those peers.
#include <benchmark/benchmark.h>
#include <physfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "files/crc32.h"
#include "files/file_manager.h"
#include "platform/file.h"

namespace {

constexpr int32_t kMembers = 10000;
constexpr int32_t kMaxSize = 16 * 1024;

struct MemberFile {
  std::string name;  // "dir07/file01234.dat"
  std::u16string wide;  // "dir07\file01234.dat"
  std::string bytes;
  int32_t offset = 0;  // in the catalog
};

using bench::Put16;
using bench::Put32;
using bench::SystemPath;
using bench::WriteWhole;

struct Fixture {
  bench::ScratchFolder folder{"fmg-bench"};
  std::vector<MemberFile> members;
  std::u16string catalog;
  std::string zip;
  std::filesystem::path loose;

  Fixture() {
    std::mt19937 random(2024);
    for (int32_t i = 0; i < kMembers; ++i) {
      MemberFile m;
      char name[64];
      std::snprintf(name, sizeof name, "dir%02d/file%05d.dat", i % 100, i);
      m.name = name;
      m.wide.assign(m.name.begin(), m.name.end());
      for (char16_t& c : m.wide) {
        if (c == u'/') c = u'\\';
      }
      m.bytes.resize(1024 + random() % (kMaxSize - 1024 + 1));
      for (char& c : m.bytes) c = static_cast<char>(random());
      members.push_back(std::move(m));
    }
    WriteCatalog();
    WriteZip();
    loose = folder / "loose";
    for (const MemberFile& m : members) WriteWhole(loose / m.name, m.bytes);
    // Keep the loose tree out of the file manager's way: it looks from the
    // current directory, which holds nothing of these names.
    std::filesystem::create_directories(folder / "cwd");
    std::filesystem::current_path(folder / "cwd");
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  }

  // Version 1: header, records, one extension, data in record order.
  void WriteCatalog() {
    std::string table;
    const std::string magic("C\0A\0T\0\0\0", 8);
    table += magic;
    Put16(table, 1);
    Put16(table, 0);
    Put32(table, kMembers);
    Put32(table, 1);
    size_t dataSize = 0;
    for (const MemberFile& m : members) dataSize += m.bytes.size();
    Put32(table, static_cast<uint32_t>(dataSize));
    size_t tableSize = 24 + 4 + 8;  // header, the extension record "DAT"
    for (const MemberFile& m : members) tableSize += 12 + (m.wide.size() + 1) * 2;
    size_t at = tableSize;
    for (MemberFile& m : members) {
      m.offset = static_cast<int32_t>(at);
      at += m.bytes.size();
      Put32(table, static_cast<uint32_t>(m.offset));
      Put32(table, static_cast<uint32_t>(m.bytes.size()));
      Put32(table, static_cast<uint32_t>((m.wide.size() + 1) * 2));
      for (char16_t c : m.wide) Put16(table, (c >= u'a' && c <= u'z') ? c - 32 : c);
      Put16(table, 0);
    }
    Put32(table, 8);
    for (char c : std::string("DAT")) Put16(table, static_cast<uint32_t>(c));
    Put16(table, 0);
    for (const MemberFile& m : members) table += m.bytes;
    WriteWhole(folder / "members.cat", table);
    catalog = SystemPath(folder / "members.cat");
  }

  // A stored (uncompressed) zip of the same files.
  void WriteZip() {
    std::string out;
    std::string central;
    for (const MemberFile& m : members) {
      const uint32_t crc = Crc32(m.bytes.data(), m.bytes.size());
      const uint32_t local = static_cast<uint32_t>(out.size());
      auto common = [&](std::string& s) {
        Put16(s, 10);  // version needed
        Put16(s, 0);   // flags
        Put16(s, 0);   // stored
        Put16(s, 0);   // time
        Put16(s, 0x21);  // date
        Put32(s, crc);
        Put32(s, static_cast<uint32_t>(m.bytes.size()));
        Put32(s, static_cast<uint32_t>(m.bytes.size()));
        Put16(s, static_cast<uint32_t>(m.name.size()));
        Put16(s, 0);  // extra
      };
      Put32(out, 0x04034b50);
      common(out);
      out += m.name;
      out += m.bytes;
      Put32(central, 0x02014b50);
      Put16(central, 20);  // version made by
      common(central);
      Put16(central, 0);  // comment
      Put16(central, 0);  // disk
      Put16(central, 0);  // internal attributes
      Put32(central, 0);  // external attributes
      Put32(central, local);
      central += m.name;
    }
    const uint32_t centralAt = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, kMembers);
    Put16(out, kMembers);
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralAt);
    Put16(out, 0);
    zip = (folder / "members.zip").string();
    WriteWhole(zip, out);
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

std::vector<char>& Buffer() {
  static std::vector<char> buffer(kMaxSize + 1);
  return buffer;
}

// label: "peer=NAME" and a goal, or null.
void Finish(benchmark::State& state, int64_t bytesPerIteration, bool ok, const char* label) {
  if (!ok) state.SkipWithError("a member read wrong");
  if (label != nullptr) state.SetLabel(label);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerIteration);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMembers);
}

int64_t TotalBytes() {
  int64_t total = 0;
  for (const MemberFile& m : Data().members) total += static_cast<int64_t>(m.bytes.size());
  return total;
}

bool Same(const std::vector<char>& buffer, int64_t n, const MemberFile& m) {
  return n == static_cast<int64_t>(m.bytes.size()) && buffer[0] == m.bytes[0] && buffer[n - 1] == m.bytes[n - 1];
}

void Floor(benchmark::State& state) {
  const Fixture& data = Data();
  std::vector<char>& buffer = Buffer();
  const int32_t fd = FileOpen(data.catalog.c_str(), kOpenRead);
  bool ok = fd >= 0;
  for (auto _ : state) {
    for (const MemberFile& m : data.members) {
      const int32_t n = FileReadAt(fd, buffer.data(), static_cast<int32_t>(m.bytes.size()), m.offset);
      ok = ok && Same(buffer, n, m);
    }
  }
  FileClose(fd);
  Finish(state, TotalBytes(), ok, nullptr);
}
BENCHMARK(Floor)->Name("members/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

void FileManager(benchmark::State& state, int32_t mode, const char* label) {
  const Fixture& data = Data();
  std::vector<char>& buffer = Buffer();
  fmgFileManagerClass fm;
  fm.Initialise();
  bool ok = fm.OpenCatalog(data.catalog.c_str()) == 1;
  for (auto _ : state) {
    for (const MemberFile& m : data.members) {
      const fmgFileHandle h = fm.OpenFile(m.wide.c_str(), mode);
      const int32_t n = fm.ReadFile(h, buffer.data(), kMaxSize + 1);
      fm.CloseFile(h);
      ok = ok && Same(buffer, n, m);
    }
  }
  fm.Shutdown();
  Finish(state, TotalBytes(), ok, label);
}
BENCHMARK_CAPTURE(FileManager, catalogs, fmgSearchCatalogs, nullptr)
    ->Name("members/fmg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FileManager, any, fmgSearchAny, "peer=physfs goal=0.33")
    ->Name("members/fmg_search_any")->Unit(benchmark::kMillisecond)->UseRealTime();

void PhysFs(benchmark::State& state) {
  const Fixture& data = Data();
  std::vector<char>& buffer = Buffer();
  bool ok = PHYSFS_init(nullptr) != 0 && PHYSFS_mount(data.zip.c_str(), nullptr, 1) != 0;
  for (auto _ : state) {
    for (const MemberFile& m : data.members) {
      PHYSFS_File* f = PHYSFS_openRead(m.name.c_str());
      const PHYSFS_sint64 n = f != nullptr ? PHYSFS_readBytes(f, buffer.data(), kMaxSize + 1) : -1;
      if (f != nullptr) PHYSFS_close(f);
      ok = ok && Same(buffer, n, m);
    }
  }
  PHYSFS_deinit();
  Finish(state, TotalBytes(), ok, nullptr);
}
BENCHMARK(PhysFs)->Name("members/physfs")->Unit(benchmark::kMillisecond)->UseRealTime();

void LooseStdio(benchmark::State& state) {
  const Fixture& data = Data();
  std::vector<char>& buffer = Buffer();
  std::vector<std::string> paths;
  for (const MemberFile& m : data.members) paths.push_back((data.loose / m.name).string());
  bool ok = true;
  for (auto _ : state) {
    for (size_t i = 0; i < paths.size(); ++i) {
      FILE* f = std::fopen(paths[i].c_str(), "rb");
      int64_t n = -1;
      if (f != nullptr) {
        std::setvbuf(f, nullptr, _IONBF, 0);
        n = static_cast<int64_t>(std::fread(buffer.data(), 1, kMaxSize + 1, f));
        std::fclose(f);
      }
      ok = ok && Same(buffer, n, data.members[i]);
    }
  }
  Finish(state, TotalBytes(), ok, nullptr);
}
BENCHMARK(LooseStdio)->Name("members/loose")->Unit(benchmark::kMillisecond)->UseRealTime();

void LoosePlatform(benchmark::State& state) {
  const Fixture& data = Data();
  std::vector<char>& buffer = Buffer();
  std::vector<std::u16string> paths;
  for (const MemberFile& m : data.members) paths.push_back(SystemPath(data.loose / m.name));
  bool ok = true;
  for (auto _ : state) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const int32_t fd = FileOpen(paths[i].c_str(), kOpenRead);
      const int32_t n = FileRead(fd, buffer.data(), kMaxSize + 1);
      FileClose(fd);
      ok = ok && Same(buffer, n, data.members[i]);
    }
  }
  Finish(state, TotalBytes(), ok, nullptr);
}
BENCHMARK(LoosePlatform)->Name("members/loose_platform")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(FileManager, vs_physfs, fmgSearchCatalogs, "peer=physfs")
    ->Name("members/fmg_vs_physfs")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FileManager, vs_loose, fmgSearchCatalogs, "peer=loose")
    ->Name("members/fmg_vs_loose")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
