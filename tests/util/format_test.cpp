/*
 * Runs printf-like formats with typed argument lists through the formatter and compares the text
 * with literals. Seven of the tests are tables of Case given to Check, which sends a row through
 * both the whole-string call and the bounded call, so one expectation covers both. The last two
 * tests call the variadic forms directly, since they are about the size limit and the caps on
 * width and precision. The tests share no state and can run in any order.
 */
#include "util/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

using std::u16string;

// One table row. A null format is a legal value here and must give an empty text; args may be
// empty, which passes a count of 0.
struct Case {
  const char16_t* format;
  std::vector<FormatArg> args;
  u16string expected;
};

// For readable failure messages. It goes through c_str(), so anything after an embedded zero is
// dropped; Check therefore also compares the UTF-16 strings themselves.
std::string Printable(const u16string& text) { return WideToUtf8(text.c_str()); }

// Formats each case both ways: bounded into a large buffer and whole.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto count = static_cast<int32_t>(c.args.size());
    SCOPED_TRACE(Printable(c.format ? c.format : u"(null format)"));
    const u16string whole = FormatArgsToString(c.format, c.args.data(), count);
    EXPECT_EQ(Printable(whole), Printable(c.expected));
    EXPECT_EQ(whole, c.expected);
    // Prefilled with '#', so the zero found after the text must have been written by FormatArgs.
    // The size is far above the longest expected text, so nothing is cut here.
    std::vector<char16_t> buffer(8192, u'#');
    const int32_t written =
        FormatArgs(buffer.data(), static_cast<int32_t>(buffer.size()), c.format, c.args.data(), count);
    // The returned count leaves out the terminator.
    EXPECT_EQ(written, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(u16string(buffer.data(), static_cast<size_t>(written)), c.expected);
    EXPECT_EQ(buffer[static_cast<size_t>(written)], 0);
  }
}

// The l modifier means 32 bits, as a Windows long does, whatever the argument's own width: int64_t
// -2 under %08lx prints fffffffe and not sixteen digits. The sign counts towards a zero-padded
// width, so -5 under %03d is -05.
TEST(Format, TheSystemsOwnFormats) {
  Check({
      {u"%6d: Offset=%10d, Size=%10d, %s", {3, 1024, 77, u"Data\\Menu.ini"},
       u"     3: Offset=      1024, Size=        77, Data\\Menu.ini"},
      {u"%6d: Offset=%10d, Size=%10d, %s", {123456, -1, 2147483647, u""},
       u"123456: Offset=        -1, Size=2147483647, "},
      {u"0x%08lx", {0x1234u}, u"0x00001234"},
      {u"0x%08lx", {-1}, u"0xffffffff"},
      {u"0x%08lx", {0xDEADBEEFu}, u"0xdeadbeef"},
      {u"0x%08lx", {int64_t{-2}}, u"0xfffffffe"},
      {u"%s%03d", {u"Objects", 7}, u"Objects007"},
      {u"%s%03d", {u"Obj", 1234}, u"Obj1234"},
      {u"%s%03d", {u"M", -5}, u"M-05"},
      {u"%f", {0.5}, u"0.500000"},
      {u"%f", {1e10}, u"10000000000.000000"},
      {u"%f", {-0.0}, u"-0.000000"},
      {u"%f", {1.0 / 3}, u"0.333333"},
      {u"%f", {9.9999995}, u"9.999999"},  // just below ...9995 in binary
      {u"%f", {-1e-7}, u"-0.000000"},
      {u"%f", {123456789.987654321}, u"123456789.987654"},
      {u"%f", {2.5f}, u"2.500000"},
  });
}

// Rounding works on the exact binary value, not on the decimal as written: 0.35 is stored slightly
// below 0.35 and gives 0.3, while 0.125 is an exact tie and goes to the even 0.12. Zero padding
// goes between sign and digits (-00003.500), but infinity is padded with spaces even under the 0
// flag.
TEST(Format, RealsRoundExactly) {
  Check({
      {u"%.2f", {2.675}, u"2.67"},  // 2.67499999... in binary
      {u"%.0f", {0.5}, u"0"},       // exact ties go to even
      {u"%.0f", {1.5}, u"2"},
      {u"%.0f", {2.5}, u"2"},
      {u"%.2f", {0.125}, u"0.12"},
      {u"%.1f", {0.35}, u"0.3"},
      {u"%.0f", {-3.5}, u"-4"},
      {u"%.3f", {1e-4}, u"0.000"},
      {u"%.0f", {1e300},
       u"1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375"
       u"0804478640437044438328838781769425232353604305756447921847867069828483872009265758037378302"
       u"3379478809005936895323497079994508111903896764088007465274278014249457925878882005684283811"
       u"5669472196386865459400540160"},
      {u"%+.3f|% f|%010.3f|%-8.2f|", {3.14159, 1.0, -3.5, 2.0}, u"+3.142| 1.000000|-00003.500|2.00    |"},
      {u"%#.0f|%.0f", {3.0, 3.0}, u"3.|3"},
      {u"%f|%F|%5f|%-5f|%05f|%+f", {std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::infinity()},
       u"inf|INF| -inf|inf  |  inf|+inf"},
      {u"%f|%F", {std::nan(""), std::nan("")}, u"nan|NAN"},
  });
}

