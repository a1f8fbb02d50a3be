// Lookups of sections and keys by name in large documents answer exactly as
// a search of the lists does (the entry found, the cursor and its index, a
// miss), whatever the order of the lookups and whatever changed the lists
// in between: the document's own edits or changes made to the lists
// directly, as a module's own copy of the code would make them.
#include <memory>
#include <random>
#include <vector>
#include <string>

#include "ini/ini_lookup_table.h"
#include "tests/ini/ini_test_support.h"
#include "util/cursor_list.h"
#include "util/wide_string.h"

namespace initest {
namespace {

class IniLookup : public IniTest {};

std::u16string Name(const char* stem, int n) { return U16(stem + std::to_string(n)); }

// The position of the first entry named name in list from position start
// on, wrapping to the head (where a search from a cursor at start finds
// it), or -1.
int32_t PositionIn(const CursorList& list, const std::u16string& name, int32_t start = 0) {
  if (start < 0) start = 0;
  int32_t first = -1;
  int32_t i = 0;
  for (const CursorListNode* node = list.m_pHead; node != nullptr; node = node->pNext, ++i) {
    if (!EqualStrings(*static_cast<char16_t* const*>(node->pItem), name.c_str(), 0)) continue;
    if (i >= start) return i;
    if (first < 0) first = i;
  }
  return first;
}

const CursorListNode* NodeAt(const CursorList& list, int32_t position) {
  const CursorListNode* node = list.m_pHead;
  for (int32_t i = 0; node != nullptr && i < position; ++i) node = node->pNext;
  return node;
}

// What a lookup from a cursor at start must leave: a hit has the cursor on
// the entry a search finds, with its index; a miss leaves no cursor.
void ExpectCursorAfterLookup(const CursorList& list, const std::u16string& name, int32_t start, bool found) {
  const int32_t expected = PositionIn(list, name, start);
  ASSERT_EQ(found, expected >= 0) << std::string(name.begin(), name.end());
  if (found) {
    EXPECT_EQ(list.m_nIndex, expected);
    EXPECT_EQ(list.m_pCursor, NodeAt(list, expected));
  } else {
    EXPECT_EQ(list.m_pCursor, nullptr);
    EXPECT_EQ(list.m_nIndex, -1);
  }
}

std::u16string Mixed(std::u16string name, std::mt19937& random) {
  for (char16_t& c : name) {
    if (c >= u'a' && c <= u'z' && random() % 2 == 0) c = static_cast<char16_t>(c - 32);
  }
  return name;
}

TEST_F(IniLookup, LookupsInAnyOrderAnswerAsTheListsDoThroughEveryKindOfChange) {
  std::string text;
  for (int s = 0; s < 40; ++s) {
    text += "[sect" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 60; ++k) text += "key" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\r\n";
  }
  iniFileClass doc(Put("big.ini", Ansi(text)).c_str(), 0, 0, 1 << 16);
  ASSERT_EQ(doc.GetSectionCount(), 40);

