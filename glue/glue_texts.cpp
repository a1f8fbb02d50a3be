// The notice and build-date texts: indices into one character table, worked
// out while compiling, turned into text when the glue attaches.
#include "glue/glue_texts.h"

#include <array>
#include <cstddef>

#include "util/format.h"

namespace {

constexpr char16_t kTable[] = u" (),-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int32_t kTableSize = static_cast<int32_t>(sizeof(kTable) / sizeof(kTable[0])) - 1;

consteval uint8_t IndexOf(char c) {
  for (int32_t i = 0; i < kTableSize; ++i) {
    if (kTable[i] == static_cast<char16_t>(c)) return static_cast<uint8_t>(i);
  }
  throw "character missing from the table";
}

// The indices of a text, one per character, without the terminator.
template <std::size_t N>
consteval std::array<uint8_t, N - 1> Encode(const char (&text)[N]) {
  std::array<uint8_t, N - 1> indices{};
  for (std::size_t i = 0; i + 1 < N; ++i) indices[i] = IndexOf(text[i]);
  return indices;
}

constexpr auto kNotice = Encode("Kestrova application shell, module glue (c) Kestrova authors");
static_assert(kNotice.size() <= 63, "the notice text holds at most 63 characters");

// __DATE__ is "Mmm dd yyyy", the day padded with a blank.
constexpr const char kCompiled[] = __DATE__;
static_assert(sizeof(kCompiled) == 12, "unexpected __DATE__ form");

consteval int32_t Digit(char c) { return c == ' ' ? 0 : c - '0'; }

constexpr std::array<uint8_t, 7> kDatePrefix = {
    IndexOf(kCompiled[0]), IndexOf(kCompiled[1]), IndexOf(kCompiled[2]), IndexOf(' '),
    IndexOf(static_cast<char>('0' + Digit(kCompiled[4]))), IndexOf(kCompiled[5]), IndexOf(' ')};
constexpr int32_t kYear =
    Digit(kCompiled[7]) * 1000 + Digit(kCompiled[8]) * 100 + Digit(kCompiled[9]) * 10 + Digit(kCompiled[10]);

template <std::size_t N>
void Decode(const std::array<uint8_t, N>& indices, char16_t* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  int32_t length = 0;
  for (uint8_t index : indices) {
    if (length == size - 1) break;
    out[length++] = kTable[index];
  }
  out[length] = u'\0';
}

}  // namespace

void MakeNoticeText(char16_t* out, int32_t size) { Decode(kNotice, out, size); }

void MakeBuildDateText(char16_t* out, int32_t size) {
  char16_t prefix[kDatePrefix.size() + 1];
  Decode(kDatePrefix, prefix, static_cast<int32_t>(kDatePrefix.size() + 1));
  FormatString(out, size, u"%s%04d", prefix, kYear);
}
