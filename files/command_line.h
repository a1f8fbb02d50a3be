#pragma once
// CommandLineClass: a command-line text and the questions asked of it.
//
// The text is split into tokens at every run of separator characters (empty
// tokens never occur). Positional tokens are counted from 0; options are
// tokens of the form key:value. Every query splits a fresh copy of the text,
// so queries change nothing and can be repeated; every query fails at once
// (false, -1 or its default) when the text is empty. Outputs are bounded by
// the capacity given, cut and always terminated.
#include <cstdint>
#include <string>
#include <vector>

class CommandLineClass {
 public:
  static constexpr int32_t kTextSize = 1024;       // with the terminator
  static constexpr int32_t kSeparatorsSize = 128;  // with the terminator

  // From the program's arguments: argv[1] to argv[argc - 1], each followed
  // by " ", appended while the text has room (the last one that does not
  // fit is cut); separators " ".
  CommandLineClass(int32_t argc, const char16_t* const* argv);
  // From a text (cut to 1023 characters); separators " ".
  explicit CommandLineClass(const char16_t* text);
  // From a text and a separator set (" " when the set is null or empty);
  // every '"' in the text counts as a blank, so that a quoted value keeps
  // its inner blanks and loses its quotes (trim the value with Trim). A
  // separator between double quotes is part of its token, except one right
  // after the opening quote: with "-", -mods:"C:\My-Mods" gives the value
  // C:\My-Mods and "-mods:C:\My Mods" still the value C:\My Mods, while an
  // unquoted -mods:My-Mods is cut at the '-' (My). An opening quote without
  // its closing one holds the rest of the text.
  CommandLineClass(const char16_t* text, const char16_t* separators);
  ~CommandLineClass() = default;

  // Index of the first token that, trimmed at both ends, equals word without
  // regard to case; -1 when there is none or word is empty.
  int32_t FindArgument(const char16_t* word) const;
  // Token index, trimmed at both ends, into destination (capacity
  // characters); false when there is no such token.
  bool GetArgument(int32_t index, char16_t* destination, int32_t capacity) const;
  // Token index read as a decimal integer (leading white space skipped, an
  // optional sign, reading stops at the first character that cannot go on;
  // no digits give 0; values beyond 32 bits are held at the nearest limit);
  // defaultValue when there is no such token.
  int32_t GetArgumentInt(int32_t index, int32_t defaultValue) const;
  // Token index read as a decimal floating-point number (as the integer, with
  // a fraction and an exponent; independent of the locale); defaultValue
  // when there is no such token.
  float GetArgumentFloat(int32_t index, float defaultValue) const;

  // The value of the option key: the key gets a ':' unless it ends in one;
  // the first token that begins with the key and its colon (exact, case
  // sensitive) gives the rest of the token after the colon, not trimmed, cut
  // to capacity. False when there is no text, no such token or key is null.
  // An empty key stands for the bare ':' and matches a token that begins
  // with a colon.
  bool GetOption(const char16_t* key, char16_t* destination, int32_t capacity) const;
  // The option's value (at most 259 characters) read as GetArgumentInt and
  // GetArgumentFloat read a token; defaultValue when the option is absent.
  int32_t GetOptionInt(const char16_t* key, int32_t defaultValue) const;
  float GetOptionFloat(const char16_t* key, float defaultValue) const;

 private:
  // Copies token index of the text (not trimmed) into out; false when the
  // token does not exist.
  bool Token(int32_t index, char16_t* out, int32_t size) const;

  char16_t m_szText[kTextSize];
  char16_t m_szSeparators[kSeparatorsSize];
  bool m_bHasText;
  bool m_bQuotes;  // quotes hold separators (the form with a separator set)
};

// The command line of a program started with separate arguments, as on
// POSIX, in the form Windows hands a program: arguments[1] onwards (the
// first, the program, is skipped) joined with blanks. In each argument every
// '/' becomes '\' (paths are backslash-separated inside the system) and a
// '"' is dropped (the text form cannot hold one); an argument whose value
// holds a blank, a tab or a '-' is quoted, "-name:value" as -name:"value"
// and any other argument whole, so that the start-up's split at "-" and
// blanks keeps the value as it was given: -mods:/home/me/My-Mods becomes
// -mods:"\home\me\My-Mods".
std::u16string JoinPosixArguments(const std::vector<std::u16string>& arguments);
