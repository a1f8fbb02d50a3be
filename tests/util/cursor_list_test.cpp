#include "util/cursor_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "failing_allocation.h"

namespace {

using std::u16string;

// An item as owners keep them: the name pointer first.
struct Item {
  const char16_t* name;
  int id;
};

class CursorListTest : public ::testing::Test {
 protected:
  // Appends items named by the letters of names, ids 0, 1, ...
  void Fill(const char16_t* names) {
    for (const char16_t* n = names; *n != 0; ++n) {
      m_names.push_back(u16string(1, *n));
      m_items.push_back({m_names.back().c_str(), static_cast<int>(m_items.size())});
      ASSERT_EQ(m_list.Append(&m_items.back()), 1);
    }
  }

  // The names head to tail, checked against the walk tail to head and the
  // count: the links in both directions must agree.
  u16string Names() {
    u16string forward, backward;
    int32_t n = 0;
    for (CursorListNode* node = m_list.m_pHead; node != nullptr; node = node->pNext, ++n) {
      forward += static_cast<Item*>(node->pItem)->name;
      EXPECT_EQ(node->pNext == nullptr, node == m_list.m_pTail);
    }
    for (CursorListNode* node = m_list.m_pTail; node != nullptr; node = node->pPrev) {
      backward.insert(0, static_cast<Item*>(node->pItem)->name);
      EXPECT_EQ(node->pPrev == nullptr, node == m_list.m_pHead);
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(n, m_list.m_nCount);
    return forward;
  }

  // The cursor's id and index, checked against the node at that index.
  int CursorId() {
    if (m_list.m_pCursor == nullptr) {
      EXPECT_EQ(m_list.m_nIndex, -1);
      return -1;
    }
    CursorListNode* node = m_list.m_pHead;
    for (int32_t i = 0; i < m_list.m_nIndex && node != nullptr; ++i) node = node->pNext;
    EXPECT_EQ(node, m_list.m_pCursor) << "index " << m_list.m_nIndex;
    return static_cast<Item*>(m_list.CurrentItem())->id;
  }

  CursorList m_list;
  std::deque<u16string> m_names;
  std::deque<Item> m_items;
};

TEST_F(CursorListTest, AppendMovesTheCursorToTheTail) {
  EXPECT_EQ(m_list.m_nCount, 0);
  EXPECT_EQ(m_list.m_nIndex, -1);
  EXPECT_EQ(m_list.CurrentItem(), nullptr);
  Fill(u"abc");
  EXPECT_EQ(Names(), u"abc");
  EXPECT_EQ(m_list.m_nIndex, 2);
  EXPECT_EQ(CursorId(), 2);
}

TEST_F(CursorListTest, FindStartsAtTheCursorAndWraps) {
  Fill(u"xyxz");  // two items named x: ids 0 and 2
  ASSERT_EQ(m_list.Find(u"y"), 1);
  EXPECT_EQ(CursorId(), 1);
  // From the cursor onward, the later x comes first.
  ASSERT_EQ(m_list.Find(u"X"), 1);
  EXPECT_EQ(CursorId(), 2);
  // The name under the cursor: found without moving.
  ASSERT_EQ(m_list.Find(u"x"), 1);
  EXPECT_EQ(CursorId(), 2);
  // Behind the cursor: found after wrapping to the head.
  ASSERT_EQ(m_list.Find(u"y"), 1);
  EXPECT_EQ(CursorId(), 1);
  // Not found: no cursor; the next search starts at the head.
  EXPECT_EQ(m_list.Find(u"w"), 0);
  EXPECT_EQ(CursorId(), -1);
  ASSERT_EQ(m_list.Find(u"x"), 1);
  EXPECT_EQ(CursorId(), 0);
}

TEST_F(CursorListTest, FindOfNothingLeavesTheCursor) {
  EXPECT_EQ(m_list.Find(u"a"), 0);
  EXPECT_EQ(m_list.m_nIndex, -1);
  Fill(u"ab");
  EXPECT_EQ(m_list.Find(u""), 0);
  EXPECT_EQ(m_list.Find(nullptr), 0);
  EXPECT_EQ(CursorId(), 1);
}

TEST_F(CursorListTest, FindSkipsItemsWithoutName) {
  Item unnamed{nullptr, 90};
  ASSERT_EQ(m_list.Append(nullptr), 1);
  ASSERT_EQ(m_list.Append(&unnamed), 1);
  m_names.push_back(u"name");
  m_items.push_back({m_names.back().c_str(), 91});
  ASSERT_EQ(m_list.Append(&m_items.back()), 1);
  m_list.m_pCursor = nullptr;
  m_list.m_nIndex = -1;
  ASSERT_EQ(m_list.Find(u"NAME"), 1);
  EXPECT_EQ(m_list.m_nIndex, 2);
}

TEST_F(CursorListTest, RemoveCurrent) {
  struct Case {
    const char16_t* names;
    const char16_t* removed;
    u16string left;
    int cursorId;  // -1: no cursor
    int32_t index;
  } cases[] = {
      {u"abc", u"b", u"ac", 2, 1},   // middle: the following node, same index
      {u"abc", u"a", u"bc", 1, 0},   // head
      {u"abc", u"c", u"ab", 1, 1},   // tail: the new tail, index one lower
      {u"a", u"a", u"", -1, -1},     // only node: empty list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    m_list.Clear();
    m_items.clear();
    m_names.clear();
    Fill(c.names);
    ASSERT_EQ(m_list.Find(c.removed), 1);
    m_list.RemoveCurrent();
    EXPECT_EQ(Names(), c.left);
    EXPECT_EQ(CursorId(), c.cursorId);
    EXPECT_EQ(m_list.m_nIndex, c.index);
  }
  EXPECT_EQ(m_list.m_pHead, nullptr);
  EXPECT_EQ(m_list.m_pTail, nullptr);
  m_list.RemoveCurrent();  // no cursor: nothing
  EXPECT_EQ(m_list.m_nCount, 0);
}

TEST_F(CursorListTest, RemovingEveryNodeFromTheHead) {
  Fill(u"abcd");
  m_list.m_pCursor = m_list.m_pHead;
  m_list.m_nIndex = 0;
  while (m_list.m_pCursor != nullptr) m_list.RemoveCurrent();
  EXPECT_EQ(m_list.m_nCount, 0);
  EXPECT_EQ(Names(), u"");
}

TEST_F(CursorListTest, MoveCurrentToFront) {
  struct Case {
    const char16_t* moved;
    u16string order;
  } cases[] = {{u"c", u"cab"}, {u"b", u"bac"}, {u"a", u"abc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    m_list.Clear();
    m_items.clear();
    m_names.clear();
    Fill(u"abc");
    ASSERT_EQ(m_list.Find(c.moved), 1);
    m_list.MoveCurrentToFront();
    EXPECT_EQ(Names(), c.order);
    EXPECT_EQ(m_list.m_nIndex, 0);
    EXPECT_EQ(m_list.m_pCursor, m_list.m_pHead);
  }
  EXPECT_EQ(m_list.Find(u"zz"), 0);
  m_list.MoveCurrentToFront();  // no cursor: nothing
  EXPECT_EQ(Names(), u"abc");
  EXPECT_EQ(m_list.m_nIndex, -1);
}

TEST_F(CursorListTest, ClearLeavesTheItems) {
  Fill(u"abc");
  m_list.Clear();
  EXPECT_EQ(m_list.m_pHead, nullptr);
  EXPECT_EQ(m_list.m_pTail, nullptr);
  EXPECT_EQ(m_list.m_pCursor, nullptr);
  EXPECT_EQ(m_list.m_nCount, 0);
  EXPECT_EQ(m_list.m_nIndex, -1);
  EXPECT_EQ(m_items[1].id, 1);
  Fill(u"d");
  EXPECT_EQ(Names(), u"d");
}

TEST_F(CursorListTest, ClearFromTailHandsEveryItemOverFromTheTail) {
  Fill(u"abcd");
  m_list.Find(u"b");
  u16string released;
  m_list.ClearFromTail([&](void* item) { released += static_cast<Item*>(item)->name; });
  EXPECT_EQ(released, u"dcba");
  EXPECT_EQ(m_list.m_pHead, nullptr);
  EXPECT_EQ(m_list.m_pTail, nullptr);
  EXPECT_EQ(m_list.m_pCursor, nullptr);
  EXPECT_EQ(m_list.m_nCount, 0);
  EXPECT_EQ(m_list.m_nIndex, -1);
  m_list.ClearFromTail([&](void*) { ADD_FAILURE() << "an empty list has no items"; });
  Fill(u"e");
  EXPECT_EQ(Names(), u"e");
}

TEST_F(CursorListTest, AppendWhenMemoryRunsOut) {
  Fill(u"ab");
  ASSERT_EQ(m_list.Find(u"a"), 1);
  Item extra{u"c", 9};
  {
    FailingAllocation none(0);
    EXPECT_EQ(m_list.Append(&extra), 0);
  }
  EXPECT_EQ(Names(), u"ab");
  EXPECT_EQ(CursorId(), 0);
}

}  // namespace
