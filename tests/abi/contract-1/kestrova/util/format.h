#pragma once
// printf-style formatting over UTF-16, the same on every platform.
//
// Conversions: %s (a UTF-16 string, char16_t*; "(null)" for null; a narrow
// char* is read as UTF-8), %d %i %u %x %X, %c (a UTF-16 code unit, or a
// supplementary code point as its surrogate pair; 0 writes nothing), %f %F
// (default precision 6, exactly rounded, "inf"/"nan"), %p (at least 8
// upper-case hex digits) and %%. Flags - 0 + space #, width and precision,
// both also as * (taken from an integer argument; a negative width means '-',
// a negative precision none). Widths and precisions above 4096 count as 4096.
// Number conversions ignore the locale.
//
// Integers are 32-bit values, as they are on Windows: %x of -1 is "ffffffff"
// and %d of 0xFFFFFFFFu is "-1", whatever the argument's C++ type, unless the
// value needs 64 bits or the size prefix ll is given (then 64 bits). The
// prefix l changes nothing (long is 32 bits); h and hh cut the value to 16
// and 8 bits, as in C.
//
// Arguments are captured with their types (FormatArg), so a conversion whose
// argument has another type never reads the wrong thing: a number for %s is
// written in decimal (%d, %u or %f) and a non-null pointer as %p writes it
// (never dereferenced); a string for a number conversion is written as its
// text; a real for an integer conversion is truncated toward zero and an
// integer for %f taken as a real; a conversion with no argument left writes
// nothing. An unknown conversion (or a '%' that ends the format) is copied as
// it stands and takes no argument. Output is bounded: at most size - 1
// characters are written, always terminated (when size >= 1).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

struct FormatArg {
  enum Kind : uint8_t { kSigned, kUnsigned, kReal, kWide, kNarrow, kPointer };
  Kind kind;
  union {
    int64_t i;
    uint64_t u;
    double d;
    const char16_t* w;
    const char* n;
    const void* p;
  };

  FormatArg(const char16_t* s) : kind(kWide), w(s) {}
  FormatArg(char16_t* s) : kind(kWide), w(s) {}
  FormatArg(const char* s) : kind(kNarrow), n(s) {}
  FormatArg(char* s) : kind(kNarrow), n(s) {}
  FormatArg(const std::u16string& s) : kind(kWide), w(s.c_str()) {}
  FormatArg(char16_t c) : kind(kUnsigned), u(c) {}
  FormatArg(bool b) : kind(kSigned), i(b ? 1 : 0) {}
  FormatArg(float v) : kind(kReal), d(v) {}
  FormatArg(double v) : kind(kReal), d(v) {}
  FormatArg(long double v) : kind(kReal), d(static_cast<double>(v)) {}
  FormatArg(std::nullptr_t) : kind(kPointer), p(nullptr) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind(kSigned), i(static_cast<int64_t>(v)) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
  FormatArg(T v) : kind(kUnsigned), u(static_cast<uint64_t>(v)) {}
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FormatArg(T v) : kind(kSigned), i(static_cast<int64_t>(v)) {}
  template <class T>
  FormatArg(T* v) : kind(kPointer), p(v) {}
};

// Formats into out (size characters in all). Returns the number of characters
// written, without the terminator; 0 when out is null or size < 1.
int32_t FormatArgs(char16_t* out, int32_t size, const char16_t* format,
                   const FormatArg* args, int32_t count);

// The whole formatted text, however long.
std::u16string FormatArgsToString(const char16_t* format, const FormatArg* args, int32_t count);

template <class... A>
int32_t FormatString(char16_t* out, int32_t size, const char16_t* format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
  return FormatArgs(out, size, format, list, static_cast<int32_t>(sizeof...(A)));
}

template <class... A>
std::u16string FormatToString(const char16_t* format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
  return FormatArgsToString(format, list, static_cast<int32_t>(sizeof...(A)));
}
