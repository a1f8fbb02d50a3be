// The command-line object: tokens, positional queries and key:value options.
#include "files/command_line.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/text.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kValueSize = 260;  // an option value read as a number

bool IsSeparator(char16_t c, const char16_t* separators) {
  for (; *separators != 0; ++separators) {
    if (*separators == c) return true;
  }
  return false;
}

// The next token from *cursor, terminated in place; null when none is left.
char16_t* NextToken(char16_t*& cursor, const char16_t* separators) {
  while (*cursor != 0 && IsSeparator(*cursor, separators)) ++cursor;
  if (*cursor == 0) return nullptr;
  char16_t* token = cursor;
  while (*cursor != 0 && !IsSeparator(*cursor, separators)) ++cursor;
  if (*cursor != 0) *cursor++ = 0;
  return token;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

const char16_t* SkipSpace(const char16_t* s) {
  while (*s != 0 && IsWideSpace(*s)) ++s;
  return s;
}

int32_t ReadInt(const char16_t* s) {
  s = SkipSpace(s);
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  int64_t value = 0;
  for (; IsDigit(*s); ++s) {
    value = value * 10 + (*s - u'0');
    if (value > 2147483648LL) value = 2147483648LL;  // held at the limit
  }
  if (negative) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<int32_t>(value);
}

float ReadFloat(const char16_t* s) {
  s = SkipSpace(s);
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  // The longest prefix of the form digits [. digits] [e [sign] digits],
  // copied as ASCII for from_chars.
  char text[CommandLineClass::kTextSize + 8];
  int32_t n = 0;
  int32_t digits = 0;
  int64_t magnitude = 0;  // decimal position of the first nonzero digit
  bool seenNonzero = false;
  bool beforePoint = true;
  for (; n < CommandLineClass::kTextSize; ++s) {
    if (IsDigit(*s)) {
      ++digits;
      if (*s != u'0') seenNonzero = true;
      if (beforePoint && seenNonzero) ++magnitude;
      if (!beforePoint && !seenNonzero) --magnitude;
    } else if (*s == u'.' && beforePoint) {
      beforePoint = false;
    } else {
      break;
    }
    text[n++] = static_cast<char>(*s);
  }
  if (digits == 0) return 0.0f;
  if ((*s == u'e' || *s == u'E') && (IsDigit(s[1]) || ((s[1] == u'+' || s[1] == u'-') && IsDigit(s[2])))) {
    text[n++] = 'e';
    ++s;
    bool negativeExponent = false;
    if (*s == u'+' || *s == u'-') {
      negativeExponent = *s == u'-';
      text[n++] = static_cast<char>(*s++);
    }
    const int32_t exponent = ReadInt(s);
    for (; IsDigit(*s) && n < CommandLineClass::kTextSize + 6; ++s) text[n++] = static_cast<char>(*s);
    magnitude += negativeExponent ? -exponent : exponent;
  }
  float value = 0.0f;
  const std::from_chars_result result = std::from_chars(text, text + n, value);
  if (result.ec == std::errc::result_out_of_range) {
    value = (seenNonzero && magnitude > 0) ? HUGE_VALF : 0.0f;
  } else if (result.ec != std::errc()) {
    value = 0.0f;
  }
  return negative ? -value : value;
}

}  // namespace

CommandLineClass::CommandLineClass(int32_t argc, const char16_t* const* argv)
    : m_szText(), m_szSeparators(u" "), m_bHasText(false) {
  for (int32_t i = 1; argv != nullptr && i < argc; ++i) {
    if (StringLength(m_szText) >= kTextSize - 1) break;
    AppendString(m_szText, argv[i], kTextSize);
    AppendString(m_szText, u" ", kTextSize);
  }
  m_bHasText = !IsEmpty(m_szText);
}

CommandLineClass::CommandLineClass(const char16_t* text)
    : m_szText(), m_szSeparators(u" "), m_bHasText(false) {
  CopyString(m_szText, text, kTextSize);
  m_bHasText = !IsEmpty(m_szText);
}

CommandLineClass::CommandLineClass(const char16_t* text, const char16_t* separators)
    : m_szText(), m_szSeparators(u" "), m_bHasText(false) {
  CopyString(m_szText, text, kTextSize);
  if (!IsEmpty(separators)) CopyString(m_szSeparators, separators, kSeparatorsSize);
  for (char16_t* p = m_szText; *p != 0; ++p) {
    if (*p == u'"') *p = u' ';
  }
  m_bHasText = !IsEmpty(m_szText);
}

bool CommandLineClass::Token(int32_t index, char16_t* out, int32_t size) const {
  if (!m_bHasText || index < 0) return false;
  char16_t copy[kTextSize];
  CopyString(copy, m_szText, kTextSize);
  char16_t* cursor = copy;
  for (int32_t i = 0; char16_t* token = NextToken(cursor, m_szSeparators); ++i) {
    if (i == index) {
      CopyString(out, token, size);
      return true;
    }
  }
  return false;
}

int32_t CommandLineClass::FindArgument(const char16_t* word) const {
  if (!m_bHasText || IsEmpty(word)) return -1;
  char16_t copy[kTextSize];
  CopyString(copy, m_szText, kTextSize);
  char16_t* cursor = copy;
  for (int32_t i = 0; char16_t* token = NextToken(cursor, m_szSeparators); ++i) {
    Trim(token);
    if (EqualStrings(token, word, 0)) return i;
  }
  return -1;
}

bool CommandLineClass::GetArgument(int32_t index, char16_t* destination, int32_t capacity) const {
  char16_t token[kTextSize];
  if (!Token(index, token, kTextSize)) return false;
  Trim(token);
  CopyString(destination, token, capacity);
  return true;
}

int32_t CommandLineClass::GetArgumentInt(int32_t index, int32_t defaultValue) const {
  char16_t token[kTextSize];
  return Token(index, token, kTextSize) ? ReadInt(token) : defaultValue;
}

float CommandLineClass::GetArgumentFloat(int32_t index, float defaultValue) const {
  char16_t token[kTextSize];
  return Token(index, token, kTextSize) ? ReadFloat(token) : defaultValue;
}

bool CommandLineClass::GetOption(const char16_t* key, char16_t* destination, int32_t capacity) const {
  if (!m_bHasText || key == nullptr) return false;
  // Room for a key of 1023 characters and its colon, so that a long key is
  // never cut into a shorter one.
  char16_t wanted[kTextSize + 1];
  CopyString(wanted, key, kTextSize);
  int32_t length = StringLength(wanted);
  if (length == 0 || wanted[length - 1] != u':') {
    wanted[length++] = u':';
    wanted[length] = 0;
  }
  char16_t copy[kTextSize];
  CopyString(copy, m_szText, kTextSize);
  char16_t* cursor = copy;
  while (char16_t* token = NextToken(cursor, m_szSeparators)) {
    if (StringLength(token) >= length &&
        std::memcmp(token, wanted, static_cast<size_t>(length) * sizeof(char16_t)) == 0) {
      CopyString(destination, token + length, capacity);
      return true;
    }
  }
  return false;
}

int32_t CommandLineClass::GetOptionInt(const char16_t* key, int32_t defaultValue) const {
  char16_t value[kValueSize];
  return GetOption(key, value, kValueSize) ? ReadInt(value) : defaultValue;
}

float CommandLineClass::GetOptionFloat(const char16_t* key, float defaultValue) const {
  char16_t value[kValueSize];
  return GetOption(key, value, kValueSize) ? ReadFloat(value) : defaultValue;
}
