// The CRC-32 implementations: the standard check values, agreement of every
// implementation at every length and alignment, and chunked updates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/crc32.h"

namespace {

// The definition, one bit at a time.
uint32_t BitwiseCrc32(const uint8_t* p, size_t n) {
  // Starting from all ones and inverting at the end makes empty input give 0, as the first check
  // value below expects.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Bits leave at the low end, so the polynomial is in its reflected form and is applied
    // whenever a 1 is shifted out.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  // The seed fixes the sequence, so a failing offset and length can be run again with the same
  // bytes.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Crc32, StandardCheckValues) {
  struct Case {
    std::string text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(64, '\0'), 0x758D6336u},
      {std::string(1000, 'x'), BitwiseCrc32(reinterpret_cast<const uint8_t*>(std::string(1000, 'x').data()), 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(Crc32(c.text.data(), c.text.size()), c.crc);
    EXPECT_EQ(Crc32UpdateSliced(0, c.text.data(), c.text.size()), c.crc);
    // The folded version is called directly only where it is reported as available; elsewhere the
    // other two are still checked.
    if (Crc32HasFolding()) {
      EXPECT_EQ(Crc32UpdateFolded(0, c.text.data(), c.text.size()), c.crc);
    }
  }
}

// Lengths around every block size the folding uses (16, 64) and alignments
// 0 to 15, against the bit-by-bit definition.
TEST(Crc32, EveryImplementationAgreesAtEveryLengthAndAlignment) {
  // The 16 spare bytes leave room for every start offset; the furthest read here ends at 15 + 600
  // = 615.
  const std::vector<uint8_t> bytes = RandomBytes(4096 + 16, 7);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t n = 0; n <= 600; ++n) {
      const uint8_t* p = bytes.data() + offset;
      const uint32_t expected = BitwiseCrc32(p, n);
      ASSERT_EQ(Crc32UpdateSliced(0, p, n), expected) << "offset " << offset << " length " << n;
      ASSERT_EQ(Crc32(p, n), expected) << "offset " << offset << " length " << n;
      if (Crc32HasFolding()) {
        ASSERT_EQ(Crc32UpdateFolded(0, p, n), expected) << "offset " << offset << " length " << n;
      }
    }
  }
  // One longer run, beyond the 600 bytes the loops reach.
  EXPECT_EQ(Crc32(bytes.data(), 4096), BitwiseCrc32(bytes.data(), 4096));
}

TEST(Crc32, ChunkedUpdatesEqualOnePass) {
  const std::vector<uint8_t> bytes = RandomBytes(1 << 20, 11);
  const uint32_t whole = BitwiseCrc32(bytes.data(), bytes.size());
  // The buffer is 1,048,576 bytes, so some sizes leave a short last piece: 1000 leaves 576 and
  // 300000 leaves 148,576.
  for (size_t chunk : {size_t{1}, size_t{15}, size_t{64}, size_t{1000}, size_t{65536}, size_t{300000}}) {
    uint32_t crc = 0;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      // Each result is passed back in as the next start value, with no inversion by the caller
      // between pieces.
      crc = Crc32Update(crc, bytes.data() + at, std::min(chunk, bytes.size() - at));
    }
    EXPECT_EQ(crc, whole) << "chunk " << chunk;
  }
  // Null data leaves the running value unchanged, even with a length that is not zero.
  EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 10), 0x12345678u);
}

TEST(Crc32, ReportsWhichImplementationRuns) {
  const std::string name = Crc32Implementation();
  EXPECT_EQ(name, Crc32HasFolding() ? "pclmul" : "slice-by-8");
}

}  // namespace
