#pragma once
// printf-style formatting over UTF-16, the same on every platform.
//
// Conversions: %s (a UTF-16 string, char16_t*; "(null)" for null), %d %i %u
// %x %X %c %f %%, the size prefixes l and ll (accepted, the argument's own
// type decides), flags - 0 + space #, width and precision, both also as *.
// Number conversions ignore the locale.
//
// Arguments are captured with their types (FormatArg), so a conversion whose
// argument has another type never reads the wrong thing: a number for %s is
// written as a number, a string for %d as its text, and a conversion with no
// argument left writes nothing. Output is bounded: at most size - 1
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
