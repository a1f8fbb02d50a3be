#pragma once
// Text helpers of the INI code: in-place trimming inside the text buffer and
// the number conversions of key values. Not part of the module contract.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/text.h"

class iniKeyClass;

// White space as the INI text sees it: IsWideSpace of platform/text.h,
// with the 8-bit characters (where every platform agrees) answered inline.
inline bool iniIsSpace(char16_t c) {
  constexpr uint64_t kControlSpaces = (1ull << 0x09) | (1ull << 0x0A) | (1ull << 0x0B) | (1ull << 0x0C) |
                                      (1ull << 0x0D) | (1ull << 0x20);
  if (c <= 0x20) return ((kControlSpaces >> c) & 1) != 0;
  if (c <= 0xFF) return c == 0xA0;
  return IsWideSpace(c) != 0;
}

// Zero-fills count characters at s. Trimming vacates one or two characters
// in almost every case: those are stored here rather than through a call.
inline void iniZeroChars(char16_t* s, size_t count) {
  if (count > 2) {
    std::memset(s, 0, count * sizeof(char16_t));
    return;
  }
  if (count > 0) s[0] = 0;
  if (count > 1) s[1] = 0;
}

// Trims white space from both ends of the terminated string s in place and
// zero-fills the characters it vacates, so that the buffer holds only the
// trimmed string and terminators between its old start and end. Returns s.
char16_t* iniTrim(char16_t* s);
// The same for a string of known length; returns the trimmed length.
int32_t iniTrim(char16_t* s, int32_t length);

// The leading decimal integer of s: white space skipped, optional sign,
// digits; saturates at the 32-bit limits; 0 when there is none.
int32_t iniParseInteger(const char16_t* s);

// The leading decimal number of s ("." as the decimal point, optional
// exponent) as a 32-bit float; 0 when there is none; +-infinity beyond the
// float range. Independent of the locale.
float iniParseReal(const char16_t* s);

// The leading unsigned number of s in the base its prefix gives ("0x"/"0X"
// hexadecimal, "0" octal, else decimal), as strtoul does it on a 32-bit
// system: white space and a sign allowed (a minus negates modulo 2^32), 0
// when there is none, 0xFFFFFFFF on overflow.
uint32_t iniParseUnsigned(const char16_t* s);

// A float truncated toward zero and saturated at the 32-bit limits (0 for
// NaN).
int32_t iniRealToInteger(float value);

// The value of a key as text into buffer (size characters in all, always
// terminated): its text, "" when it is empty, or, for a key without text,
// its number as Save writes it. Returns buffer.
char16_t* iniKeyValueText(const iniKeyClass* key, char16_t* buffer, int32_t size);

// Characters a number of a key needs as text, terminator included.
inline constexpr int32_t iniNumberTextSize = 64;
