// UTF-8 and UTF-16, the same on every platform.
#include <cstring>

#include "platform/text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The UTF-8 bytes of cp into bytes (room for 4): how many.
int32_t EncodeUtf8(uint32_t cp, char* bytes) {
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
  bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void PutUtf8(std::string& out, uint32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(EncodeUtf8(cp, bytes)));
}

void PutUtf16(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // A surrogate pair carries 20 bits, 10 in each half. U+1F600 leaves 0xF600, which splits into
    // 0x3D and 0x200 and gives D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The valid range of the second byte after lead byte b (Unicode table 3-7),
// and the length of the whole sequence; 0 for a byte that cannot start one.
int SequenceLength(unsigned char b, unsigned char& low, unsigned char& high) {
  low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of characters below
  // U+0080.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) {
    // A second byte below A0 would be an overlong form of a character below U+0800; the 90 limit
    // after F0 does the same for those below U+10000.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;  // no surrogates
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    return 4;
  }
  return 0;
}

// Writes cp at out[n] in UTF-16 (a surrogate pair above U+FFFF): the count
// of units written so far. The caller has made room.
int32_t PutUtf16(uint32_t cp, char16_t* out, int32_t n) {
  if (cp >= 0x10000) {
    out[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    out[n++] = static_cast<char16_t>(cp);
  }
  return n;
}

// Decodes the sequence at p (p < end): the bytes it takes, with *cp its
// character, or kReplacement and *valid false for the maximal invalid part.
int32_t DecodeSequence(const unsigned char* p, const unsigned char* end, uint32_t* cp, bool* valid) {
  const unsigned char b = *p;
  *valid = true;
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  unsigned char low, high;
  const int length = SequenceLength(b, low, high);
  *valid = false;
  *cp = kReplacement;
  if (length == 0) return 1;
  // Drops the length marker from the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  uint32_t value = b & (0xFF >> (length + 1));
  int taken = 1;
  for (; taken < length && p + taken < end; ++taken) {
    const unsigned char next = p[taken];
    // Only the second byte has a narrowed range. The byte that breaks the sequence is not counted,
    // so it is decoded afresh: E2 82 41 gives one U+FFFD for two bytes, then "A".
    if (taken == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
    value = (value << 6) | (next & 0x3F);
  }
  if (taken == length) {
    *valid = true;
    *cp = value;
  }
  // At least 1 even for invalid input, which is what keeps the callers' loops moving forward.
  return taken;
}

}  // namespace

std::string WideToUtf8(const char16_t* in) {
  std::string out;
  if (in == nullptr) return out;
  for (const char16_t* p = in; *p != 0; ++p) {
    char16_t c = *p;
    // Reading p[1] stays in bounds: *p is not the terminator, so p[1] is at worst the terminator,
    // which is no low surrogate.
    if (IsHighSurrogate(c) && IsLowSurrogate(p[1])) {
      PutUtf8(out, 0x10000 + ((static_cast<uint32_t>(c - 0xD800) << 10) | (p[1] - 0xDC00)));
      ++p;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      PutUtf8(out, kReplacement);
    } else {
      PutUtf8(out, c);
    }
  }
  return out;
}

std::u16string Utf8ToWide(const char* in) {
  std::u16string out;
  if (in == nullptr) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* end = p + std::strlen(in);
  while (p < end) {
    uint32_t cp;
    bool valid;
    p += DecodeSequence(p, end, &cp, &valid);
    PutUtf16(out, cp);
  }
  return out;
}

int32_t IsValidUtf8(const char* in, int32_t length) {
  // A length of 0 with a non-null pointer passes this test and counts as valid.
  if (in == nullptr || length < 0) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* end = p + length;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    uint32_t cp;
    bool valid;
    p += DecodeSequence(p, end, &cp, &valid);
    if (!valid) return 0;
  }
  return 1;
}

