/*
 * Tests the helpers for zero-terminated UTF-16 strings: comparing, bounded copying and appending,
 * splitting, changing case, trimming and duplicating. Most of them edit the caller's buffer in
 * place, so the tests work on writable arrays or copies and look at what lies behind the text as
 * well. Null pointers are passed throughout, since the helpers take them as empty or do nothing.
 * DupString and FreeString are the pair that owns memory, and their failure case uses the replaced
 * nothrow operators.
 */
#include "util/wide_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failing_allocation.h"

namespace {

using std::u16string;

TEST(WideString, EmptyLengthAndSetEmpty) {
  EXPECT_EQ(IsEmpty(nullptr), 1);
  EXPECT_EQ(IsEmpty(u""), 1);
  EXPECT_EQ(IsEmpty(u" "), 0);
  EXPECT_EQ(StringLength(nullptr), 0);
  EXPECT_EQ(StringLength(u"abc"), 3);
  char16_t buffer[] = u"abc";
  SetEmpty(buffer);
  EXPECT_EQ(buffer[0], 0);
  // Only the first character is cleared; the rest of the old text stays in the buffer.
  EXPECT_EQ(buffer[1], u'b');
  SetEmpty(nullptr);
}

// A nonzero exact compares case as well; 0 folds the letters A to Z. Null and an empty string are
// equal in both modes.
TEST(WideString, EqualStrings) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t exact;
    int32_t expected;
  } cases[] = {
      {nullptr, nullptr, 0, 1}, {nullptr, u"", 1, 1},  {u"", nullptr, 0, 1},
      {u"abc", u"", 0, 0},      {nullptr, u"a", 0, 0}, {u"Abc", u"aBC", 0, 1},
      {u"Abc", u"aBC", 1, 0},   {u"abc", u"abc", 1, 1}, {u"abc", u"abcd", 0, 0},
      {u"abcd", u"abc", 0, 0},
      // Only A-Z fold: the pairs below differ by the same bit as a letter's case.
      {u"[", u"{", 0, 0},       {u"@", u"`", 0, 0},   {u"\u00C9", u"\u00E9", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualStrings(c.a, c.b, c.exact), c.expected)
        << "case " << (&c - cases) << " exact=" << c.exact;
  }
}

// A buffer with guard characters after `size`, to show that nothing is
// written past it.
struct Guarded {
  // initial, with its terminator, must fit in size.
  Guarded(int32_t size, const char16_t* initial) : data(static_cast<size_t>(size) + 8, u'#'), size(size) {
    u16string text = initial;
    // The + 1 takes the terminator along; without it Text() would run on into the '#' filling.
    std::copy(text.c_str(), text.c_str() + text.size() + 1, data.begin());
  }
  // Looks at the eight characters from size on, which the constructor filled with '#'.
  bool GuardsIntact() const {
    for (size_t i = static_cast<size_t>(size); i < data.size(); ++i) {
      if (data[i] != u'#') return false;
    }
    return true;
  }
  u16string Text() const { return u16string(data.data()); }
  std::vector<char16_t> data;
  int32_t size;
};

// The size counts the terminator: 260 keeps 259 of the 300 characters, and size 1 leaves an empty
// string.
TEST(WideString, CopyStringCutsAndTerminates) {
  const u16string long300(300, u'x');
  struct Case {
    const char16_t* src;
    int32_t size;
    u16string expected;
  } cases[] = {
      {long300.c_str(), 260, u16string(259, u'x')},
      {u"abc", 4, u"abc"},
      {u"abc", 3, u"ab"},
      {u"abc", 1, u""},
      {u"", 10, u""},
      {nullptr, 10, u""},
  };
  for (const Case& c : cases) {
    Guarded dst(c.size, u"");
    // Overwrites the terminator set by the constructor, so the one that Text() stops at has to
    // come from CopyString.
    std::fill(dst.data.begin(), dst.data.begin() + c.size, u'z');  // no terminator
    CopyString(dst.data.data(), c.src, c.size);
    EXPECT_EQ(dst.Text(), c.expected) << "size " << c.size;
    EXPECT_TRUE(dst.GuardsIntact()) << "size " << c.size;
  }
  char16_t untouched[] = u"keep";
  // With size 0 the destination is left alone and does not become empty.
  CopyString(untouched, u"abc", 0);
  EXPECT_EQ(u16string(untouched), u"keep");
  CopyString(nullptr, u"abc", 10);
}

