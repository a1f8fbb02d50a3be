// Enumeration on the lists' cursors, numbered names, and editing.
#include <string>
#include <vector>

#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

// Checks how the section and key cursors of a document move when it is enumerated, searched,
// edited or counted by numbered names. Doc() writes the text to a file and loads it into the one
// document of the fixture; the helpers then read names and indexes at the cursor. The cursor is
// shared state, so each expectation depends on the calls before it, and reordering them changes
// the results.
class IniEnumeration : public IniTest {
 protected:
  iniFileClass& Doc(const std::string& text) {
    // Loading again replaces the earlier content, which lets one test go through several texts.
    m_doc.Load(Put("t.ini", Ansi(text)).c_str(), 0, 0);
    return m_doc;
  }
  std::string SectionName() {
    char16_t name[64] = u"<none>";
    m_doc.GetSectionName(name, 64);
    return Narrow(name);
  }
  std::string KeyName(const char16_t* section) {
    char16_t name[64] = u"<none>";
    m_doc.GetKeyName(section, name, 64);
    return Narrow(name);
  }
  // Every section name by FirstSection / NextSection, with its index.
  std::string Sections() {
    std::string out;
    // The two results read in opposite ways: FirstSection gives 0 when it finds a section and -1
    // when there is none, while NextSection gives 0 at the end.
    if (m_doc.FirstSection() != 0) return out;
    do out += SectionName() + "@" + std::to_string(m_doc.GetSectionIndex()) + " ";
    while (m_doc.NextSection() != 0);
    return out;
  }

  iniFileClass m_doc;
};

TEST_F(IniEnumeration, SectionsInFileOrderThenAdded) {
  Doc("[B]\r\n[A]\r\n[C]\r\n");
  // Setting a key in an unknown section creates the section at the end of the list, here at index
  // 3.
  m_doc.SetInt(u"New", u"K", 1);
  EXPECT_EQ(m_doc.GetSectionCount(), 4);
  EXPECT_EQ(Sections(), "B@0 A@1 C@2 New@3 ");
  EXPECT_EQ(m_doc.GetSectionIndex(), -1);  // past the end
  EXPECT_EQ(SectionName(), "<none>");

  Doc("");
  EXPECT_EQ(m_doc.FirstSection(), -1);
  EXPECT_EQ(m_doc.NextSection(), 0);
}

TEST_F(IniEnumeration, ALookupMovesTheEnumeration) {
  Doc("[A]\r\nk1=1\r\nk2=2\r\nk3=3\r\n[B]\r\n[C]\r\n");
  m_doc.FirstSection();
  m_doc.NextSection();
  m_doc.NextSection();
  EXPECT_EQ(SectionName(), "C");
  EXPECT_EQ(m_doc.GetInt(u"A", u"k3", 0), 3);  // puts the cursor on A
  EXPECT_EQ(SectionName(), "A");
  EXPECT_EQ(m_doc.NextSection(), 1);
  EXPECT_EQ(SectionName(), "B");
  EXPECT_EQ(m_doc.HasSection(u"nothing"), 0);  // a miss leaves no cursor
  EXPECT_EQ(m_doc.GetSectionIndex(), -1);

  EXPECT_EQ(m_doc.FirstKey(u"A"), 0);
  m_doc.NextKey(u"A");
  EXPECT_EQ(KeyName(u"A"), "k2");
  // The lookup puts the key cursor back on k1, so the next step reaches k2 again and not k3.
  EXPECT_EQ(m_doc.HasKey(u"A", u"k1"), 1);
  m_doc.NextKey(u"A");
  EXPECT_EQ(KeyName(u"A"), "k2");
}