int32_t Utf8BytesToWide(const char* in, int32_t length, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  int32_t n = 0;
  if (in != nullptr && length > 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* end = p + length;
    while (p < end) {
      uint32_t cp;
      bool valid;
      const int32_t taken = DecodeSequence(p, end, &cp, &valid);
      const int32_t units = cp >= 0x10000 ? 2 : 1;
      if (n + units > size - 1) break;
      n = PutUtf16(cp, out, n);
      p += taken;
    }
  }
  out[n] = u'\0';
  return n;
}

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte 0x80-0xFF

bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Whether the bytes of a run of escapes read back as the same escapes: no
// part of them is a valid UTF-8 sequence. (A run cannot join its
// neighbours: a character before it is complete, and one after it starts
// with a byte that continues nothing.)
bool RunStaysBytes(const char* run, int32_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(run);
  const auto* end = p + length;
  while (p < end) {
    uint32_t cp;
    bool valid;
    p += DecodeSequence(p, end, &cp, &valid);
    if (valid) return false;
  }
  return true;
}

}  // namespace

int32_t EscapedUtf8ToWide(const char* in, int32_t length, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return -1;
  out[0] = u'\0';
  if (in == nullptr || length <= 0) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* end = p + length;
  int32_t n = 0;
  while (p < end) {
    uint32_t cp;
    bool valid;
    const int32_t taken = DecodeSequence(p, end, &cp, &valid);
    const int32_t units = valid ? (cp >= 0x10000 ? 2 : 1) : taken;
    if (n + units > size - 1) {
      out[0] = u'\0';
      return -1;
    }
    if (!valid) {
      for (int32_t i = 0; i < taken; ++i) out[n++] = static_cast<char16_t>(kEscapeBase + p[i]);
    } else {
      n = PutUtf16(cp, out, n);
    }
    p += taken;
  }
  out[n] = u'\0';
  return n;
}

int32_t WideToEscapedUtf8(const char16_t* in, char* out, int32_t size) {
  if (out == nullptr || size < 1) return -1;
  out[0] = '\0';
  if (in == nullptr) return 0;
  int32_t n = 0;
  int32_t run = -1;  // where the bytes of the current run of escapes begin
  const auto fail = [out](int32_t result) {
    out[0] = '\0';
    return result;
  };
  for (const char16_t* p = in; *p != 0; ++p) {
    const char16_t c = *p;
    if (IsEscape(c)) {
      if (n + 1 > size - 1) return fail(-1);
      if (run < 0) run = n;
      out[n++] = static_cast<char>(c - kEscapeBase);
      continue;
    }
    if (run >= 0 && !RunStaysBytes(out + run, n - run)) return fail(-2);
    run = -1;
    uint32_t cp = c;
    if (IsHighSurrogate(c) && IsLowSurrogate(p[1])) {
      cp = 0x10000 + ((static_cast<uint32_t>(c - 0xD800) << 10) | (p[1] - 0xDC00));
      ++p;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      return fail(-2);
    }
    char bytes[4];
    const int32_t count = EncodeUtf8(cp, bytes);
    if (n + count > size - 1) return fail(-1);
    for (int32_t i = 0; i < count; ++i) out[n++] = bytes[i];
  }
  if (run >= 0 && !RunStaysBytes(out + run, n - run)) return fail(-2);
  out[n] = '\0';
  return n;
}

std::u16string EscapedUtf8ToWide(const char* in) {
  std::u16string out;
  if (in == nullptr) return out;
  const int32_t length = static_cast<int32_t>(std::strlen(in));
  // At most one unit a byte, and the terminator.
  out.resize(static_cast<std::size_t>(length) + 1);
  const int32_t units = EscapedUtf8ToWide(in, length, out.data(), length + 1);
  out.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
  return out;
}

bool WideToEscapedUtf8(const char16_t* in, std::string* out) {
  out->clear();
  if (in == nullptr) return true;
  std::size_t units = 0;
  while (in[units] != 0) ++units;
  // At most three bytes a unit, and the terminator.
  std::string bytes(units * 3 + 1, '\0');
  const int32_t n = WideToEscapedUtf8(in, bytes.data(), static_cast<int32_t>(bytes.size()));
  if (n < 0) return false;
  bytes.resize(static_cast<std::size_t>(n));
  *out = std::move(bytes);
  return true;
}
