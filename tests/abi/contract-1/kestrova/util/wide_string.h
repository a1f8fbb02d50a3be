#pragma once
// Null-safe functions on UTF-16 strings held in fixed buffers.
//
// Every pointer argument may be null; a null string and "" are treated alike.
// Sizes are counted in characters and include the terminator: a function that
// writes a caller's buffer never writes past `size` characters, cuts what does
// not fit and always terminates (when size >= 1). Only DupString allocates,
// through the module's allocation functions (the memory manager once it is
// attached); release its result with FreeString.
//
// "Without regard to case" folds only A-Z against a-z.
#include <cstdint>

// Length in characters of a terminated string; 0 for null.
int32_t StringLength(const char16_t* s);

// 1 when s is null or "".
inline int32_t IsEmpty(const char16_t* s) { return s == nullptr || s[0] == 0; }

// Makes buffer "" (nothing when null).
void SetEmpty(char16_t* buffer);

// A new copy of s ("" gives a new ""); null for null or when memory runs out.
char16_t* DupString(const char16_t* s);

// Frees *s (from DupString) and sets *s to null; nothing when s or *s is null.
void FreeString(char16_t** s);

// 1 when both are empty; 0 when only one is; otherwise equality, exact when
// `exact` is nonzero, else without regard to case.
int32_t EqualStrings(const char16_t* a, const char16_t* b, int32_t exact);

// Copies at most size - 1 characters of src into dst and terminates; an empty
// src gives ""; nothing when dst is null or size < 1.
void CopyString(char16_t* dst, const char16_t* src, int32_t size);

// Appends as much of src as fits in dst (size characters in all) and
// terminates; nothing when either is null or src is empty. A dst that holds
// no terminator within size is cut at size - 1.
void AppendString(char16_t* dst, const char16_t* src, int32_t size);

// Writes a terminator at pos and returns pos + 1 (null for null).
char16_t* SplitAt(char16_t* pos);

// In place: a-z become A-Z (MakeUpper) or A-Z become a-z (MakeLower); every
// other character stays.
void MakeUpper(char16_t* s);
void MakeLower(char16_t* s);

// In place removal of white space (IsWideSpace of platform/text.h): leading
// (the rest moves forward), trailing, or both.
void TrimLeft(char16_t* s);
void TrimRight(char16_t* s);
void Trim(char16_t* s);

// Folds one character: A-Z to a-z, everything else unchanged.
inline char16_t FoldAsciiCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
