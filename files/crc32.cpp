/*
 * Computes a CRC-32 eight bytes at a time from tables built at compile time, or by folding where
 * the processor allows it. The public functions complement the checksum into a running state, hand
 * the bytes to a state function and complement what comes back. Which state function Crc32Update
 * uses is decided at first use and kept for the life of the program.
 */
#include "files/crc32.h"

#include <array>
#include <cstring>

#include "files/crc32_internal.h"

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Tables[0] is the classic byte table; Tables[k][b] is the state change of
// byte b followed by k zero bytes, so eight bytes are folded in one step.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][b] = c;
  }
  for (uint32_t b = 0; b < 256; ++b) {
    for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  }
  return t;
}

constexpr auto kTables = MakeTables();

uint32_t LoadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

using StateFunction = uint32_t (*)(uint32_t, const uint8_t*, size_t);

uint32_t FoldedState(uint32_t state, const uint8_t* p, size_t length) {
  if (length >= 64) {
    // Folding takes whole 16-byte blocks and the tables finish the rest: of 100 bytes, 96 are
    // folded and 4 go to the tables. Below 64 bytes the tables do the whole work.
    const size_t blocks = length & ~static_cast<size_t>(15);
    state = Crc32FoldState(state, p, blocks);
    p += blocks;
    length -= blocks;
  }
  return Crc32SlicedState(state, p, length);
}

StateFunction ChooseImplementation() {
  return Crc32FoldAvailable() ? FoldedState : Crc32SlicedState;
}

StateFunction Implementation() {
  static const StateFunction chosen = ChooseImplementation();
  return chosen;
}

}  // namespace

uint32_t Crc32SlicedState(uint32_t state, const uint8_t* p, size_t length) {
  while (length >= 8) {
    // The state reaches into the first four bytes only. Byte 0 has seven more after it in the
    // group and so uses kTables[7], while the last byte uses kTables[0].
    const uint32_t lo = LoadLittle32(p) ^ state;
    const uint32_t hi = LoadLittle32(p + 4);
    state = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) state = (state >> 8) ^ kTables[0][(state ^ *p++) & 0xFF];
  return state;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
  if (data == nullptr || length == 0) return crc;
  // A crc of 0 becomes the initial state 0xFFFFFFFF, and the complement of an earlier result gives
  // back the state it ended with.
  return ~Implementation()(~crc, static_cast<const uint8_t*>(data), length);
}

uint32_t Crc32UpdateSliced(uint32_t crc, const void* data, size_t length) {
  if (data == nullptr || length == 0) return crc;
  return ~Crc32SlicedState(~crc, static_cast<const uint8_t*>(data), length);
}

uint32_t Crc32UpdateFolded(uint32_t crc, const void* data, size_t length) {
  if (data == nullptr || length == 0) return crc;
  return ~FoldedState(~crc, static_cast<const uint8_t*>(data), length);
}

int32_t Crc32HasFolding() { return Crc32FoldAvailable(); }

const char* Crc32Implementation() {
  return Implementation() == Crc32SlicedState ? "slice-by-8" : "pclmul";
}
