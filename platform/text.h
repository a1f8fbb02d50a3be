#pragma once
// Character typing and text encodings.
//
// The ANSI code page is the system code page on Windows and Windows-1252 on
// POSIX. Conversions write at most `size` units into out, always terminated
// (when size >= 1), and return the units written without the terminator; a
// null input gives "". Characters the target cannot hold become '?'.
#include <cstdint>
#include <string>

// 1 for the white-space class: tab, LF, VT, FF, CR, blank, U+00A0, and above
// U+00FF what the system classifies as spaces (on POSIX, Unicode White_Space).
int32_t IsWideSpace(char16_t c);

// ANSI bytes (length bytes, or up to a NUL when length < 0) to UTF-16.
int32_t AnsiToWide(const char* in, int32_t length, char16_t* out, int32_t size);
// UTF-16 to ANSI bytes.
int32_t WideToAnsi(const char16_t* in, char* out, int32_t size);

// UTF-16 to UTF-8 for printing and logs (unpaired surrogates become U+FFFD).
std::string WideToUtf8(const char16_t* in);
// UTF-8 to UTF-16 (command lines and environment on POSIX; invalid bytes
// become U+FFFD).
std::u16string Utf8ToWide(const char* in);
