#include "platform/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using std::string;
using std::u16string;

// U+0085 is not in the set, so it must not count as white space.
TEST(Text, WhiteSpaceClass) {
  // Up to U+00FF the class is fixed; above it the system's typing decides,
  // which is the Unicode White_Space set on POSIX and on current Windows.
  const std::set<unsigned> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,   0x1680,
                                     0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                     0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Collected instead of checked one by one, so a broken class gives one message with the first
  // wrong character and not thousands.
  std::vector<unsigned> wrong;
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    if ((IsWideSpace(static_cast<char16_t>(c)) != 0) != (spaces.count(c) != 0)) wrong.push_back(c);
  }
  EXPECT_TRUE(wrong.empty()) << "first wrong character U+" << std::hex << (wrong.empty() ? 0 : wrong[0]);
}

TEST(Text, AnsiCodePage1252BothWays) {
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "the system code page is " << AnsiCodePage();
  // What bytes 0x80 to 0x9F become; all other bytes keep their number. The five bytes without a
  // character of their own, such as 0x81, map to the control code of the same number, which lets
  // the way back restore them.
  const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  char bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
  char16_t wide[300];
  // The length is passed because byte 0 comes first and would otherwise end the text at once.
  ASSERT_EQ(AnsiToWide(bytes, 256, wide, 300), 256);
  for (int i = 0; i < 256; ++i) {
    const char16_t expected = (i >= 0x80 && i < 0xA0) ? high[i - 0x80] : static_cast<char16_t>(i);
    EXPECT_EQ(wide[i], expected) << "byte " << i;
  }
  char back[300];
  ASSERT_EQ(WideToAnsi(wide + 1, back, 300), 255);  // from byte 1: 0 would end the text
  EXPECT_EQ(string(back, 255), string(bytes + 1, 255));
}

// One question mark stands for each UTF-16 unit without a byte, so a surrogate pair gives two.
// U+0080 has none either, since byte 0x80 belongs to the euro sign.
TEST(Text, AnsiUnmappableBecomesQuestionMark) {
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "the system code page is " << AnsiCodePage();
  struct Case {
    const char16_t* in;
    string expected;
  } cases[] = {
      {u"A\u0100B", "A?B"},    // no best-fit 'A'
      {u"\u4E00\uFF21", "??"},  // nor a fullwidth 'A'
      {u"\u0080", "?"},
      {u"\U0001F600x", "??x"},  // each half of a pair
      {u"\xD800y\xDC00", "?y?"},
      {u"\u20AC\u2019", "\x80\x92"},
  };
  for (const Case& c : cases) {
    char out[16];
    const int32_t n = WideToAnsi(c.in, out, 16);
    EXPECT_EQ(string(out, static_cast<size_t>(n)), c.expected);
    EXPECT_EQ(out[n], 0);
  }
}

