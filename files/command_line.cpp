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

// Splits a copy of the text into tokens in place. With quotes on, every '"'
// becomes a blank and a separator between double quotes belongs to its
// token, except one right after the opening quote: "-mods:C:\My Mods" still
// splits at its '-', while -mods:"C:\My-Mods" keeps the value whole.
class Tokenizer {
 public:
  Tokenizer(char16_t* text, const char16_t* separators, bool quotes)
      : m_cursor(text), m_separators(separators), m_quotes(quotes) {}

  // The next token, terminated in place; null when none is left.
  char16_t* Next() {
    while (*m_cursor != 0 && !IsQuote(*m_cursor) && Splits(*m_cursor)) Step();
    // Quotes stop the skip above, so a token may begin with a quote that turns into a blank. A
    // text of separators alone ends here with null.
    if (*m_cursor == 0) return nullptr;
    char16_t* token = m_cursor;
    while (*m_cursor != 0) {
      if (IsQuote(*m_cursor)) {
        *m_cursor++ = u' ';
        // The quote state belongs to the tokenizer, not to one token. In "-mods:C:\My Mods" split
        // at '-', the opening quote becomes a token of a single blank, which takes an index of its
        // own, and the state stays on for the next token, so that its inner blank is kept even
        // when blanks separate too.
        m_quoted = !m_quoted;
        m_opened = m_quoted;
        continue;
      }
      if (Splits(*m_cursor)) {
        m_opened = false;
        *m_cursor++ = 0;
        return token;
      }
      Step();
    }
    return token;
  }

 private:
  bool IsQuote(char16_t c) const { return m_quotes && c == u'"'; }
  bool Splits(char16_t c) const { return IsSeparator(c, m_separators) && (!m_quoted || m_opened); }
  void Step() {
    m_opened = false;
    ++m_cursor;
  }

  char16_t* m_cursor;
  const char16_t* m_separators;
  bool m_quotes;
  bool m_quoted = false;
  bool m_opened = false;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

const char16_t* SkipSpace(const char16_t* s) {
  while (*s != 0 && IsWideSpace(*s)) ++s;
  return s;
}

// Collects the digits in 64 bits and holds the value at 2147483648, one above the positive limit,
// so that -2147483648 is still reached exactly. For "99999999999" the loop stays at 2147483648 and
// the step after the sign brings it down to 2147483647; with a '-' in front the result is
// -2147483648.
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

// Finds the extent of the number by hand and leaves the conversion to from_chars, which takes
// neither a leading '+' nor white space; the sign is therefore put back at the end. Both ".5" and
// "5." are accepted, since one digit on either side of the point is enough.
float ReadFloat(const char16_t* s) {
  s = SkipSpace(s);
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  // The longest prefix of the form digits [. digits] [e [sign] digits],
  // copied as ASCII for from_chars.
  char text[CommandLineClass::kTextSize + 8];
  int32_t n = 0;
  int32_t digits = 0;
  // Tells overflow from underflow, which from_chars reports by the same error: 12.5 gives 2, 0.001
  // gives -2, and the exponent is added later.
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
  // An 'e' counts only when a digit follows it, with or without a sign between; "2e" and "2e+" are
  // read as 2.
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
    // 1e50 has magnitude 51 and becomes infinity; 1e-60 has magnitude -59 and becomes zero.
    value = (seenNonzero && magnitude > 0) ? HUGE_VALF : 0.0f;
  } else if (result.ec != std::errc()) {
    value = 0.0f;
  }
  return negative ? -value : value;
}

}  // namespace

CommandLineClass::CommandLineClass(int32_t argc, const char16_t* const* argv)
    : m_szText(), m_szSeparators(u" "), m_bHasText(false), m_bQuotes(false) {
  // The text starts out zeroed, which the appending relies on. A null argv, or one with the
  // program alone, leaves it empty, and the queries then fail.
  for (int32_t i = 1; argv != nullptr && i < argc; ++i) {
    if (StringLength(m_szText) >= kTextSize - 1) break;
    AppendString(m_szText, argv[i], kTextSize);
    AppendString(m_szText, u" ", kTextSize);
  }
  m_bHasText = !IsEmpty(m_szText);
}

CommandLineClass::CommandLineClass(const char16_t* text)
    : m_szText(), m_szSeparators(u" "), m_bHasText(false), m_bQuotes(false) {
  CopyString(m_szText, text, kTextSize);
  m_bHasText = !IsEmpty(m_szText);
}

CommandLineClass::CommandLineClass(const char16_t* text, const char16_t* separators)
    : m_szText(), m_szSeparators(u" "), m_bHasText(false), m_bQuotes(false) {
  CopyString(m_szText, text, kTextSize);
  if (!IsEmpty(separators)) CopyString(m_szSeparators, separators, kSeparatorsSize);
  m_bQuotes = true;
  m_bHasText = !IsEmpty(m_szText);
}

bool CommandLineClass::Token(int32_t index, char16_t* out, int32_t size) const {
  if (!m_bHasText || index < 0) return false;
  // The tokenizer overwrites separators and quotes, so it works on a copy and m_szText stays whole
  // for later queries.
  char16_t copy[kTextSize];
  CopyString(copy, m_szText, kTextSize);
  Tokenizer tokens(copy, m_szSeparators, m_bQuotes);
  for (int32_t i = 0; char16_t* token = tokens.Next(); ++i) {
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
  Tokenizer tokens(copy, m_szSeparators, m_bQuotes);
  for (int32_t i = 0; char16_t* token = tokens.Next(); ++i) {
    // Trimming also removes the blanks that quotes have left, so a quoted word is found as well.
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
  // Whether the key needs a leading '-' depends on the separators: split at "-" the token reads
  // mods:..., split at blanks alone it reads -mods:... with the dash.
  CopyString(wanted, key, kTextSize);
  int32_t length = StringLength(wanted);
  if (length == 0 || wanted[length - 1] != u':') {
    wanted[length++] = u':';
    wanted[length] = 0;
  }
  char16_t copy[kTextSize];
  CopyString(copy, m_szText, kTextSize);
  Tokenizer tokens(copy, m_szSeparators, m_bQuotes);
  while (char16_t* token = tokens.Next()) {
    // The length test comes first so that memcmp stays within the token. The colon is part of the
    // comparison, which keeps the key mod from matching mods:1.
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

std::u16string JoinPosixArguments(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::u16string argument;
    for (char16_t c : arguments[i]) {
      if (c == u'"') continue;
      argument += c == u'/' ? u'\\' : c;
    }
    // "-name:" stays outside the quotes, so that the switch is still found.
    std::size_t value = 0;
    if (!argument.empty() && argument[0] == u'-') {
      // The first colon ends the name, so later ones, as in -mods:C:\x, belong to the value.
      const std::size_t colon = argument.find(u':');
      if (colon != std::u16string::npos) value = colon + 1;
    }
    // Without a name part the search for '-' starts past the first character, so a plain switch
    // such as -windowed stays unquoted, while -x-y is quoted whole and its first '-' still splits.
    const bool quote = argument.find_first_of(u" \t", value) != std::u16string::npos ||
                       argument.find(u'-', value == 0 ? 1 : value) != std::u16string::npos;
    if (i > 1) line += u' ';
    if (quote) {
      line += argument.substr(0, value) + u'"' + argument.substr(value) + u'"';
    } else {
      line += argument;
    }
  }
  return line;
}