TEST_F(IniEnumeration, KeysOfASection) {
  Doc("[A]\r\nx=1\r\ny=2\r\n[Empty]\r\n");
  EXPECT_EQ(m_doc.GetKeyCount(u"A"), 2);
  EXPECT_EQ(m_doc.GetKeyCount(u"missing"), 0);
  EXPECT_EQ(m_doc.FirstKey(u"Empty"), -1);
  // A missing section also gives 0, so 0 alone does not prove that there is a key; -1 means the
  // section exists but is empty.
  EXPECT_EQ(m_doc.FirstKey(u"missing"), 0);
  iniSectionClass* a = m_doc.FindSection(u"A");
  ASSERT_NE(a, nullptr);
  std::string names;
  if (a->FirstKey() == 0) {
    do {
      char16_t name[8];
      a->GetKeyName(name, 8);
      names += Narrow(name);
    } while (a->NextKey() != 0);
  }
  EXPECT_EQ(names, "xy");
  char16_t text[8];
  a->FindKey(u"y")->GetText(text, 8);
  EXPECT_EQ(std::u16string(text), u"2");
}

TEST_F(IniEnumeration, NumberedNamesCountUpToTheFirstMissing) {
  Doc("[Missions]\r\nMission1=a\r\nMission2=b\r\nMission4=d\r\n"
      "[Plane1]\r\n[Plane2]\r\n[Plane3]\r\n[Other]\r\nKey=1\r\n");
  // Mission3 is absent, so counting stops at 2 and Mission4 is not reached.
  EXPECT_EQ(m_doc.CountNumberedKeys(u"Missions", u"Mission%d"), 2);
  EXPECT_EQ(m_doc.CountNumberedKeys(u"Missions", u"Other%d"), 0);
  EXPECT_EQ(m_doc.CountNumberedKeys(u"missing", u"Mission%d"), 0);
  EXPECT_EQ(m_doc.CountNumberedSections(u"Plane%d"), 3);
  EXPECT_EQ(m_doc.CountNumberedSections(u""), 0);
  // A format without a number names one key for every n: counting ends.
  EXPECT_EQ(m_doc.CountNumberedKeys(u"Other", u"Key"), 1);
}

TEST_F(IniEnumeration, RemovalMovesTheCursorToTheNextOrThePrevious) {
  Doc("[A]\r\n[B]\r\n[C]\r\n[D]\r\nk1=1\r\nk2=2\r\nk3=3\r\n");
  // C follows B and takes over its index 1; only when the last entry goes does the cursor step
  // back.
  m_doc.RemoveSection(u"B");
  EXPECT_EQ(SectionName(), "C");
  EXPECT_EQ(m_doc.GetSectionIndex(), 1);
  m_doc.RemoveSection(u"D");  // the last: its keys go with it
  EXPECT_EQ(SectionName(), "C");
  EXPECT_EQ(m_doc.GetSectionIndex(), 1);
  EXPECT_EQ(Sections(), "A@0 C@1 ");
  m_doc.RemoveSection(u"missing");

  Doc("[S]\r\nk1=1\r\nk2=2\r\nk3=3\r\n");
  m_doc.RemoveKey(u"S", u"k2");
  EXPECT_EQ(KeyName(u"S"), "k3");
  m_doc.RemoveKey(u"S", u"k3");
  EXPECT_EQ(KeyName(u"S"), "k1");
  m_doc.RemoveKey(u"S", u"missing");
  EXPECT_EQ(m_doc.GetKeyCount(u"S"), 1);
}

TEST_F(IniEnumeration, RenameAndMoveToFront) {
  Doc("[A]\r\n[B]\r\nk=1\r\n[C]\r\n");
  // The new name comes first, the old one second.
  EXPECT_NE(m_doc.RenameSection(u"Bee", u"B"), 0);
  EXPECT_EQ(m_doc.GetInt(u"Bee", u"k", 0), 1);
  EXPECT_EQ(m_doc.HasSection(u"B"), 0);
  EXPECT_EQ(m_doc.RenameSection(u"X", u"missing"), 0);
  m_doc.MoveSectionToFront(u"C");
  EXPECT_EQ(m_doc.GetSectionIndex(), 0);
  EXPECT_EQ(Sections(), "C@0 A@1 Bee@2 ");
  // Moving the section already in front, or one that does not exist, leaves the order as it was.
  m_doc.MoveSectionToFront(u"C");
  m_doc.MoveSectionToFront(u"missing");
  EXPECT_EQ(Sections(), "C@0 A@1 Bee@2 ");
}

}  // namespace
}  // namespace initest
