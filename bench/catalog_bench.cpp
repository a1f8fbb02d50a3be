// Catalogs: loading, lookups, member reads and the builder, each beside its
// floor measured in the same run.
//
//   catalog_load/baseline      one FileReadAt of the whole catalog file (65,000 members)
//   catalog_load/sorted        fmgCatalogClass::Load, names in sorted order (goal: 5x the read)
//   catalog_load/shuffled      the same members with their names shuffled
//   catalog_lookup/baseline    FindMember of every name (with a folder in front), sorted catalog
//   catalog_lookup/shuffled    the same requests on the shuffled catalog
//   catalog_read/baseline      FileReadAt of every member's byte range (10,000 members)
//   catalog_read/members       OpenMember, ReadMember to the end, CloseMember of every member
//   catalog_build/baseline     a straight copy of the 10,000 sources into one file
//   catalog_build/builder      AddSourceFile and SaveCatalog of the same sources
//                              (5,000 of one size, half of those equal)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "files/catalog.h"
#include "files/catalog_builder.h"
#include "platform/file.h"

namespace {

using bench::Put16;
using bench::Put32;
using bench::SystemPath;
using bench::WriteWhole;

// The scratch folder, removed at exit.
const bench::ScratchFolder& Scratch() {
  // Made on the first call and shared by Large, Reads and BuildSources, so the file names those
  // three choose must not clash. Their static objects finish construction after this one and are
  // therefore destroyed before it.
  static const bench::ScratchFolder folder("catalog-bench");
  return folder;
}

// One member as it goes into a catalog's table: the name without its terminating zero, the size in
// bytes. CatalogBytes fills in offset, counted from the start of the catalog file, so the field
// means nothing until that has run.
struct Member {
  std::u16string name;
  int32_t size;
  int32_t offset = 0;
};

// A version 1 catalog of members (data bytes derived from the index).
std::string CatalogBytes(std::vector<Member>& members) {
  // The 24 bytes are eight for "CAT" with its zero, two 16-bit fields and three 32-bit fields; the
  // extension takes 4 for its length and 8 for "DAT" with its zero. A 20-character name adds 12 +
  // 2 * 21 = 54 bytes, so 65,000 such members give a table of 3,510,036 bytes.
  int64_t table = 24 + 4 + 8;  // header and the one extension "DAT"
  for (const Member& m : members) table += 12 + 2 * (static_cast<int64_t>(m.name.size()) + 1);
  int64_t data = 0;
  // The records come before the data but hold its offsets, so these are worked out first. Each
  // member starts where the one before it ended. The casts require the offsets to stay below 2
  // GiB.
  for (Member& m : members) {
    m.offset = static_cast<int32_t>(table + data);
    data += m.size;
  }
  std::string out;
  for (char16_t c : std::u16string(u"CAT")) Put16(out, c);
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 0);
  Put32(out, static_cast<uint32_t>(members.size()));
  Put32(out, 1);
  Put32(out, static_cast<uint32_t>(data));
  for (const Member& m : members) {
    Put32(out, static_cast<uint32_t>(m.offset));
    Put32(out, static_cast<uint32_t>(m.size));
    // The length counts bytes, not characters, and includes the terminating zero: 20 characters
    // give 42.
    Put32(out, static_cast<uint32_t>(2 * (m.name.size() + 1)));
    for (char16_t c : m.name) Put16(out, c);
    Put16(out, 0);
  }
  Put32(out, 8);
  for (char16_t c : std::u16string(u"DAT")) Put16(out, c);
  Put16(out, 0);
  // The data follows in record order without gaps, as the offsets above assume. Member 0 is filled
  // with 'a', member 25 with 'z' and member 26 with 'a' again.
  for (std::size_t i = 0; i < members.size(); ++i) out.append(static_cast<std::size_t>(members[i].size), static_cast<char>('a' + i % 26));
  return out;
}

