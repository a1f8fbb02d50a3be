// Null-safe UTF-16 string functions on fixed buffers.
#include "util/wide_string.h"

#include <cstring>
#include <new>

#include "platform/text.h"

// These functions measure by scanning for the terminator, then move or rewrite the text where it
// lies. CopyString and AppendString are bounded by a size; the in-place functions take none, since
// they never lengthen the text, but they need it terminated. DupString and FreeString pair new[]
// with delete[]. Comparison without regard to case and MakeLower share FoldAsciiCase.
int32_t StringLength(const char16_t* s) {
  if (s == nullptr) return 0;
  const char16_t* p = s;
  while (*p != 0) ++p;
  return static_cast<int32_t>(p - s);
}

void SetEmpty(char16_t* buffer) {
  if (buffer != nullptr) buffer[0] = 0;
}

char16_t* DupString(const char16_t* s) {
  if (s == nullptr) return nullptr;
  const size_t n = static_cast<size_t>(StringLength(s)) + 1;
  char16_t* copy = new (std::nothrow) char16_t[n];
  if (copy != nullptr) std::memcpy(copy, s, n * sizeof(char16_t));
  return copy;
}

void FreeString(char16_t** s) {
  if (s == nullptr) return;
  delete[] *s;
  *s = nullptr;
}

int32_t EqualStrings(const char16_t* a, const char16_t* b, int32_t exact) {
  const bool emptyA = IsEmpty(a), emptyB = IsEmpty(b);
  if (emptyA || emptyB) return emptyA && emptyB;
  if (exact != 0) {
    // Stops at the first difference or at the end of a; "cat" against "cats" leaves b on 's', so
    // the final test gives 0.
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
  } else {
    for (;; ++a, ++b) {
      const char16_t x = *a, y = *b;
      // A terminator differs from every other character even when folded, so reaching 0 in x below
      // means both strings ended together.
      if (x != y && FoldAsciiCase(x) != FoldAsciiCase(y)) return 0;
      if (x == 0) return 1;
    }
  }
  return *a == 0 && *b == 0;
}

void CopyString(char16_t* dst, const char16_t* src, int32_t size) {
  if (dst == nullptr || size < 1) return;
  int32_t n = 0;
  if (src != nullptr) {
    // Measured two characters a step (the second read only after the first
    // was not the terminator), then moved.
    const int32_t limit = size - 1;
    while (n + 1 < limit && src[n] != 0 && src[n + 1] != 0) n += 2;
    while (n < limit && src[n] != 0) ++n;
    // memmove because dst and src may overlap, even be the same buffer.
    std::memmove(dst, src, static_cast<size_t>(n) * sizeof(char16_t));
  }
  // With size 4 and "abcdef", n stops at 3 and the result is "abc".
  dst[n] = 0;
}

void AppendString(char16_t* dst, const char16_t* src, int32_t size) {
  if (dst == nullptr || IsEmpty(src) || size < 1) return;
  int32_t used = 0;
  while (used < size && dst[used] != 0) ++used;
  if (used >= size) {
    dst[size - 1] = 0;  // not terminated within its size: cut it there
    return;
  }
  // src must not lie in dst's own text: the first write replaces the terminator this loop would
  // stop at. With size 6, "abc" and "xyz" give "abcxy".
  for (; used < size - 1 && *src != 0; ++used, ++src) dst[used] = *src;
  dst[used] = 0;
}

char16_t* SplitAt(char16_t* pos) {
  if (pos == nullptr) return nullptr;
  *pos = 0;
  return pos + 1;
}

void MakeUpper(char16_t* s) {
  if (s == nullptr) return;
  for (; *s != 0; ++s) {
    if (*s >= u'a' && *s <= u'z') *s = static_cast<char16_t>(*s - (u'a' - u'A'));
  }
}

void MakeLower(char16_t* s) {
  if (s == nullptr) return;
  for (; *s != 0; ++s) *s = FoldAsciiCase(*s);
}

void TrimLeft(char16_t* s) {
  if (s == nullptr) return;
  const char16_t* first = s;
  while (*first != 0 && IsWideSpace(*first)) ++first;
  if (first != s) {
    // The ranges overlap, hence memmove; the + 1 brings the terminator along.
    std::memmove(s, first, (static_cast<size_t>(StringLength(first)) + 1) * sizeof(char16_t));
  }
}

// The start is tested before end[-1] is read, so text of nothing but white space becomes "".
void TrimRight(char16_t* s) {
  if (s == nullptr) return;
  char16_t* end = s + StringLength(s);
  while (end != s && IsWideSpace(end[-1])) --end;
  *end = 0;
}

void Trim(char16_t* s) {
  if (IsEmpty(s)) return;
  TrimLeft(s);
  TrimRight(s);
}
