// The command-line object: construction, positional tokens, options.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/command_line.h"
#include "util/wide_string.h"

namespace {

using Text = std::u16string;

// The option's value, "<none>" when GetOption fails.
Text Option(const CommandLineClass& line, const char16_t* key, int32_t capacity = 260) {
  char16_t value[1100] = u"untouched";
  return line.GetOption(key, value, capacity) ? Text(value) : Text(u"<none>");
}

Text Argument(const CommandLineClass& line, int32_t index, int32_t capacity = 260) {
  char16_t value[1100] = u"untouched";
  return line.GetArgument(index, value, capacity) ? Text(value) : Text(u"<none>");
}

}  // namespace

TEST(CommandLine, StartUpFormWithQuotedFolder) {
  const CommandLineClass line(u"-folder:\"C:\\My Games\\Pilot\" -mods:Test", u"-");
  // The quotes became blanks: the value keeps them around the path.
  const Text folder = Option(line, u"folder");
  EXPECT_EQ(folder, u" C:\\My Games\\Pilot  ");
  char16_t trimmed[260];
  line.GetOption(u"folder", trimmed, 260);
  Trim(trimmed);
  EXPECT_EQ(Text(trimmed), u"C:\\My Games\\Pilot");
  EXPECT_EQ(Option(line, u"mods"), u"Test");
  EXPECT_EQ(Option(line, u"mods:"), u"Test");  // with its colon, the same key
  EXPECT_EQ(Option(line, u"Mods"), u"<none>");  // case matters
  EXPECT_EQ(Option(line, u"mod"), u"<none>");   // the colon belongs to the key
  EXPECT_EQ(Option(line, nullptr), u"<none>");
}