// Formats in ASCII and widens character by character. Index 1234 gives DIR034\FILE01234.DAT; the
// five digits keep the names distinct and of equal length up to index 99,999.
std::u16string MemberName(int32_t i) {
  char text[40];
  std::snprintf(text, sizeof(text), "DIR%03d\\FILE%05d.DAT", i % 200, i);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// 65,000 members of 64 bytes, sorted (0) or shuffled (1).
struct LargeCatalog {
  // Indexed by the which argument of Load and Lookup.
  std::u16string path[2];
  std::vector<std::u16string> requests;  // one per member, in one random order, with a folder in front
  // Size of the sorted file. The shuffled one is as long, since it has the same names and sizes.
  int64_t bytes = 0;
};

// Built on the first call and kept. The benchmarks call it ahead of their timed loops, so the
// set-up is not measured.
const LargeCatalog& Large() {
  static const LargeCatalog large = [] {
    LargeCatalog c;
    constexpr int32_t kCount = 65000;
    std::vector<Member> sorted;
    for (int32_t i = 0; i < kCount; ++i) sorted.push_back({MemberName(i), 64});
    // Index order is not name order: DIR001\FILE00001.DAT is made second but sorts after
    // DIR000\FILE00200.DAT.
    std::sort(sorted.begin(), sorted.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
    std::vector<Member> shuffled = sorted;
    // The fixed seed repeats the same shuffles from run to run, which keeps results comparable.
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::string a = CatalogBytes(sorted);
    const std::string b = CatalogBytes(shuffled);
    WriteWhole(Scratch() / "sorted.cat", a);
    WriteWhole(Scratch() / "shuffled.cat", b);
    c.path[0] = SystemPath(Scratch() / "sorted.cat");
    c.path[1] = SystemPath(Scratch() / "shuffled.cat");
    c.bytes = static_cast<int64_t>(a.size());
    for (const Member& m : shuffled) c.requests.push_back(u"GAME\\DATA\\" + m.name);
    // Shuffled a second time, so that the requests do not follow the record order of the shuffled
    // catalog either.
    std::shuffle(c.requests.begin(), c.requests.end(), random);
    return c;
  }();
  return large;
}

void LoadBaseline(benchmark::State& state) {
  const LargeCatalog& c = Large();
  // Allocated ahead of the loop, so that an iteration holds just the open, the read and the close.
  std::string buffer(static_cast<std::size_t>(c.bytes), '\0');
  for (auto _ : state) {
    const int32_t fd = FileOpen(c.path[0].c_str(), kOpenRead);
    benchmark::DoNotOptimize(FileReadAt(fd, buffer.data(), static_cast<int32_t>(c.bytes), 0));
    FileClose(fd);
  }
}

void Load(benchmark::State& state, int which) {
  const LargeCatalog& c = Large();
  for (auto _ : state) {
    // A fresh object per iteration; its construction and destruction are part of the measured
    // time.
    fmgCatalogClass catalog;
    if (catalog.Load(c.path[which].c_str()) == 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(catalog.MemberCount());
  }
  state.SetLabel("goal=5");
}

void Lookup(benchmark::State& state, int which) {
  const LargeCatalog& c = Large();
  fmgCatalogClass catalog;
  // An error set before the loop makes the benchmark library run no iterations, so a catalog that
  // failed to load is not searched.
  if (catalog.Load(c.path[which].c_str()) == 0) state.SkipWithError("load failed");
  for (auto _ : state) {
    int32_t found = 0;
    // Summing the results keeps the check cheap: the total matches the number of requests when
    // each lookup gives 1.
    for (const std::u16string& request : c.requests) found += catalog.FindMember(request.c_str(), u"DAT");
    if (found != static_cast<int32_t>(c.requests.size())) state.SkipWithError("a lookup failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.requests.size()));
}

// 10,000 members of 1 to 16 KiB.
struct ReadCatalog {
  std::u16string path;
  std::vector<Member> members;
  int64_t data = 0;
};

const ReadCatalog& Reads() {
  static const ReadCatalog reads = [] {
    ReadCatalog c;
    std::mt19937 random(11);
    for (int32_t i = 0; i < 10000; ++i) {
      // The remainder runs from 0 to 15,359, so sizes run from 1,024 to 16,383 bytes and a member
      // fits the 64 KiB buffers of the read benchmarks.
      c.members.push_back({MemberName(i), static_cast<int32_t>(1024 + random() % (15 * 1024))});
      c.data += c.members.back().size;
    }
    // CatalogBytes also stores the offsets into c.members, and ReadBaseline relies on them.
    WriteWhole(Scratch() / "reads.cat", CatalogBytes(c.members));
    c.path = SystemPath(Scratch() / "reads.cat");
    return c;
  }();
  return reads;
}

void ReadBaseline(benchmark::State& state) {
  const ReadCatalog& c = Reads();
  // Opened once outside the loop, so the floor is the positioned reads alone, without the cost of
  // opening.
  const int32_t fd = FileOpen(c.path.c_str(), kOpenRead);
  static char buffer[65536];
  for (auto _ : state) {
    for (const Member& m : c.members) benchmark::DoNotOptimize(FileReadAt(fd, buffer, m.size, m.offset));
  }
  FileClose(fd);
  state.SetBytesProcessed(state.iterations() * c.data);
}

void ReadMembers(benchmark::State& state) {
  const ReadCatalog& c = Reads();
  fmgCatalogClass catalog;
  if (catalog.Load(c.path.c_str()) == 0) state.SkipWithError("load failed");
  static char buffer[65536];
  for (auto _ : state) {
    int64_t total = 0;
    for (int32_t i = 0; i < catalog.MemberCount(); ++i) {
      fmgFileHandleRecord* record = catalog.OpenMember(i, 65536);
      // Ends on a result of 0 or less, so a member takes at least one call more than those that
      // deliver its bytes. An error ends it too and shows up in the total below.
      for (int32_t got; (got = catalog.ReadMember(record, buffer, sizeof(buffer))) > 0;) total += got;
      catalog.CloseMember(record);
    }
    if (total != c.data) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * c.data);
}

// 10,000 sources: 5,000 of 4 KiB (2,500 equal, 2,500 different) and 5,000 of
// other sizes.
struct Sources {
  std::vector<std::u16string> paths;
  std::vector<std::filesystem::path> native;
  std::u16string output;
  std::filesystem::path copy;
  int64_t bytes = 0;
};

const Sources& BuildSources() {
  static const Sources sources = [] {
    Sources s;
    std::mt19937 random(13);
    for (int32_t i = 0; i < 10000; ++i) {
      std::string content;
      // Even indexes give 4 KiB files: multiples of 4 stay all 'e', the rest are altered. Odd
      // indexes give the odd sizes 101 to 10,099, each used once, so none of them has the size of
      // another source.
      if (i % 2 == 0) {
        content.assign(4096, 'e');
        if (i % 4 == 2) {  // a different 4 KiB content
          for (int k = 0; k < 8; ++k) content[static_cast<std::size_t>(random() % 4096)] = static_cast<char>('A' + k);
          content[0] = static_cast<char>('0' + i % 10);
          // Written last, so the scattered letters cannot overwrite it: the index makes the
          // content unique. For i = 6, bytes 100 to 110 hold 00000000006 and byte 111 the
          // terminating zero.
          std::snprintf(content.data() + 100, 12, "%011d", i);
        }
      } else {
        content.assign(static_cast<std::size_t>(100 + i), static_cast<char>('a' + i % 26));
      }
      char name[40];
      std::snprintf(name, sizeof(name), "src/d%02d/f%05d.dat", i % 50, i);
      const std::filesystem::path path = Scratch() / name;
      WriteWhole(path, content);
      s.native.push_back(path);
      s.paths.push_back(SystemPath(path) + u",1");
      s.bytes += static_cast<int64_t>(content.size());
    }
    s.output = SystemPath(Scratch() / "built.cat");
    s.copy = Scratch() / "copy.bin";
    return s;
  }();
  return sources;
}

void BuildBaseline(benchmark::State& state) {
  const Sources& s = BuildSources();
  static char buffer[65536];
  const std::u16string copy = SystemPath(s.copy);
  for (auto _ : state) {
    const int32_t out = FileOpen(copy.c_str(), kOpenCreate);
    for (const std::u16string& spec : s.paths) {
      // The suffix is two characters long, and FileOpen needs the bare path. This small string
      // copy falls inside the timed loop.
      const std::u16string path = spec.substr(0, spec.size() - 2);  // without ",1"
      const int32_t in = FileOpen(path.c_str(), kOpenRead);
      for (int32_t got; (got = FileRead(in, buffer, sizeof(buffer))) > 0;) FileWrite(out, buffer, got);
      FileClose(in);
    }
    FileClose(out);
  }
  state.SetBytesProcessed(state.iterations() * s.bytes);
}

void Build(benchmark::State& state) {
  const Sources& s = BuildSources();
  for (auto _ : state) {
    // A new builder per iteration, so that sources do not pile up and the shared count is the same
    // each time.
    fmgCatalogBuilderClass builder;
    for (const std::u16string& spec : s.paths) builder.AddSourceFile(spec.c_str());
    if (builder.SaveCatalog(s.output.c_str()) == 0) state.SkipWithError("save failed");
    // Of the 2,500 equal files the first supplies the content and the other 2,499 share it. No
    // other two sources are equal, so a different count means a wrong comparison or a missed
    // match.
    if (builder.SharedCount() != 2499) state.SkipWithError("wrong number of shared contents");
  }
  state.SetBytesProcessed(state.iterations() * s.bytes);
}

BENCHMARK(LoadBaseline)->Name("catalog_load/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, sorted, 0)->Name("catalog_load/sorted")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, shuffled, 1)->Name("catalog_load/shuffled")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lookup, sorted, 0)->Name("catalog_lookup/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lookup, shuffled, 1)->Name("catalog_lookup/shuffled")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBaseline)->Name("catalog_read/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMembers)->Name("catalog_read/members")->Unit(benchmark::kMillisecond);
// Both build benchmarks are judged by elapsed time, because CPU time would leave out waiting for
// the disk.
BENCHMARK(BuildBaseline)->Name("catalog_build/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Build)->Name("catalog_build/builder")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
