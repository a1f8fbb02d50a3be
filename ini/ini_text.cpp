/*
 * Turns INI text into numbers and numbers back into text, and trims strings inside their own
 * buffer. The three parsers share one pattern: skip white space, take an optional sign, then read
 * digits until a character does not fit, so trailing text is ignored. Magnitudes out of range end
 * at a limit or infinity instead of wrapping. iniParseInteger and iniParseReal supply a key's
 * number fields when its text is set; iniKeyValueText goes the other way and prefers the text to
 * the numbers. Nothing here keeps state between calls.
 */
#include "ini/ini_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "ini/ini_file.h"
#include "platform/text.h"
#include "util/format.h"
#include "util/wide_string.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

const char16_t* SkipSpace(const char16_t* s) {
  while (*s != 0 && iniIsSpace(*s)) ++s;
  return s;
}

// Digit value of c in base (2..16), or -1.
int32_t DigitValue(char16_t c, uint32_t base) {
  int32_t v = -1;
  if (c >= u'0' && c <= u'9') v = c - u'0';
  else if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
  // The base check comes last, so '9' in base 8 gives -1 and ends an octal number there.
  return (v >= 0 && static_cast<uint32_t>(v) < base) ? v : -1;
}

// A double rounded to float the way the hardware does it, without the
// undefined conversion of values beyond the float range.
float DoubleToFloat(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between FLT_MAX and the next power of two: the rounding limit.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  // The tie itself goes to infinity: FLT_MAX has an odd last bit, so round-half-to-even picks
  // 2^128.
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  if (d > kMax) return std::numeric_limits<float>::max();
  if (d < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

}  // namespace

char16_t* iniTrim(char16_t* s) {
  iniTrim(s, StringLength(s));
  return s;
}

int32_t iniTrim(char16_t* s, int32_t length) {
  if (s == nullptr || length <= 0) return 0;
  char16_t* const end = s + length;
  char16_t* first = s;
  while (first < end && iniIsSpace(*first)) ++first;
  char16_t* last = end;  // one past the last character that is not space
  while (last > first && iniIsSpace(last[-1])) --last;
  if (first == s && last == end) return length;
  const size_t keep = static_cast<size_t>(last - first);
  if (first != s && keep > 0) std::memmove(s, first, keep * sizeof(char16_t));
  // For "  ab " (length 5) keep is 2: "ab" has moved to the front and the three characters behind
  // it are zeroed.
  iniZeroChars(s + keep, static_cast<size_t>(end - (s + keep)));
  return static_cast<int32_t>(keep);
}

int32_t iniParseInteger(const char16_t* s) {
  if (s == nullptr) return 0;
  s = SkipSpace(s);
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = (*s++ == u'-');
  int64_t value = 0;
  // The negative side reaches one further, 2147483648, so "-2147483648" is exact. Clamping as soon
  // as the limit is passed keeps value far inside 64 bits.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  while (IsDigit(*s)) {
    value = value * 10 + (*s++ - u'0');
    if (value > limit) {
      value = limit;
      while (IsDigit(*s)) ++s;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

float iniParseReal(const char16_t* s) {
  if (s == nullptr) return 0.0f;
  s = SkipSpace(s);
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = (*s++ == u'-');

  // Find the span of digits [. digits] [e [sign] digits] and the decimal
  // magnitude of its first significant digit (for out-of-range values).
  const char16_t* start = s;
  int64_t magnitude = 0;  // position of the first nonzero digit relative to "."
  bool seenNonzero = false;
  int32_t intDigits = 0;
  while (IsDigit(*s)) {
    if (*s != u'0') seenNonzero = true;
    if (seenNonzero) ++magnitude;
    ++s;
    ++intDigits;
  }
  int32_t fracDigits = 0;
  if (*s == u'.') {
    const char16_t* p = s + 1;
    while (IsDigit(*p)) {
      // Zeros after the point count down until a nonzero digit: "0.001" ends with magnitude -2,
      // while "123" has 3.
      if (!seenNonzero) {
        if (*p != u'0') seenNonzero = true;
        else --magnitude;
      }
      ++p;
      ++fracDigits;
    }
    if (intDigits + fracDigits > 0) s = p;
  }
  if (intDigits + fracDigits == 0) return 0.0f;
  // An exponent counts only with a digit behind it; "2em" is read as 2.
  if ((*s == u'e' || *s == u'E') &&
      (IsDigit(s[1]) || ((s[1] == u'+' || s[1] == u'-') && IsDigit(s[2])))) {
    const char16_t* p = s + 1;
    bool expNegative = false;
    if (*p == u'+' || *p == u'-') expNegative = (*p++ == u'-');
    int64_t exponent = 0;
    while (IsDigit(*p)) {
      // The exponent stops growing at six digits, so a long one cannot overflow, yet its remaining
      // digits are still skipped.
      if (exponent < 100000) exponent = exponent * 10 + (*p - u'0');
      ++p;
    }
    magnitude += expNegative ? -exponent : exponent;
    s = p;
  }
  if (!seenNonzero) return negative ? -0.0f : 0.0f;

  // Narrow copy for from_chars (every character of the span is ASCII).
  const size_t length = static_cast<size_t>(s - start);
  char local[128];
  char* text = length <= sizeof(local) ? local : new (std::nothrow) char[length];
  double value = 0.0;
  if (text != nullptr) {
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(start[i]);
    const auto result = std::from_chars(text, text + length, value);
    // from_chars leaves value alone here and does not tell overflow from underflow; magnitude
    // does: "1e400" has 401 and gives infinity, "1e-400" has -399 and gives 0.
    if (result.ec == std::errc::result_out_of_range)
      value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (text != local) delete[] text;
  }
  return DoubleToFloat(negative ? -value : value);
}

uint32_t iniParseUnsigned(const char16_t* s) {
  if (s == nullptr) return 0;
  s = SkipSpace(s);
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = (*s++ == u'-');
  uint32_t base = 10;
  // The prefix needs a hexadecimal digit after it; otherwise the octal branch reads just the 0 and
  // stops at the x.
  if (s[0] == u'0' && (s[1] == u'x' || s[1] == u'X') && DigitValue(s[2], 16) >= 0) {
    base = 16;
    s += 2;
  } else if (s[0] == u'0') {
    base = 8;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (int32_t d; (d = DigitValue(*s, base)) >= 0; ++s) {
    value = value * base + static_cast<uint32_t>(d);
    if (value > UINT32_MAX) {
      overflow = true;
      value = UINT32_MAX;
    }
  }
  // Tested before the sign is applied, so "-99999999999" gives 0xFFFFFFFF and not the negated
  // limit, 1.
  if (overflow) return UINT32_MAX;
  const uint32_t result = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - result) : result;
}

int32_t iniRealToInteger(float value) {
  if (std::isnan(value)) return 0;
  // INT32_MAX has no exact float, so the bound is 2^31; the next float below it, 2147483520, fits.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

char16_t* iniKeyValueText(const iniKeyClass* key, char16_t* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return buffer;
  // The kind test catches a key emptied by SetFromText, whose text is null; without it the key
  // would print as a number.
  if (key->m_pszText != nullptr || key->m_nKind == iniKindText) {
    CopyString(buffer, key->m_pszText, size);
  } else if (key->m_nKind == iniKindInteger) {
    FormatString(buffer, size, u"%d", key->m_nInteger);
  } else {
    FormatString(buffer, size, u"%f", key->m_fReal);
  }
  return buffer;
}
