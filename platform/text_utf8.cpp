// UTF-8 and UTF-16, the same on every platform.
#include <cstring>

#include "platform/text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Appends cp in the shortest UTF-8 form. It checks neither surrogates nor values past U+10FFFF, so
// callers must pass a valid character; WideToUtf8 replaces unpaired surrogates before it calls.
void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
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
      // One unit is kept back for the terminator. A pair that does not fit whole ends the
      // conversion, so U+1F600 with size 2 writes "".
      if (n + units > size - 1) break;
      if (units == 2) {
        out[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        out[n++] = static_cast<char16_t>(cp);
      }
      p += taken;
    }
  }
  out[n] = u'\0';
  return n;
}
