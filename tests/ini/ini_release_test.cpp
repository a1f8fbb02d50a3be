// Releasing a document: its blocks go back in the reverse of the order it
// took them, so that a heap which hands out the block freed last first puts
// a document loaded again in the same places instead of scattering it a
// little more with every reload.
#include <algorithm>
#include <set>
#include <vector>

#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

class IniRelease : public IniTest {
 protected:
  static FakeMemoryManager& Memory() {
    static FakeMemoryManager& memory = NewImmortalFake();
    return memory;
  }
};

// The blocks of the document's lists: every section and key record and
// every list node.
std::set<const void*> ListBlocks(const iniFileClass& doc) {
  std::set<const void*> blocks;
  for (const CursorListNode* s = doc.m_Sections.m_pHead; s != nullptr; s = s->pNext) {
    blocks.insert(s);
    blocks.insert(s->pItem);
    const auto* section = static_cast<const iniSectionClass*>(s->pItem);
    for (const CursorListNode* k = section->m_Keys.m_pHead; k != nullptr; k = k->pNext) {
      blocks.insert(k);
      blocks.insert(k->pItem);
    }
  }
  return blocks;
}

TEST_F(IniRelease, SectionsAndKeysGoBackInTheReverseOfTheOrderTheyCame) {
  const std::u16string path =
      Put("r.ini", Ansi("[A]\r\na=1\r\nb=two\r\n[B]\r\n[C]\r\nc=3\r\nd=\r\ne=5\r\n[a]\r\nx=dropped\r\n"));
  FakeMemoryManager& memory = Memory();
  memory.ClearRecords();
  memory.Attach();
  auto* doc = new iniFileClass(path.c_str(), 0, 0);
  ASSERT_EQ(Dump(*doc), "[A]\na=0:1\nb=0:two\n[B]\n[C]\nc=0:3\nd=0:\ne=0:5\n");
  const std::set<const void*> lists = ListBlocks(*doc);
  ASSERT_EQ(lists.size(), 2u * (3 + 5));
  // The order the list blocks were taken in: an address given out, freed
  // during the load and given out again counts where it was taken last.
  std::vector<const void*> taken;
  for (const FakeMemoryManager::Allocation& a : memory.Allocations()) {
    if (lists.count(a.block) == 0) continue;
    taken.erase(std::remove(taken.begin(), taken.end(), a.block), taken.end());
    taken.push_back(a.block);
  }
  memory.ClearRecords();
  delete doc;
  std::vector<const void*> given;
  for (const void* block : memory.Frees()) {
    if (lists.count(block) != 0) given.push_back(block);
  }
  memory.Detach();

  ASSERT_EQ(taken.size(), lists.size());
  std::reverse(taken.begin(), taken.end());
  EXPECT_EQ(given, taken);
}

}  // namespace
}  // namespace initest