// The size includes the terminator, so size 4 keeps three characters. Length -1 reads up to the
// terminator, and a given length also carries zeros inside the text, as in the last row.
TEST(Text, AnsiConversionsAreBounded) {
  struct Case {
    const char* in;
    int32_t length;
    int32_t size;
    u16string expected;
  } toWide[] = {
      {"abcdef", -1, 10, u"abcdef"}, {"abcdef", -1, 4, u"abc"}, {"abcdef", 2, 10, u"ab"},
      {"abcdef", -1, 1, u""},        {nullptr, -1, 10, u""},     {"", -1, 10, u""},
      {"ab\0cd", 5, 10, u16string(u"ab\0cd", 5)},
  };
  for (const Case& c : toWide) {
    // Four guard characters follow the stated size; the first of them is checked after the call.
    std::vector<char16_t> out(c.size + 4, u'#');
    const int32_t n = AnsiToWide(c.in, c.length, out.data(), c.size);
    EXPECT_EQ(u16string(out.data(), static_cast<size_t>(n)), c.expected);
    EXPECT_EQ(out[static_cast<size_t>(n)], 0);
    EXPECT_EQ(out[static_cast<size_t>(c.size)], u'#');
  }
  // Size 0 means that nothing may be written, not even a terminator.
  char16_t untouched[2] = {u'#', u'#'};
  EXPECT_EQ(AnsiToWide("abc", -1, untouched, 0), 0);
  EXPECT_EQ(untouched[0], u'#');

  for (int32_t size : {1, 2, 4, 7, 8, 20}) {
    std::vector<char> out(size + 4, '#');
    const int32_t n = WideToAnsi(u"abcdefg", out.data(), size);
    // All seven letters fit from size 8 on; size 7 keeps six.
    const int32_t expected = size - 1 < 7 ? size - 1 : 7;
    EXPECT_EQ(n, expected) << "size " << size;
    EXPECT_EQ(string(out.data()), string("abcdefg").substr(0, static_cast<size_t>(expected)));
    EXPECT_EQ(out[static_cast<size_t>(size)], '#');
  }
  char none[2] = {'#', '#'};
  EXPECT_EQ(WideToAnsi(u"abc", none, 0), 0);
  EXPECT_EQ(none[0], '#');
  // A null text counts as empty: the terminator is still written when there is room.
  EXPECT_EQ(WideToAnsi(nullptr, none, 2), 0);
  EXPECT_EQ(none[0], 0);
}

// The rows hold the last character of each encoded length and the first of the next: U+007F,
// U+07FF and U+0800, U+FFFF and U+10000, up to U+10FFFF.
TEST(Text, Utf8BothWays) {
  struct Case {
    u16string wide;
    string utf8;
  } cases[] = {
      {u"", ""},
      {u"A~\u007F", "A~\x7F"},
      {u"\u00E9\u07FF", "\xC3\xA9\xDF\xBF"},
      {u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
      {u"\U00010000\U0001F600\U0010FFFF", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUtf8(c.wide.c_str()), c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8.c_str()), c.wide);
  }
  EXPECT_EQ(WideToUtf8(nullptr), "");
  EXPECT_EQ(Utf8ToWide(nullptr), u"");
}

