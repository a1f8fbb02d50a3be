// The build produces what it was asked for: code of the requested word size
// (32-bit for the Windows program), UTF-16 literals from UTF-8 sources, and a
// data folder that the program can reach.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(BuildTarget, PointerSizeMatchesTheRequestedProcessor) {
  EXPECT_EQ(sizeof(void*) * 8, static_cast<size_t>(KESTROVA_TARGET_BITS));
}

TEST(BuildTarget, Utf16LiteralsKeepNonAsciiCharacters) {
  const std::u16string text = u"K\u00e4\u20ac\U0001F600";
  const std::u16string literal = u"Kä€😀";
  EXPECT_EQ(literal, text);
  ASSERT_EQ(literal.size(), 5u);  // the last one is a surrogate pair
  EXPECT_EQ(literal[1], 0x00E4);
  EXPECT_EQ(literal[2], 0x20AC);
  EXPECT_EQ(literal[3], 0xD83D);
  EXPECT_EQ(literal[4], 0xDE00);
}

TEST(BuildTarget, TestDataFolderIsReachable) {
  const char* data = std::getenv("KESTROVA_TEST_DATA");
  const std::string folder = data ? data : KESTROVA_TEST_DATA_DIR;
  // The folder holds this marker so that a wrong path fails here, plainly.
  std::FILE* file = std::fopen((folder + "/smoke/marker.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr) << folder;
  char text[16] = {};
  const size_t read = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, read), "kestrova\n");
}
