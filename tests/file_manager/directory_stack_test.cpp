// The directory stack's storage: last in first out, growth by doubling from
// 8, and the limit of 16,384 entries.
#include <gtest/gtest.h>

#include <string>

#include "files/file_manager_directory_stack.h"
#include "util/wide_string.h"

namespace {

TEST(DirectoryStack, PopsInReverseOrderAndEmptyPopGivesNull) {
  fmgDirectoryStack stack;
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Capacity(), 0);  // no storage before the first push
  ASSERT_EQ(stack.Push(DupString(u"a")), 1);
  ASSERT_EQ(stack.Push(DupString(u"b")), 1);
  EXPECT_EQ(stack.Capacity(), 8);
  for (const char16_t* expected : {u"b", u"a"}) {
    char16_t* top = stack.Pop();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::u16string(top), expected);
    FreeString(&top);
  }
  EXPECT_EQ(stack.Pop(), nullptr);
}

TEST(DirectoryStack, DoublesFromEightAndRefusesThe16385thEntry) {
  fmgDirectoryStack stack;
  int32_t lastCapacity = 0;
  for (int32_t i = 0; i < fmgDirectoryStack::kMaxEntries; ++i) {
    ASSERT_EQ(stack.Push(DupString(u"x")), 1) << i;
    if (stack.Capacity() != lastCapacity) {
      EXPECT_EQ(stack.Capacity(), lastCapacity == 0 ? 8 : lastCapacity * 2);
      lastCapacity = stack.Capacity();
    }
  }
  EXPECT_EQ(stack.Capacity(), 16384);
  char16_t* extra = DupString(u"extra");
  EXPECT_EQ(stack.Push(extra), 0);  // stays the caller's
  EXPECT_EQ(std::u16string(extra), u"extra");
  FreeString(&extra);
  EXPECT_EQ(stack.Count(), 16384);
  char16_t* top = stack.Pop();
  EXPECT_EQ(std::u16string(top), u"x");
  FreeString(&top);
  EXPECT_EQ(stack.Push(DupString(u"again")), 1);  // room again after a pop
}

}  // namespace