// A sequence that is right so far but cut short becomes one replacement: E2 82 before an x gives
// one. Where a byte cannot follow its lead, the lead is replaced alone and reading goes on at the
// next byte, so E0 80 AF gives three.
TEST(Text, InvalidUtf8AndLoneSurrogatesBecomeReplacements) {
  const char16_t r = 0xFFFD;
  struct Case {
    string utf8;
    u16string wide;
  } invalid[] = {
      {"\x80x", {r, u'x'}},                  // stray continuation byte
      {"\xC0\xAF", {r, r}},                  // overlong '/'
      {"\xE0\x80\xAF", {r, r, r}},           // overlong, three bytes
      {"\xED\xA0\x80", {r, r, r}},           // a surrogate
      {"\xF4\x90\x80\x80", {r, r, r, r}},    // past U+10FFFF
      {"\xF5\x80", {r, r}},
      {"\xE2\x82x", {r, u'x'}},              // cut short: one replacement
      {"\xF0\x9F\x98", {r}},
      {"a\xFF" "b", {u'a', r, u'b'}},
  };
  for (const Case& c : invalid) EXPECT_EQ(Utf8ToWide(c.utf8.c_str()), c.wide) << c.utf8.size();

  const u16string lone[] = {u16string(1, 0xD800) + u"a", u"a" + u16string(1, 0xDC00),
                            u16string{0xDC00, 0xD800}};
  // The literal is split before the "a", which would otherwise be read as another digit of the hex
  // escape.
  const string expected[] = {"\xEF\xBF\xBD" "a", "a\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WideToUtf8(lone[i].c_str()), expected[i]);
}

// Names of the system (POSIX file names, arguments, environment) keep every
// byte through UTF-16: a byte that is not part of valid UTF-8 is the lone
// surrogate U+DC00 + the byte and goes back to itself.
TEST(Text, EscapedUtf8KeepsEveryByte) {
  const auto e = [](unsigned char b) { return static_cast<char16_t>(0xDC00 + b); };
  struct Case {
    string bytes;
    u16string wide;
  } cases[] = {
      {"", u""},
      {"/home/jos\xE9", u"/home/jos" + u16string(1, e(0xE9))},         // Latin-1
      {"/home/jos\xC3\xA9", u"/home/jos\u00E9"},                        // UTF-8 reads as text
      {"\x80x", {e(0x80), u'x'}},                                        // stray continuation
      {"\xC0\xAF", {e(0xC0), e(0xAF)}},                                  // overlong '/'
      {"\xED\xA0\x80", {e(0xED), e(0xA0), e(0x80)}},                     // a surrogate's bytes
      {"\xF4\x90\x80\x80", {e(0xF4), e(0x90), e(0x80), e(0x80)}},        // past U+10FFFF
      {"\xE2\x82x", {e(0xE2), e(0x82), u'x'}},                           // cut short
      {"\xF0\x9F\x98\x80\xFF", {0xD83D, 0xDE00, e(0xFF)}},
      {"\xFF\xFE\xC3", {e(0xFF), e(0xFE), e(0xC3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(EscapedUtf8ToWide(c.bytes.c_str()), c.wide);
    string back;
    ASSERT_TRUE(WideToEscapedUtf8(c.wide.c_str(), &back));
    EXPECT_EQ(back, c.bytes);
  }
  // Every byte value, alone and after a lead byte.
  for (int b = 1; b < 256; ++b) {
    for (const string& bytes : {string(1, static_cast<char>(b)), string("\xE2") + static_cast<char>(b)}) {
      string back;
      ASSERT_TRUE(WideToEscapedUtf8(EscapedUtf8ToWide(bytes.c_str()).c_str(), &back)) << b;
      EXPECT_EQ(back, bytes) << b;
    }
  }
}

// A lone surrogate that no byte gives back names nothing: refused, never
// turned into another name.
TEST(Text, EscapedUtf8RefusesWhatNoByteGives) {
  const u16string refused[] = {
      u16string(1, 0xD800),                   // a lone high surrogate
      u"a" + u16string(1, 0xDC7F),           // below the escapes
      u16string(1, 0xDD00) + u"b",           // above them
      u16string{0xDCC3, 0xDCA9},             // the bytes of U+00E9: would read back as text
      u16string{0xDCE2, 0xDC82, 0xDCAC},     // the bytes of U+20AC
  };
  for (const u16string& text : refused) {
    string out = "left";
    EXPECT_FALSE(WideToEscapedUtf8(text.c_str(), &out));
    char buffer[16] = "x";
    EXPECT_EQ(WideToEscapedUtf8(text.c_str(), buffer, 16), -2);
    EXPECT_EQ(buffer[0], '\0');
  }
  // Escapes that stay bytes are taken, beside text too.
  string out;
  EXPECT_TRUE(WideToEscapedUtf8(u16string{0xDCC3, u'A', 0xDCA9}.c_str(), &out));
  EXPECT_EQ(out, "\xC3" "A\xA9");

  // Bounded: what does not fit is -1 and "".
  char small[4] = "xyz";
  EXPECT_EQ(WideToEscapedUtf8(u"\u00E9\u00E9", small, 4), -1);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(WideToEscapedUtf8(u"\u00E9", small, 4), 2);
  char16_t wide[3] = u"xy";
  EXPECT_EQ(EscapedUtf8ToWide("abc", 3, wide, 3), -1);
  EXPECT_EQ(wide[0], u'\0');
  EXPECT_EQ(EscapedUtf8ToWide("a\xE9", 2, wide, 3), 2);
  EXPECT_EQ(wide[1], 0xDCE9);
}

}  // namespace