// The size is that of the whole destination, not of the room left: "ab" and "cd" in size 4 give
// "abc", and in size 3 nothing can be added.
TEST(WideString, AppendStringBounds) {
  struct Case {
    const char16_t* dst;
    const char16_t* src;
    int32_t size;
    u16string expected;
  } cases[] = {
      {u"ab", u"cd", 5, u"abcd"}, {u"ab", u"cd", 4, u"abc"}, {u"ab", u"cd", 3, u"ab"},
      {u"", u"cd", 2, u"c"},      {u"ab", u"", 5, u"ab"},    {u"ab", nullptr, 5, u"ab"},
  };
  for (const Case& c : cases) {
    Guarded dst(c.size, c.dst);
    AppendString(dst.data.data(), c.src, c.size);
    EXPECT_EQ(dst.Text(), c.expected) << "size " << c.size;
    EXPECT_TRUE(dst.GuardsIntact()) << "size " << c.size;
  }
  // A destination that is not terminated within its size is cut there.
  char16_t full[6] = {u'a', u'b', u'c', u'd', u'e', u'f'};
  // There is no zero among the first four characters, so a terminator goes to index 3 and the x is
  // dropped. Index 4 lies outside the size and keeps its 'e'.
  AppendString(full, u"x", 4);
  EXPECT_EQ(u16string(full), u"abc");
  EXPECT_EQ(full[4], u'e');
  AppendString(nullptr, u"x", 4);
}

// SplitAt puts a zero on the separator it is given and returns the position after it. Both parts
// stay in the one buffer, so they live as long as it does.
TEST(WideString, SplitAt) {
  char16_t line[] = u"key=value";
  char16_t* value = SplitAt(line + 3);
  EXPECT_EQ(u16string(line), u"key");
  EXPECT_EQ(u16string(value), u"value");
  EXPECT_EQ(SplitAt(nullptr), nullptr);
}

// The brackets, the backquote and the at sign lie right beside the letter ranges and would show a
// bound that is off by one. Accented letters stay as they are.
TEST(WideString, CaseChangesOnlyAsciiLetters) {
  char16_t upper[] = u"abz AZ \u00E0\u00E9\u00FF\u00DF [`{@ 09";
  MakeUpper(upper);
  EXPECT_EQ(u16string(upper), u"ABZ AZ \u00E0\u00E9\u00FF\u00DF [`{@ 09");
  char16_t lower[] = u"ABZ az \u00C0\u00C9\u0178 [`{@ 09";
  MakeLower(lower);
  EXPECT_EQ(u16string(lower), u"abz az \u00C0\u00C9\u0178 [`{@ 09");
  MakeUpper(nullptr);
  MakeLower(nullptr);
}

// Trimming is done in place and uses the wide white-space class, so no-break and ideographic
// spaces go too. A text of nothing but spaces becomes empty, whichever side is trimmed.
TEST(WideString, Trim) {
  struct Case {
    void (*trim)(char16_t*);
    const char16_t* text;
    u16string expected;
  } cases[] = {
      {Trim, u"  a b  ", u"a b"},
      {TrimLeft, u"  a b  ", u"a b  "},
      {TrimRight, u"  a b  ", u"  a b"},
      {Trim, u"\t\n\v\f\r x \t\n\v\f\r", u"x"},
      {Trim, u"value\u00A0", u"value"},
      {Trim, u"\u3000\u2003value\u2028", u"value"},
      {Trim, u"   \u00A0\t ", u""},
      {TrimLeft, u"   ", u""},
      {TrimRight, u"   ", u""},
      {Trim, u"", u""},
      // Not white space: NEL, zero width space, byte-order mark, controls.
      {Trim, u"\u0085a\u200B\uFEFF\u0001", u"\u0085a\u200B\uFEFF\u0001"},
  };
  for (const Case& c : cases) {
    // A copy, because the helpers write into the text and a literal must not be changed.
    u16string text = c.text;
    c.trim(text.data());
    // Read through c_str() up to the new terminator: the string object still has its old length
    // after the trim.
    EXPECT_EQ(u16string(text.c_str()), c.expected) << "case " << (&c - cases);
  }
  Trim(nullptr);
  TrimLeft(nullptr);
  TrimRight(nullptr);
}

// FreeString takes the address of the pointer and sets it to null, so a second call on the same
// variable has nothing to free. A duplicate of "" is a real block that must be freed, whereas a
// duplicate of null is null.
TEST(WideString, DupAndFreeString) {
  const char16_t source[] = u"text";
  char16_t* copy = DupString(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(u16string(copy), u"text");
  FreeString(&copy);
  EXPECT_EQ(copy, nullptr);
  FreeString(&copy);
  FreeString(nullptr);

  char16_t* empty = DupString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  FreeString(&empty);
  EXPECT_EQ(DupString(nullptr), nullptr);
}

TEST(WideString, DupStringUsesTheNothrowAllocatorAndReportsFailure) {
  // The count runs for the whole test program, so the difference is checked and not the value.
  const int32_t before = NothrowAllocations();
  char16_t* copy = DupString(u"abc");
  EXPECT_EQ(NothrowAllocations(), before + 1);
  FreeString(&copy);
  // Made after the first copy has been checked and freed; the very next nothrow allocation fails,
  // and DupString has to report that as null.
  FailingAllocation none(0);
  EXPECT_EQ(DupString(u"abc"), nullptr);
}

}  // namespace