// Without a modifier the argument's own width counts, so an int64_t prints whole under %d; h and
// hh cut to 16 and 8 bits: 70000 - 65536 = 4464, and 200 - 256 = -56. A precision switches off the
// 0 flag (%08.3d of 7 is padded with spaces), and precision 0 prints nothing for the value 0. Sign
// flags have no effect on unsigned conversions, and a zero gets no 0x prefix. %#o comes out as it
// was written.
TEST(Format, Integers) {
  Check({
      {u"%d|%i|%u", {INT32_MIN, INT32_MAX, 0u}, u"-2147483648|2147483647|0"},
      {u"%u|%x|%X", {-1, -1, 255}, u"4294967295|ffffffff|FF"},
      {u"%d", {0xFFFFFFFFu}, u"-1"},  // 32-bit values, as on Windows
      {u"%#x|%#X|%#x|%#o", {255, 255, 0, 8}, u"0xff|0XFF|0|%#o"},
      {u"%lld|%llx|%llu", {-1, -1, -1}, u"-1|ffffffffffffffff|18446744073709551615"},
      {u"%d|%x", {int64_t{5000000000}, int64_t{-5000000000}}, u"5000000000|fffffffed5fa0e00"},
      {u"%u|%d", {UINT64_MAX, uint64_t{1} << 63}, u"18446744073709551615|-9223372036854775808"},
      {u"%ld|%lu", {-7L, 7UL}, u"-7|7"},
      {u"%hd|%hu|%hhx|%hhd", {70000, -1, 0x1FF, 200}, u"4464|65535|ff|-56"},
      {u"%5d|%-5d|%05d|%+d|% d|%+ d|% +d", {42, 42, -42, 5, 5, 5, 5}, u"   42|42   |-0042|+5| 5|+5|+5"},
      {u"%.3d|%8.3d|%08.3d|%-8.3d|", {7, 7, 7, -7}, u"007|     007|     007|-007    |"},
      {u"[%.0d][%5.0d][%.0x][%d]", {0, 0, 0, 0}, u"[][     ][][0]"},
      {u"%+u|% u|%+x", {5u, 5u, 5}, u"5|5|5"},
      {u"%08X|%-#6x|%#08x", {0xBEEF, 10, 10}, u"0000BEEF|0xa   |0x00000a"},
      {u"%d %d", {true, 'A'}, u"1 65"},
      {u"%p|%p", {nullptr, reinterpret_cast<void*>(0xABCu)}, u"00000000|00000ABC"},
  });
}

// Arguments are taken left to right: width, precision, then the value. A negative width means left
// alignment with its absolute value, and a negative precision counts as none given. A text in the
// place of a width is still used up, so the 42 after it remains the value.
TEST(Format, StarsTakeIntegerArguments) {
  Check({
      {u"%*d|", {5, 42}, u"   42|"},
      {u"%*d|", {-5, 42}, u"42   |"},
      {u"%-*d|", {5, 42}, u"42   |"},
      {u"%.*f", {2, 3.14159}, u"3.14"},
      {u"%.*s", {3, u"abcdef"}, u"abc"},
      {u"%*.*d", {6, 3, 7}, u"   007"},
      {u"%.*d", {-1, 7}, u"7"},
      {u"%*d|", {u"x", 42}, u"42|"},  // not a number: no width
      {u"%*d", {5}, u""},            // the value is missing
  });
}

