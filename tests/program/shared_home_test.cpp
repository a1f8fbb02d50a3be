// Several instances of the game started together on one home: each start
// completes and saves Options.ini and BuildVersion.ini, and the saves of
// one file follow one another, so a key the player wrote is never lost and
// no save fails. KESTROVA_SHARED_HOME_ROUNDS sets how many times the
// instances are started together (default 5; 100 for the full check).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/program/e2e_sandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInstances = 4;

int RoundsWanted() {
  const char* text = std::getenv("KESTROVA_SHARED_HOME_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 5;
}

// Options.ini as UTF-8 text (it is saved as UTF-16LE with a mark; the
// player's own file is 8-bit).
std::string ReadOptions(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE) {
    return bytes;
  }
  std::string out;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    out.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
  }
  return out;
}

// The files in folder whose names hold part.
std::vector<std::string> NamesWith(const fs::path& folder, const std::string& part) {
  std::vector<std::string> out;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) out.push_back(name);
  }
  return out;
}

}  // namespace

TEST(SharedHome, FourInstancesStartedTogetherKeepThePlayersKey) {
  const int rounds = RoundsWanted();
  std::vector<std::unique_ptr<e2e::E2ESandbox>> boxes;
  for (int i = 0; i < kInstances; ++i) {
    boxes.push_back(std::make_unique<e2e::E2ESandbox>());
    boxes.back()->Module("MenuSystem", "RunResult", "1");
    if (i > 0) boxes.back()->ShareHomeOf(*boxes[0]);
  }
  const fs::path options = boxes[0]->Game() / "Options.ini";
  boxes[0]->PlayerFile("Options.ini", "[PlayerNotes]\nWingman=Kestrel Seven\n");

  for (int round = 0; round < rounds; ++round) {
    // Each instance starts the next while it runs, so all of them run at once.
    std::vector<e2e::E2ESandbox::Result> results(kInstances);
    std::function<void(int)> start = [&](int i) {
      sandbox::ProgramSandbox::During during = nullptr;
      if (i + 1 < kInstances) during = [&, i](platformProcess*, sandbox::ProgramSandbox&) { start(i + 1); };
      results[i] = boxes[i]->Run({}, during);
    };
    start(0);

    for (int i = 0; i < kInstances; ++i) {
      ASSERT_TRUE(results[i].ended) << "round " << round << ", instance " << i;
      EXPECT_EQ(results[i].exitCode, KESTROVA_E2E_EXIT_RAN) << "round " << round << ", instance " << i;
      for (const sandbox::LogLine& line : boxes[i]->Log()) {
        EXPECT_EQ(line.text.find("nable to save"), std::string::npos)
            << "round " << round << ", instance " << i << ": " << line.text;
        EXPECT_EQ(line.text.find("Options.ini not found"), std::string::npos)
            << "round " << round << ", instance " << i << ": " << line.text;
      }
    }
    // Whole, completed with the defaults, and with the player's key.
    const std::string text = ReadOptions(options);
    ASSERT_NE(text.find("[PlayerNotes]\r\nWingman=Kestrel Seven\r\n"), std::string::npos)
        << "round " << round << ":\n" << text;
    ASSERT_NE(text.find("[GraphicsOptions]"), std::string::npos) << "round " << round << ":\n" << text;
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n") << "round " << round;
    const fs::path record = boxes[0]->BuildRecord();
    ASSERT_FALSE(record.empty()) << "round " << round;
    // No temporary file or save lock stays behind.
    EXPECT_EQ(NamesWith(boxes[0]->Game(), ".tmp"), std::vector<std::string>{}) << "round " << round;
    EXPECT_EQ(NamesWith(boxes[0]->Game(), ".lock"), std::vector<std::string>{}) << "round " << round;
    EXPECT_EQ(NamesWith(record.parent_path(), ".tmp"), std::vector<std::string>{}) << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
}
