// Character typing and the ANSI code page on POSIX: the Unicode White_Space
// characters and Windows-1252, as tables.
#include "platform/text.h"

#include <cstring>

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves
// undefined map to the C1 control of the same value, as Windows maps them.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char16_t ByteToWide(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kHigh1252[b - 0x80];
  return b;
}

// The byte for c, or 0 when Windows-1252 has none.
unsigned char WideToByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh1252[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

}  // namespace

int32_t IsWideSpace(char16_t c) {
  if (c <= 0xFF) return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

int32_t AnsiCodePage() { return 1252; }

int32_t AnsiToWide(const char* in, int32_t length, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  int32_t n = 0;
  if (in != nullptr) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(in));
    for (; n < length && n < size - 1; ++n) out[n] = ByteToWide(static_cast<unsigned char>(in[n]));
  }
  out[n] = 0;
  return n;
}

int32_t WideToAnsi(const char16_t* in, char* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  int32_t n = 0;
  if (in != nullptr) {
    for (const char16_t* p = in; *p != 0 && n < size - 1; ++p) {
      // Each half of a surrogate pair becomes a '?' of its own, as on Windows.
      unsigned char b = WideToByte(*p);
      out[n++] = static_cast<char>(b != 0 ? b : '?');
    }
  }
  out[n] = 0;
  return n;
}