// The start-up's form: a '-' between double quotes stays in the value; the
// quotes may also hold the whole switch; an unquoted value is cut at a '-'.
TEST(CommandLine, QuotesHoldTheSeparator) {
  struct Case {
    const char16_t* text;
    const char16_t* mods;    // trimmed; null: not found
    const char16_t* folder;  // trimmed; null: not found
  };
  const Case cases[] = {
      {u"-mods:\"C:\\My-Mods\"", u"C:\\My-Mods", nullptr},
      {u"-mods:\"C:\\My-Mods\" -folder:Test", u"C:\\My-Mods", u"Test"},
      {u"\"-mods:C:\\My Mods\" \"-folder:A-B\"", u"C:\\My Mods", u"A-B"},
      {u"-mods:My-Mods -folder:Test", u"My", u"Test"},
      {u"-folder:\"a-b-c\"-mods:x", u"x", u"a-b-c"},
      {u"-mods:\"\\tmp\\a-b\\My Mods\"", u"\\tmp\\a-b\\My Mods", nullptr},
      {u"-mods:\"open-ended -folder:x", u"open-ended -folder:x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + StringLength(c.text)));
    const CommandLineClass line(c.text, u"-");
    for (const auto& [key, expected] : {std::pair{u"mods", c.mods}, std::pair{u"folder", c.folder}}) {
      char16_t value[260];
      const bool found = line.GetOption(key, value, 260);
      ASSERT_EQ(found, expected != nullptr) << std::string(key, key + StringLength(key));
      if (!found) continue;
      Trim(value);
      EXPECT_EQ(Text(value), Text(expected));
    }
  }
}

// POSIX arguments as one command line that the start-up reads back as given.
TEST(CommandLine, JoinedPosixArguments) {
  struct Case {
    std::vector<Text> arguments;
    Text line;
  };
  const Case cases[] = {
      {{u"./Kestrova"}, u""},
      {{u"./Kestrova", u"-folder:Test", u"-mods:/home/me/mods"}, u"-folder:Test -mods:\\home\\me\\mods"},
      {{u"./Kestrova", u"-mods:/home/me/My Mods"}, u"-mods:\"\\home\\me\\My Mods\""},
      {{u"./Kestrova", u"-mods:My-Mods"}, u"-mods:\"My-Mods\""},
      {{u"./Kestrova", u"-mods:rel/dir", u"two words"}, u"-mods:rel\\dir \"two words\""},
      {{u"./Kestrova", u"-mods:say \"hi\""}, u"-mods:\"say hi\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPosixArguments(c.arguments), c.line);
  }
  // What the start-up then finds.
  const Text line = JoinPosixArguments({u"./Kestrova", u"-mods:/tmp/a-b/My Mods", u"-folder:Pilot-2"});
  const CommandLineClass parsed(line.c_str(), u"-");
  char16_t value[260];
  ASSERT_TRUE(parsed.GetOption(u"mods", value, 260));
  Trim(value);
  EXPECT_EQ(Text(value), u"\\tmp\\a-b\\My Mods");
  ASSERT_TRUE(parsed.GetOption(u"folder", value, 260));
  Trim(value);
  EXPECT_EQ(Text(value), u"Pilot-2");
}

TEST(CommandLine, OptionValues) {
  struct Case {
    const char16_t* text;
    const char16_t* separators;
    const char16_t* key;
    const char16_t* value;
  };
  const Case cases[] = {
      {u"-folder:a-b", u"-", u"folder", u"a"},             // cut at the separator
      {u"x:1 x:2", nullptr, u"x", u"1"},                   // the first match wins
      {u"size:12 -size:13", nullptr, u"size", u"12"},
      {u"-size:13 size:12", nullptr, u"size", u"12"},      // a token must begin with the key
      {u"name:", nullptr, u"name", u""},                   // present and empty
      {u"a::b", nullptr, u"a:", u":b"},
      {u":loose other", nullptr, u"", u"loose"},           // the empty key is ":"
      {u"path:C:\\x", nullptr, u"path", u"C:\\x"},
      {u"k:v", u"", u"k", u"v"},                           // an empty set is " "
      {u"k:\"q\"", nullptr, u"k", u"\"q\""},               // quotes stay in the text form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + StringLength(c.text)));
    const CommandLineClass line = c.separators ? CommandLineClass(c.text, c.separators) : CommandLineClass(c.text);
    EXPECT_EQ(Option(line, c.key), Text(c.value));
  }
  const CommandLineClass line(u"long:abcdefgh");
  EXPECT_EQ(Option(line, u"long", 4), u"abc");
  EXPECT_EQ(Option(line, u"long", 1), u"");
}

TEST(CommandLine, PositionalTokens) {
  const CommandLineClass line(u"  first\t  SECOND   12abc abc -7 3.5e2 +4.25x  ");
  EXPECT_EQ(Argument(line, 0), u"first");  // split at blanks, then trimmed of the tab
  EXPECT_EQ(Argument(line, 1), u"SECOND");
  EXPECT_EQ(Argument(line, 2), u"12abc");
  EXPECT_EQ(Argument(line, 7), u"<none>");
  EXPECT_EQ(Argument(line, -1), u"<none>");
  EXPECT_EQ(Argument(line, 1, 4), u"SEC");
  EXPECT_EQ(line.FindArgument(u"second"), 1);
  EXPECT_EQ(line.FindArgument(u"FIRST"), 0);
  EXPECT_EQ(line.FindArgument(u"12"), -1);
  EXPECT_EQ(line.FindArgument(u""), -1);
  EXPECT_EQ(line.FindArgument(nullptr), -1);

  EXPECT_EQ(line.GetArgumentInt(2, 99), 12);
  EXPECT_EQ(line.GetArgumentInt(3, 99), 0);
  EXPECT_EQ(line.GetArgumentInt(4, 99), -7);
  EXPECT_EQ(line.GetArgumentInt(7, 99), 99);
  EXPECT_FLOAT_EQ(line.GetArgumentFloat(5, 1.0f), 350.0f);
  EXPECT_FLOAT_EQ(line.GetArgumentFloat(6, 1.0f), 4.25f);
  EXPECT_FLOAT_EQ(line.GetArgumentFloat(3, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(line.GetArgumentFloat(9, 1.5f), 1.5f);
}

TEST(CommandLine, NumbersFromTokensAndOptions) {
  struct Case {
    const char16_t* text;
    int32_t integer;
    float real;
  };
  const Case cases[] = {
      {u"42", 42, 42.0f},
      {u"+8", 8, 8.0f},
      {u"-0012", -12, -12.0f},
      {u"1.5e3x", 1, 1500.0f},
      {u".25", 0, 0.25f},
      {u"7.", 7, 7.0f},
      {u"2e", 2, 2.0f},          // an exponent needs digits
      {u"0x10", 0, 0.0f},
      {u"-", 0, 0.0f},
      {u"99999999999", 2147483647, 99999999999.0f},
      {u"-99999999999", -2147483647 - 1, -99999999999.0f},
      {u"1e39", 1, HUGE_VALF},   // beyond float: infinite
      {u"1e-60", 1, 0.0f},       // below it: zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + StringLength(c.text)));
    const CommandLineClass token(c.text);
    EXPECT_EQ(token.GetArgumentInt(0, -5), c.integer);
    EXPECT_FLOAT_EQ(token.GetArgumentFloat(0, -5.0f), c.real);
    const CommandLineClass option((Text(u"-n:") + c.text).c_str(), u" ");
    EXPECT_EQ(option.GetOptionInt(u"-n", -5), c.integer);
    EXPECT_FLOAT_EQ(option.GetOptionFloat(u"-n:", -5.0f), c.real);
  }
  const CommandLineClass none(u"other:1");
  EXPECT_EQ(none.GetOptionInt(u"n", -5), -5);
  EXPECT_FLOAT_EQ(none.GetOptionFloat(u"n", 2.5f), 2.5f);
}

TEST(CommandLine, FromArguments) {
  const char16_t* argv[] = {u"Kestrova.exe", u"-folder:Pilot", u"-mods:Test", u"extra"};
  const CommandLineClass line(4, argv);
  EXPECT_EQ(Argument(line, 0), u"-folder:Pilot");  // the program is skipped
  EXPECT_EQ(Argument(line, 2), u"extra");
  EXPECT_EQ(Option(line, u"-mods"), u"Test");

  // Appending stops when the text is full.
  const Text big(700, u'a');
  const char16_t* many[] = {u"prog", big.c_str(), big.c_str(), u"never"};
  const CommandLineClass full(4, many);
  EXPECT_EQ(Argument(full, 0, 1100), big);
  EXPECT_EQ(Argument(full, 1, 1100), Text(1023 - 701, u'a'));
  EXPECT_EQ(Argument(full, 2), u"<none>");

  const CommandLineClass program(1, argv);
  EXPECT_EQ(Argument(program, 0), u"<none>");
  const CommandLineClass nothing(0, nullptr);
  EXPECT_EQ(nothing.FindArgument(u"x"), -1);
}

TEST(CommandLine, LongTextIsCut) {
  const Text text = u"k:" + Text(1100, u'v');
  const CommandLineClass line(text.c_str());
  EXPECT_EQ(Option(line, u"k", 1100), Text(1021, u'v'));
  // A key as long as the whole text cannot match a token of the same text.
  const Text key(1023, u'k');
  const CommandLineClass keys(key.c_str());
  EXPECT_EQ(Option(keys, key.c_str()), u"<none>");
}

TEST(CommandLine, EmptyTextFailsEveryQuery) {
  for (const CommandLineClass& line : {CommandLineClass(u""), CommandLineClass(nullptr, u"-"),
                                       CommandLineClass(static_cast<const char16_t*>(nullptr))}) {
    EXPECT_EQ(line.FindArgument(u"x"), -1);
    EXPECT_EQ(Argument(line, 0), u"<none>");
    EXPECT_EQ(line.GetArgumentInt(0, 3), 3);
    EXPECT_FLOAT_EQ(line.GetArgumentFloat(0, 3.5f), 3.5f);
    EXPECT_EQ(Option(line, u""), u"<none>");
    EXPECT_EQ(line.GetOptionInt(u"x", 4), 4);
    EXPECT_FLOAT_EQ(line.GetOptionFloat(u"x", 4.5f), 4.5f);
  }
  // Only separators: there is text but no token.
  const CommandLineClass blanks(u"   ");
  EXPECT_EQ(Argument(blanks, 0), u"<none>");
}
