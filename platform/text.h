#pragma once
// Character typing and text encodings.
//
// The ANSI code page is the system code page on Windows and Windows-1252 on
// POSIX. Conversions write at most `size` units into out, always terminated
// (when size >= 1), and return the units written without the terminator; a
// null input gives "". What does not fit is cut. Characters the target cannot
// hold become '?' (no best-fit substitutes on Windows).
#include <cstdint>
#include <string>

// 1 for the white-space class: tab, LF, VT, FF, CR, blank, U+00A0, and above
// U+00FF what the system classifies as spaces (Win32 character typing; on
// POSIX the Unicode White_Space characters: U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000). No other character up to U+00FF is a
// space, U+0085 included.
int32_t IsWideSpace(char16_t c);

// The ANSI code page in use: GetACP() on Windows, 1252 on POSIX.
int32_t AnsiCodePage();

// ANSI bytes (length bytes, or up to a NUL when length < 0) to UTF-16.
int32_t AnsiToWide(const char* in, int32_t length, char16_t* out, int32_t size);
// UTF-16 to ANSI bytes; never cuts a double-byte character in two.
int32_t WideToAnsi(const char16_t* in, char* out, int32_t size);

// UTF-16 to UTF-8 for printing and logs (unpaired surrogates become U+FFFD).
// Null gives "".
std::string WideToUtf8(const char16_t* in);
// UTF-8 to UTF-16 for text that is not a name of the system (messages,
// typed text). Each invalid
// sequence (a stray byte, an overlong or surrogate form, a value past
// U+10FFFF, a sequence cut short) becomes one U+FFFD per maximal invalid
// part. Null gives "".
std::u16string Utf8ToWide(const char* in);
// 1 when the length bytes at in are well-formed UTF-8 throughout (no
// invalid or cut sequence; a NUL byte is an ordinary character), else 0.
int32_t IsValidUtf8(const char* in, int32_t length);
// The length bytes at in (UTF-8, no terminator needed) to UTF-16 into out,
// as the conversions above write it; invalid sequences as Utf8ToWide has
// them. Never cuts a surrogate pair in two.
int32_t Utf8BytesToWide(const char* in, int32_t length, char16_t* out, int32_t size);

// File names, arguments and environment values on POSIX are bytes: these
// two convert them to UTF-16 and back without loss. Valid UTF-8 reads as
// its characters; each byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC80-U+DCFF of its value (U+DC00 + the byte) and goes back to
// that byte (Python's "surrogateescape"), so a Latin-1 folder name keeps its
// bytes through the system's UTF-16 paths.
//
// The length bytes at in to UTF-16 into out (size units with the
// terminator): the units written, or -1 (out "") when they do not fit.
int32_t EscapedUtf8ToWide(const char* in, int32_t length, char16_t* out, int32_t size);
// UTF-16 to those bytes into out (size bytes with the terminator): the bytes
// written; -1 (out "") when they do not fit; -2 (out "") when in holds a
// lone surrogate that no byte gives back: one outside U+DC80-U+DCFF, or a run
// of U+DC80-U+DCFF whose bytes would read back as characters (U+DCC3 U+DCA9
// is the UTF-8 of U+00E9). Such a text names nothing on the system.
int32_t WideToEscapedUtf8(const char16_t* in, char* out, int32_t size);
// The same into strings (null gives ""): the text, or false for one that
// WideToEscapedUtf8 refuses.
std::u16string EscapedUtf8ToWide(const char* in);
bool WideToEscapedUtf8(const char16_t* in, std::string* out);
