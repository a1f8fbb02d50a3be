/*
 * Checks a fixed block of UTF-16 text that holds zero-terminated strings one after another, with a
 * write cursor behind the last and a read cursor for walking them. Allocate has to succeed before
 * text can be added; AppendText then writes at the write cursor and leaves the read cursor on the
 * new string, and Rewind, HasMore, Next and SeekTo go over what is stored. The tests look into the
 * public fields to see the zero fill and the cursors. The last test also depends on the
 * program-wide count of nothrow allocations.
 */
#include "util/str_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "failing_allocation.h"

namespace {

using std::u16string;

// Scans from the given position to the end of the block, so from must point into it. Unused room
// staying zero is what terminates text that a caller places without its own terminator.
bool AllZeroFrom(const strBufferClass& buffer, const char16_t* from) {
  for (const char16_t* p = from; p < buffer.m_pBase + buffer.m_nCapacity; ++p) {
    if (*p != 0) return false;
  }
  return true;
}

// Without a block the cursors are null and stay null. Even an empty text is refused, as its
// terminator needs a character.
TEST(StrBuffer, WithoutBlock) {
  strBufferClass buffer;
  EXPECT_EQ(buffer.m_pBase, nullptr);
  EXPECT_EQ(buffer.m_pWrite, nullptr);
  EXPECT_EQ(buffer.m_pCurrent, nullptr);
  EXPECT_EQ(buffer.m_nCapacity, 0);
  EXPECT_EQ(buffer.UsedChars(), 0);
  EXPECT_EQ(buffer.FreeChars(), 0);
  EXPECT_EQ(buffer.HasMore(), 0);
  EXPECT_EQ(buffer.AppendText(u""), 0);
  EXPECT_EQ(buffer.SeekTo(nullptr), 0);
  buffer.Next();
  buffer.Advance(3);
  buffer.Reset();
  EXPECT_EQ(buffer.WritePosition(), nullptr);
  EXPECT_EQ(buffer.Current(), nullptr);
}

// The extra character leaves room for the terminator of a text of the requested length. A failed
// Allocate also gives up the block held before.
TEST(StrBuffer, AllocateGivesOneMoreCharacterZeroFilled) {
  strBufferClass buffer;
  ASSERT_EQ(buffer.Allocate(5), 1);
  EXPECT_EQ(buffer.m_nCapacity, 6);
  EXPECT_EQ(buffer.WritePosition(), buffer.m_pBase);
  EXPECT_EQ(buffer.Current(), buffer.m_pBase);
  EXPECT_TRUE(AllZeroFrom(buffer, buffer.m_pBase));
  EXPECT_EQ(buffer.FreeChars(), 6);
  EXPECT_EQ(buffer.Allocate(-1), 0);
  EXPECT_EQ(buffer.m_pBase, nullptr);
  EXPECT_EQ(buffer.FreeChars(), 0);
}

// Appending is all or nothing: "abcdef" needs 7 characters of the 6, so neither the contents nor
// the cursors change.
TEST(StrBuffer, AppendTextThatExactlyFitsAndOneMore) {
  strBufferClass buffer;
  ASSERT_EQ(buffer.Allocate(5), 1);  // 6 characters: "abcde" and its terminator
  EXPECT_EQ(buffer.AppendText(u"abcdef"), 0);
  EXPECT_EQ(buffer.UsedChars(), 0);
  EXPECT_EQ(buffer.Current(), buffer.m_pBase);
  EXPECT_TRUE(AllZeroFrom(buffer, buffer.m_pBase));

  ASSERT_EQ(buffer.AppendText(u"abcde"), 1);
  EXPECT_EQ(u16string(buffer.Current()), u"abcde");
  EXPECT_EQ(buffer.UsedChars(), 6);
  EXPECT_EQ(buffer.FreeChars(), 0);
  // Used and capacity are both 6 now, which leaves no character for the terminator.
  EXPECT_EQ(buffer.AppendText(u""), 0);
  EXPECT_EQ(u16string(buffer.Current()), u"abcde");
}

TEST(StrBuffer, PackedStringsAndReadCursor) {
  strBufferClass buffer;
  ASSERT_EQ(buffer.Allocate(20), 1);
  ASSERT_EQ(buffer.AppendText(u"ab"), 1);
  char16_t* ab = buffer.Current();
  ASSERT_EQ(buffer.AppendText(nullptr), 1);  // null is ""
  char16_t* empty = buffer.Current();
  ASSERT_EQ(buffer.AppendText(u"cd"), 1);
  char16_t* cd = buffer.Current();
  // "ab" takes offsets 0 to 2, the empty string 3, and "cd" 4 to 6; that is 7 of the 21 characters
  // used and 14 free.
  EXPECT_EQ(empty, ab + 3);
  EXPECT_EQ(cd, ab + 4);
  EXPECT_EQ(buffer.UsedChars(), 7);
  EXPECT_EQ(buffer.FreeChars(), 14);
  EXPECT_TRUE(AllZeroFrom(buffer, buffer.WritePosition()));

  buffer.Rewind();
  u16string walked;
  // The walk ends at the write cursor, not at the first empty string, so the empty one in the
  // middle shows up as the double bar.
  for (; buffer.HasMore(); buffer.Next()) walked += u16string(buffer.Current()) + u"|";
  EXPECT_EQ(walked, u"ab||cd|");
  EXPECT_EQ(buffer.Current(), buffer.WritePosition());

  EXPECT_EQ(buffer.SeekTo(cd), 1);
  EXPECT_EQ(buffer.Current(), cd);
  EXPECT_EQ(buffer.SeekTo(ab + 1), 0);  // inside a string: never reached
  EXPECT_EQ(buffer.SeekTo(buffer.WritePosition()), 0);
}

TEST(StrBuffer, SeekToStepsOverEmptyStringsBetweenTexts) {
  // Two texts placed by the caller one after another, with the zeros of
  // their line ends between them.
  strBufferClass buffer;
  ASSERT_EQ(buffer.Allocate(16), 1);
  // The length is given because the literal has zeros inside. They lie at 3 to 5 and at 9 and 10,
  // so "three" starts at 11.
  const u16string texts(u"one\0\0\0two\0\0three", 16);
  std::copy(texts.begin(), texts.end(), buffer.WritePosition());
  // The text was copied in directly, so the write cursor must be moved over it before SeekTo can
  // find it. The 17th character, still zero, terminates "three".
  buffer.Advance(static_cast<int32_t>(texts.size()));
  const char16_t* three = buffer.m_pBase + 11;
  EXPECT_EQ(buffer.SeekTo(three), 1);
  EXPECT_EQ(u16string(buffer.Current()), u"three");
  EXPECT_EQ(buffer.SeekTo(buffer.m_pBase + 5), 1);  // an empty string
  EXPECT_EQ(buffer.UsedChars(), 16);
  buffer.Advance(100);  // never past the block
  EXPECT_EQ(buffer.UsedChars(), 17);
  EXPECT_EQ(buffer.FreeChars(), 0);
}

// Reset keeps the block and its capacity but clears the text, while Free drops the block and makes
// all three pointers null.
TEST(StrBuffer, ResetFreeAndReallocate) {
  strBufferClass buffer;
  ASSERT_EQ(buffer.Allocate(8), 1);
  ASSERT_EQ(buffer.AppendText(u"abc"), 1);
  buffer.Reset();
  EXPECT_EQ(buffer.UsedChars(), 0);
  EXPECT_EQ(buffer.Current(), buffer.m_pBase);
  EXPECT_EQ(buffer.m_nCapacity, 9);
  EXPECT_TRUE(AllZeroFrom(buffer, buffer.m_pBase));

  ASSERT_EQ(buffer.Allocate(2), 1);  // the earlier block is freed
  EXPECT_EQ(buffer.m_nCapacity, 3);
  buffer.Free();
  EXPECT_EQ(buffer.m_pBase, nullptr);
  EXPECT_EQ(buffer.m_pWrite, nullptr);
  EXPECT_EQ(buffer.m_pCurrent, nullptr);
  EXPECT_EQ(buffer.UsedChars(), 0);
}

TEST(StrBuffer, OneAllocationAndNoneWhenMemoryRunsOut) {
  strBufferClass buffer;
  const int32_t before = NothrowAllocations();
  ASSERT_EQ(buffer.Allocate(100), 1);
  // Ten times "text" with its terminator is 50 of 101 characters, so the one block is enough.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(buffer.AppendText(u"text"), 1);
  EXPECT_EQ(NothrowAllocations(), before + 1);

  // Allocations fail from here until this object goes out of scope at the end of the test.
  FailingAllocation none(0);
  EXPECT_EQ(buffer.Allocate(100), 0);
  EXPECT_EQ(buffer.m_pBase, nullptr);
  EXPECT_EQ(buffer.FreeChars(), 0);
  EXPECT_EQ(buffer.AppendText(u"x"), 0);
}

}  // namespace
