// Character typing and the ANSI code page on Windows: GetStringTypeW and the
// system code page conversions.
#include "platform/text.h"

#include <windows.h>

#include <cstring>
#include <string>

// The pointer casts in this file, in Api and around the conversion buffers, rely on both types
// having the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is UTF-16");

namespace {

const wchar_t* Api(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

// The ANSI bytes of in[0..length), or false when the conversion fails.
bool ConvertToAnsi(const char16_t* in, int length, std::string& bytes) {
  // Without this flag a character missing from the code page could turn into a look-alike instead
  // of "?".
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  // The first call only measures. As length is explicit, no terminator is counted or written.
  int needed = WideCharToMultiByte(CP_ACP, flags, Api(in), length, nullptr, 0, "?", nullptr);
  if (needed <= 0) return false;
  bytes.resize(static_cast<size_t>(needed));
  return WideCharToMultiByte(CP_ACP, flags, Api(in), length, bytes.data(), needed, "?", nullptr) ==
         needed;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Up to 0xFF the answer is fixed here and does not depend on the system tables: tab to carriage
// return, space and no-break space count, 0x85 does not. Above that, Windows decides.
int32_t IsWideSpace(char16_t c) {
  if (c <= 0xFF) return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
  WORD type = 0;
  wchar_t w = static_cast<wchar_t>(c);
  if (!GetStringTypeW(CT_CTYPE1, &w, 1, &type)) return 0;
  return (type & C1_SPACE) != 0;
}

int32_t AnsiCodePage() { return static_cast<int32_t>(GetACP()); }

// A negative length means that in is zero-terminated. The result is the number of UTF-16 units
// written without the terminator, and out is left empty on failure.
int32_t AnsiToWide(const char* in, int32_t length, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  out[0] = 0;
  if (in == nullptr) return 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(in));
  if (length == 0) return 0;
  int needed = MultiByteToWideChar(CP_ACP, 0, in, length, nullptr, 0);
  if (needed <= 0) return 0;
  // Converted whole into a temporary, because MultiByteToWideChar fails on a short buffer instead
  // of giving the part that fits.
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, in, length, reinterpret_cast<wchar_t*>(wide.data()), needed) !=
      needed) {
    return 0;
  }
  // One unit is kept for the terminator: 10 units with size 4 are cut to 3.
  int32_t n = needed < size - 1 ? needed : size - 1;
  std::memcpy(out, wide.data(), static_cast<size_t>(n) * sizeof(char16_t));
  out[n] = 0;
  return n;
}

// Tries the whole string first and falls back to single characters when that fails or is too long.
// Returns the bytes written without the terminator.
int32_t WideToAnsi(const char16_t* in, char* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  out[0] = 0;
  if (in == nullptr || in[0] == 0) return 0;
  int length = static_cast<int>(std::char_traits<char16_t>::length(in));
  std::string bytes;
  if (ConvertToAnsi(in, length, bytes) && static_cast<int32_t>(bytes.size()) <= size - 1) {
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    return static_cast<int32_t>(bytes.size());
  }
  // Too long (or not convertible as a whole): character by character, so that
  // the cut never splits a double-byte character.
  int32_t n = 0;
  for (int i = 0; i < length;) {
    // A surrogate pair is converted as one character, since neither half means anything alone; an
    // unpaired half goes through by itself.
    int units = (IsHighSurrogate(in[i]) && i + 1 < length && IsLowSurrogate(in[i + 1])) ? 2 : 1;
    std::string one;
    // A character that fails costs one "?" and does not end the text.
    if (!ConvertToAnsi(in + i, units, one)) one.assign(1, '?');
    // Stops at the first character that does not fit. With size 4 and n at 2, a double-byte
    // character would need 4 bytes of the 3 usable, so the result is 2 bytes.
    if (n + static_cast<int32_t>(one.size()) > size - 1) break;
    std::memcpy(out + n, one.data(), one.size());
    n += static_cast<int32_t>(one.size());
    i += units;
  }
  out[n] = 0;
  return n;
}