  std::mt19937 random(18);
  for (int step = 0; step < 4000; ++step) {
    const std::u16string section = Mixed(Name("sect", static_cast<int>(random() % 44)), random);
    const std::u16string key = Mixed(Name("key", static_cast<int>(random() % 66)), random);
    switch (random() % 20) {
      case 0:  // a new key, appended at the end of its section
        doc.SetInt(section.c_str(), key.c_str(), step);
        break;
      case 1:
        doc.RemoveKey(section.c_str(), key.c_str());
        break;
      case 2:
        if (random() % 8 == 0) doc.RemoveSection(section.c_str());
        break;
      case 3:
        doc.MoveSectionToFront(section.c_str());
        break;
      case 4:
        if (random() % 4 == 0) doc.RenameSection(Name("sect", 40 + static_cast<int>(random() % 4)).c_str(), section.c_str());
        break;
      case 5: {  // the lists changed directly, behind the document's back
        iniSectionClass* record = doc.FindSection(section.c_str());
        if (record == nullptr) break;
        if (random() % 2 == 0 && record->FindKey(key.c_str()) == nullptr) {
          auto* added = new iniKeyClass;
          added->m_pszName = doc.m_Text.AppendText(key.c_str()) ? doc.m_Text.Current() : nullptr;
          added->m_nKind = iniKindInteger;
          added->m_pszText = nullptr;
          added->m_nInteger = -step;
          added->m_fReal = 0.0f;
          ASSERT_NE(added->m_pszName, nullptr);
          ASSERT_EQ(record->m_Keys.Append(added), 1);
        } else if (record->m_Keys.m_pHead != nullptr) {
          record->m_Keys.m_pCursor = record->m_Keys.m_pHead;
          record->m_Keys.m_nIndex = 0;
          delete static_cast<iniKeyClass*>(record->m_Keys.CurrentItem());
          record->m_Keys.RemoveCurrent();
        }
        break;
      }
      default: {
        const int32_t sectionStart = doc.m_Sections.m_nIndex;
        iniSectionClass* record = doc.FindSection(section.c_str());
        ExpectCursorAfterLookup(doc.m_Sections, section, sectionStart, record != nullptr);
        if (record == nullptr) break;
        const int32_t keyStart = record->m_Keys.m_nIndex;
        const bool found = doc.FindKey(section.c_str(), key.c_str()) != nullptr;
        ASSERT_EQ(doc.m_Sections.m_pCursor->pItem, record);
        ExpectCursorAfterLookup(record->m_Keys, key, keyStart, found);
        break;
      }
    }
    if (HasFailure()) FAIL() << "at step " << step;
  }
}

iniKeyClass* NewKey(iniFileClass& doc, const std::u16string& name, int32_t value) {
  auto* key = new iniKeyClass;
  key->m_pszName = doc.m_Text.AppendText(name.c_str()) ? doc.m_Text.Current() : nullptr;
  key->m_nKind = iniKindInteger;
  key->m_pszText = nullptr;
  key->m_nInteger = value;
  key->m_fReal = 0.0f;
  return key;
}

void RemoveAt(CursorList& keys, CursorListNode* node, int32_t position) {
  keys.m_pCursor = node;
  keys.m_nIndex = position;
  delete static_cast<iniKeyClass*>(keys.CurrentItem());
  keys.RemoveCurrent();
}

// Changes made to the lists directly, with as many entries as before (the
// count alone does not show them), and a rename that gives two sections one
// name: the lookups that follow still answer as the lists do.
TEST_F(IniLookup, ListsChangedDirectlyAreNotAnsweredFromAnOldIndex) {
  struct Case {
    const char* what;
    void (*change)(iniFileClass& doc, iniSectionClass& section);
  };
  const Case cases[] = {
      {"the head removed and a key appended",
       [](iniFileClass& doc, iniSectionClass& section) {
         RemoveAt(section.m_Keys, section.m_Keys.m_pHead, 0);
         ASSERT_EQ(section.m_Keys.Append(NewKey(doc, u"Late", 99)), 1);
       }},
      {"the tail removed and a key of another name appended",
       [](iniFileClass& doc, iniSectionClass& section) {
         RemoveAt(section.m_Keys, section.m_Keys.m_pTail, section.m_Keys.m_nCount - 1);
         ASSERT_EQ(section.m_Keys.Append(NewKey(doc, u"Late", 99)), 1);
       }},
      {"a middle key removed and a key appended",
       [](iniFileClass& doc, iniSectionClass& section) {
         RemoveAt(section.m_Keys, section.m_Keys.m_pHead->pNext->pNext, 2);
         ASSERT_EQ(section.m_Keys.Append(NewKey(doc, u"Late", 99)), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "[S]\r\n";
    for (int k = 0; k < 40; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    iniFileClass doc(Put("direct.ini", Ansi(text)).c_str(), 0, 0, 4096);
    ASSERT_EQ(doc.GetInt(u"S", u"k30", -1), 30);  // out of order: the index is built
    iniSectionClass* section = doc.FindSection(u"S");
    c.change(doc, *section);
    for (const char16_t* name : {u"k39", u"k5", u"Late", u"k0", u"k1", u"k2", u"k3", u"k20"}) {
      const int32_t start = section->m_Keys.m_nIndex;
      const bool found = doc.FindKey(u"S", name) != nullptr;
      ExpectCursorAfterLookup(section->m_Keys, name, start, found);
    }
  }

  std::string text;
  for (int s = 0; s < 30; ++s) text += "[s" + std::to_string(s) + "]\r\nk=" + std::to_string(s) + "\r\n";
  iniFileClass doc(Put("sections.ini", Ansi(text)).c_str(), 0, 0, 4096);
  ASSERT_EQ(doc.GetInt(u"s20", u"k", -1), 20);
  ASSERT_EQ(doc.RenameSection(u"s25", u"s5"), 1);  // two sections "s25" now
  for (int start : {0, 10, 24, 26}) {
    doc.m_Sections.m_pCursor = const_cast<CursorListNode*>(NodeAt(doc.m_Sections, start));
    doc.m_Sections.m_nIndex = start;
    EXPECT_EQ(doc.GetInt(u"S25", u"k", -1), start > 5 && start <= 25 ? 25 : 5) << "cursor at " << start;
  }
  // From the tail a search goes on at the head; a name held twice is found
  // after the cursor first.
  ASSERT_EQ(doc.RenameSection(u"s0", u"s29"), 1);  // "s0" at 0 and 29
  for (int start : {27, 28, 29}) {
    doc.m_Sections.m_pCursor = const_cast<CursorListNode*>(NodeAt(doc.m_Sections, start));
    doc.m_Sections.m_nIndex = start;
    EXPECT_EQ(doc.GetInt(u"s28", u"k", -1), 28) << "cursor at " << start;
    EXPECT_EQ(doc.GetInt(u"S0", u"k", -1), 29) << "cursor at " << start;
    EXPECT_EQ(doc.m_Sections.m_nIndex, 29);
    EXPECT_EQ(doc.GetInt(u"s0", u"k", -1), 29);
    EXPECT_EQ(doc.GetInt(u"s1", u"k", -1), 1);
    EXPECT_EQ(doc.m_Sections.m_nIndex, 1);
  }
}

// File order costs one comparison a lookup; any other order finds the same
// keys with the cursor where a list search leaves it, the list unchanged.
TEST_F(IniLookup, AShuffledOrderFindsEveryKeyAndKeepsTheOrderOfTheList) {
  std::string text = "[Big]\r\n";
  for (int k = 0; k < 3000; ++k) text += "Entry" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
  iniFileClass doc(Put("keys.ini", Ansi(text)).c_str(), 0, 0);
  std::vector<int> order(3000);
  for (int k = 0; k < 3000; ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (int k : order) {
    ASSERT_EQ(doc.GetInt(u"big", Name("ENTRY", k).c_str(), -1), k);
    const iniSectionClass* record = doc.FindSection(u"Big");
    ASSERT_EQ(record->m_Keys.m_nIndex, k);
  }
  // Then file order twice: the second pass goes on from the tail to the head.
  for (int pass = 0; pass < 2; ++pass) {
    for (int key = 0; key < 3000; ++key) {
      ASSERT_EQ(doc.GetInt(u"Big", Name("entry", key).c_str(), -1), key);
      ASSERT_EQ(doc.FindSection(u"Big")->m_Keys.m_nIndex, key);
    }
  }
  int k = 0;
  for (const CursorListNode* node = doc.FindSection(u"Big")->m_Keys.m_pHead; node != nullptr; node = node->pNext, ++k)
    ASSERT_EQ(std::u16string(static_cast<const iniKeyClass*>(node->pItem)->m_pszName), Name("Entry", k));
  EXPECT_EQ(k, 3000);
}

// The indexes live beside the documents, one table for this copy of the
// code: a document gets one on its first lookup in a long list and gives it
// back at Release. More documents than the table holds are still answered,
// from their lists.
TEST_F(IniLookup, IndexesLiveBesideTheirDocumentsAndGoWithThem) {
  std::string text;
  for (int n = 0; n < 40; ++n) text += "[Section" + std::to_string(n) + "]\r\nKey=" + std::to_string(n) + "\r\n";
  const std::u16string path = Put("many.ini", Ansi(text));
  const int32_t before = iniIndexedDocumentCount();
  {
    std::vector<std::unique_ptr<iniFileClass>> docs;
    for (int d = 0; d < 300; ++d) {
      docs.push_back(std::make_unique<iniFileClass>(path.c_str(), 0, 0));
      ASSERT_EQ(docs.back()->GetInt(u"section39", u"key", -1), 39) << "document " << d;
    }
    EXPECT_GT(iniIndexedDocumentCount(), before + 200);  // most have an index; the rest search
    EXPECT_LT(iniIndexedDocumentCount(), before + 300);
    for (auto& doc : docs) ASSERT_EQ(doc->GetInt(u"Section7", u"Key", -1), 7);
    // Every other document released: the table's entries after a hole are
    // still found.
    for (size_t d = 0; d < docs.size(); d += 2) docs[d].reset();
    for (size_t d = 1; d < docs.size(); d += 2) {
      ASSERT_EQ(docs[d]->GetInt(u"Section20", u"Key", -1), 20);
      docs[d]->RemoveSection(u"Section20");
      ASSERT_EQ(docs[d]->GetInt(u"Section20", u"Key", -1), -1);
    }
  }
  EXPECT_EQ(iniIndexedDocumentCount(), before);
}

}  // namespace
}  // namespace initest
