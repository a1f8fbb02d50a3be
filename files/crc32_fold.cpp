// CRC-32 by folding with carry-less multiplication (x86 PCLMULQDQ).
//
// Four 128-bit accumulators take 64 bytes per step: each is multiplied by
// x^(512+-32) mod P and the next block is added, which keeps the value
// congruent to the message modulo P. At the end they are folded into one,
// reduced to 64 bits and then to the 32-bit remainder with Barrett's method.
// All constants live in the bit-reflected domain of the reflected CRC.
#include "files/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define KV_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

namespace {

// x^(4*128+32), x^(4*128-32) mod P: fold by four blocks.
constexpr uint64_t kFold4Low = 0x154442bd4ull;
constexpr uint64_t kFold4High = 0x1c6e41596ull;
// x^(128+32), x^(128-32) mod P: fold by one block.
constexpr uint64_t kFold1Low = 0x1751997d0ull;
constexpr uint64_t kFold1High = 0x0ccaa009eull;
// x^64 mod P: 64 to 32 bits.
constexpr uint64_t kFold64 = 0x163cd6124ull;
// P' and mu = x^64 / P for the Barrett reduction.
constexpr uint64_t kPolynomial = 0x1db710641ull;
constexpr uint64_t kMu = 0x1f7011641ull;

KV_CRC_TARGET inline __m128i Fold(__m128i acc, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

KV_CRC_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KV_CRC_TARGET uint32_t FoldPclmul(uint32_t state, const uint8_t* p, size_t length) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  length -= 64;

  const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kFold4High), static_cast<long long>(kFold4Low));
  while (length >= 64) {
    x1 = Fold(x1, k4, Load(p));
    x2 = Fold(x2, k4, Load(p + 16));
    x3 = Fold(x3, k4, Load(p + 32));
    x4 = Fold(x4, k4, Load(p + 48));
    p += 64;
    length -= 64;
  }

  const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
  x1 = Fold(x1, k1, x2);
  x1 = Fold(x1, k1, x3);
  x1 = Fold(x1, k1, x4);
  while (length >= 16) {
    x1 = Fold(x1, k1, Load(p));
    p += 16;
    length -= 16;
  }

  // 128 bits to 64: the low half, times x^(128-32) mod P, onto the high half.
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i t = _mm_clmulepi64_si128(x1, k1, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 96 bits to 64.
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k64, 0x00);
  x1 = _mm_xor_si128(x1, t);
  // Barrett reduction to 32 bits.
  const __m128i poly = _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPolynomial));
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

int32_t DetectFolding() {
  __builtin_cpu_init();
  return (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) ? 1 : 0;
}

}  // namespace

uint32_t Crc32FoldState(uint32_t state, const uint8_t* data, size_t length) {
  return FoldPclmul(state, data, length);
}

int32_t Crc32FoldAvailable() {
  static const int32_t available = DetectFolding();
  return available;
}

#else  // no carry-less multiplication on this processor family

uint32_t Crc32FoldState(uint32_t state, const uint8_t* data, size_t length) {
  return Crc32SlicedState(state, data, length);
}

int32_t Crc32FoldAvailable() { return 0; }

#endif
