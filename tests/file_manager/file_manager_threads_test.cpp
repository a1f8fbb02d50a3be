// Several threads opening, reading, seeking and closing members of one
// catalog at once (and a catalog opened, dropped and reopened beside them):
// every read returns the member's own bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/file_manager.h"
#include "tests/file_manager/fm_test_support.h"

namespace {

// Checks that file handles and catalog use counts hold up when one manager is shared by eight
// readers and a thread that keeps opening and closing catalogs. Contents follow from the member's
// index alone, so a reader can work out what it should get without sharing data: member 2 has 174
// bytes starting 6, 13, 20. Threads only count failures; the total and the manager's own counts
// are checked after all have joined.
std::string MemberBytes(int32_t index) {
  std::string bytes(static_cast<size_t>(100 + index * 37), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((index * 131 + i * 7) & 0xFF);
  return bytes;
}

TEST(FileManagerThreads, ConcurrentMemberReadsReturnTheirOwnBytes) {
  fmtest::TempCwd cwd;
  fmtest::RecordingDebug debug;
  g_pDebug = &debug;
  constexpr int32_t kMembers = 48;
  std::vector<fmtest::Member> members;
  for (int32_t i = 0; i < kMembers; ++i) members.push_back({"dir\\m" + std::to_string(i) + ".bin", MemberBytes(i)});
  fmtest::WriteCatalog("shared.cat", members);
  fmtest::WriteCatalog("churn.cat", {{"churn.bin", "churn bytes"}});

  fmgFileManagerClass fm;
  fm.Initialise();
  ASSERT_EQ(fm.OpenCatalog(u"shared.cat"), 1);

  std::atomic<int32_t> failures{0};
  std::atomic<bool> stop{false};
  auto reader = [&](uint32_t seed) {
    // Each reader owns its generator, because a shared one would need locking; the fixed seeds
    // repeat the same choices.
    std::mt19937 random(seed);
    for (int32_t round = 0; round < 400; ++round) {
      const int32_t index = static_cast<int32_t>(random() % kMembers);
      const std::u16string name = fmtest::U("dir\\m" + std::to_string(index) + ".bin");
      const std::string expected = MemberBytes(index);
      const fmgFileHandle h = fm.OpenFile(name.c_str(), fmgSearchCatalogs);
      if (h == fmgNoFile) {
        ++failures;
        continue;
      }
      // Start somewhere inside, read in uneven pieces to the end.
      const int32_t from = static_cast<int32_t>(random() % expected.size());
      // The position of the member's first byte is asked for, not taken to be 0, and the next seek
      // is checked relative to it.
      const int32_t start = fm.SeekFile(h, 0, fmgSeekStart);
      if (fm.SeekFile(h, from, fmgSeekStart) != start + from) ++failures;
      std::string got;
      char buffer[97];
      // Asks for 1 to 97 bytes at a time, never more than the buffer holds.
      for (int32_t n; (n = fm.ReadFile(h, buffer, 1 + random() % sizeof(buffer))) > 0;) {
        got.append(buffer, static_cast<size_t>(n));
      }
      if (got != expected.substr(static_cast<size_t>(from))) ++failures;
      fm.CloseFile(h);
    }
  };
  auto churner = [&] {
    while (!stop.load()) {
      fm.OpenCatalog(u"shared.cat");  // one use more and less: stays loaded
      if (fm.OpenCatalog(u"churn.cat")) {
        const fmgFileHandle h = fm.OpenFile(u"churn.bin", fmgSearchCatalogs);
        fm.CloseCatalog(u"churn.cat");  // dropped with the member open
        char buffer[32];
        // "churn bytes" has 11 bytes, all still readable through the open handle after its catalog
        // was closed.
        if (fm.ReadFile(h, buffer, sizeof(buffer)) != 11) ++failures;
        fm.CloseFile(h);
      }
      fm.CloseCatalog(u"shared.cat");
    }
  };

  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) threads.emplace_back(reader, 1000 + t);
  std::thread churn(churner);
  // The readers finish before the churner is told to stop, so catalogs keep changing during their
  // whole run.
  for (std::thread& t : threads) t.join();
  stop.store(true);
  churn.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(fm.OpenFileCount(), 0);
  // Only the first opening of shared.cat is still in force, and no closed catalog is kept once its
  // last file is closed.
  EXPECT_EQ(fm.CatalogCount(), 1);
  EXPECT_EQ(fm.RetiredCatalogCount(), 0);
  fm.Shutdown();
  g_pDebug = nullptr;
}

}  // namespace