// The 0 flag does not zero-pad texts: %06s of "ab" gets four spaces. %c takes a whole code point,
// so 0x1F600 becomes a surrogate pair, and the value 0 adds nothing, not even a zero character. A
// percent sign after flags or a width still prints as a single one.
TEST(Format, TextsAndCharacters) {
  // Typed null pointers, to try the wide and the narrow text argument beside a bare nullptr.
  const char16_t* none = nullptr;
  const char* narrowNone = nullptr;
  char16_t buffer[16] = u"buffer";
  Check({
      {u"%s|%s|%s", {none, nullptr, narrowNone}, u"(null)|(null)|(null)"},
      {u"[%6s][%-6s][%.2s][%6.2s][%06s]", {u"abc", u"abc", u"abc", u"abc", u"ab"},
       u"[   abc][abc   ][ab][    ab][    ab]"},
      {u"%s", {"h\xC3\xA9llo"}, u"h\u00E9llo"},  // narrow text is UTF-8
      {u"%s %s", {u16string(u"std"), buffer}, u"std buffer"},
      {u"%c%c%3c|%-3c|", {u'A', 66, u'C', u'D'}, u"AB  C|D  |"},
      {u"%c", {0x1F600}, u"\U0001F600"},
      {u"%c%c", {u'\u00E9', 0}, u"\u00E9"},
      {u"100%%|%5%|%-%", {}, u"100%|%|%"},
      {u"\u00C4\U0001F600%s", {u"\u00DF"}, u"\u00C4\U0001F600\u00DF"},
  });
}

// The argument's type decides how it is read, and the conversion letter just shapes the output.
// Numbers under %s print as %d or %f would, and texts under number conversions print as texts with
// the width kept. Reals under integer conversions drop the fraction, and 1e30 under %u stops at
// the largest 64-bit value. A missing argument prints nothing while the literal text around it
// stays; a surplus one is ignored.
TEST(Format, MismatchedArgumentsNeverReadTheWrongThing) {
  // Its address differs from run to run, so the expected text for %s comes from formatting the
  // same pointer with %p.
  int value = 5;
  Check({
      {u"%s|%s|%s|%s", {42, -1, 7u, 2.5}, u"42|-1|7|2.500000"},
      {u"%5s|%-4s|", {42, 42}, u"   42|42  |"},
      {u"%s", {&value}, FormatToString(u"%p", &value)},
      {u"%d|%5d|%x|%c|%f", {u"abc", u"ab", u"t", u"str", u"r"}, u"abc|   ab|t|str|r"},
      {u"%x|%d|%u", {3.9, -3.9, 1e30}, u"3|-3|18446744073709551615"},
      {u"%f|%.1f", {2, -1}, u"2.000000|-1.0"},
      {u"%d and %s", {}, u" and "},
      {u"a%db%sc", {1}, u"a1bc"},
      {u"%d", {1, 2}, u"1"},
  });
}

// An unknown conversion is copied with its flags, width and precision and uses up no argument: in
// the first row the 3 is still there for %d. A conversion cut off by the end of the format is
// copied from its percent sign on.
TEST(Format, UnknownConversionsAreCopied) {
  Check({
      {u"%y|%5.2q|%d", {3}, u"%y|%5.2q|3"},
      {u"abc%", {1}, u"abc%"},
      {u"%-05", {1}, u"%-05"},
      {u"%l", {1}, u"%l"},
      {u"%e", {1.0}, u"%e"},
      {nullptr, {1}, u""},
  });
}

// The whole text is 17 characters, so size 18 is the first that holds it with its terminator; 17
// cuts the closing bracket.
TEST(Format, BoundedOutputCutsAtSizeMinusOne) {
  const u16string whole = u"[   ab|7   |2.50]";
  for (int32_t size : {0, 1, 2, 3, 5, 7, 12, 17, 18, 19, 40}) {
    SCOPED_TRACE(size);
    std::vector<char16_t> buffer(48, u'#');
    const int32_t written = FormatString(buffer.data(), size, u"[%5s|%-4d|%.2f]", u"ab", 7, 2.5);
    // The result counts the characters stored, not the length the whole text would need, as
    // snprintf would report: size 5 gives 4.
    const size_t expected = size < 1 ? 0 : std::min<size_t>(whole.size(), size - 1);
    EXPECT_EQ(written, static_cast<int32_t>(expected));
    if (size >= 1) {
      EXPECT_EQ(u16string(buffer.data()), whole.substr(0, expected));
    } else {
      // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
      EXPECT_EQ(buffer[0], u'#');
    }
    // Starts at size and not behind the terminator: the characters between the two are not
    // checked.
    for (size_t i = static_cast<size_t>(std::max(size, 0)); i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], u'#') << "written past the size at " << i;
    }
  }
  EXPECT_EQ(FormatString(nullptr, 10, u"abc"), 0);
}

// Width and precision stop at 4096. The first text is 4095 spaces and the digit; the second is
// "1." followed by 4096 decimals, hence 4098.
TEST(Format, HugeWidthsAreCapped) {
  const u16string wide = FormatToString(u"%99999999d", 1);
  EXPECT_EQ(wide.size(), 4096u);
  EXPECT_EQ(wide.back(), u'1');
  const u16string precise = FormatToString(u"%.*f", 1 << 30, 1.0);
  EXPECT_EQ(precise.size(), 4098u);
}

}  // namespace
