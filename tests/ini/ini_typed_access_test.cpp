// Typed getters and setters: the write-back rule, kinds, booleans, numbers,
// the full text buffer, and the keys that setters build.
#include <cmath>
#include <string>
#include <vector>

#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

// Loads short INI texts into one document and checks what the typed getters and setters return and
// what a later save writes. Doc puts the text in t.ini and loads it into m_doc, the test calls the
// accessors, and Saved writes the document over that same file and decodes it, so Doc has to come
// first. The order of calls matters even among getters, because a read can change the form in
// which a key is saved. A test may call Doc again for new contents, but the messages in the debug
// recorder carry on from one load to the next.
class IniTyped : public IniTest {
 protected:
  // A document read from ANSI text; write-back as given.
  iniFileClass& Doc(const std::string& text, int32_t writeBack, int32_t extra = iniDefaultExtraRoom) {
    m_doc.Load(Put("t.ini", Ansi(text)).c_str(), writeBack, 0, extra);
    return m_doc;
  }
  // The file the document saves, as text (without the mark, CR LF as \n).
  std::string Saved() {
    EXPECT_EQ(m_doc.Save(), 1);
    const Bytes bytes = ReadBytes(folder.Native("t.ini"));
    std::u16string text;
    // Starts at 2 to skip the byte-order mark and joins each pair low byte first: 5B 00 becomes
    // 0x005B, "[". The bound i + 1 keeps an odd last byte from being read as half a pair.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    std::string out = Narrow(text);
    for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
    return out;
  }
  std::u16string String(const char16_t* section, const char16_t* key, const char16_t* def = u"",
                        int32_t letterCase = 0) {
    // The string returned is built up to the terminator, so a test value must stay under 64
    // characters to come back whole.
    char16_t buffer[64];
    m_doc.GetString(section, key, def, buffer, 64, letterCase);
    return buffer;
  }

  iniFileClass m_doc;
};

TEST_F(IniTyped, AMissingKeyIsAddedOnlyWithWriteBack) {
  Doc("[A]\r\nx=1\r\n", 1);
  EXPECT_EQ(m_doc.GetInt(u"S", u"K", 7), 7);
  EXPECT_EQ(m_doc.GetInt(u"A", u"y", 3), 3);
  // The getter for S/K had to add the section as well as the key; a new section goes after those
  // already loaded, and a blank line ends each section.
  EXPECT_EQ(Saved(), "[A]\nx=1\ny=3\n\n[S]\nK=7\n\n");

  Doc("[A]\r\nx=1\r\n", 0);
  EXPECT_EQ(m_doc.GetInt(u"S", u"K", 7), 7);
  EXPECT_EQ(String(u"S", u"T", u"def"), u"def");
  EXPECT_EQ(Saved(), "[A]\nx=1\n\n");
  // SetWriteBack returns the setting it replaces: 0 from Doc, then the 1 just set.
  EXPECT_EQ(m_doc.SetWriteBack(1), 0);
  EXPECT_EQ(m_doc.SetWriteBack(0), 1);
}

TEST_F(IniTyped, GettersSetTheKindASavedKeyIsWrittenIn) {
  Doc("[S]\r\nW=1280x\r\nF=1.6\r\nT=  42 \r\nE=\r\nR=4000\r\n", 0);
  EXPECT_EQ(m_doc.GetInt(u"S", u"W", 0), 1280);
  EXPECT_FLOAT_EQ(m_doc.GetFloat(u"S", u"F", 0.0f), 1.6f);
  EXPECT_EQ(String(u"S", u"T"), u"42");
  // An empty value is still a found key, so it reads as 0 and the default 9 is not used.
  EXPECT_EQ(m_doc.GetInt(u"S", u"E", 9), 0);
  EXPECT_FLOAT_EQ(m_doc.GetFloat(u"S", u"R", 0.0f), 4000.0f);
  EXPECT_EQ(Saved(), "[S]\nW=1280\nF=1.600000\nT=42\nE=0\nR=4000.000000\n\n");
  // A getter of another kind turns it back.
  EXPECT_EQ(String(u"S", u"W"), u"1280x");
  // Saving W as 1280 did not cut the text held in memory, so the "x" is back once the key is read
  // as a string.
  EXPECT_EQ(Saved(), "[S]\nW=1280x\nF=1.600000\nT=42\nE=0\nR=4000.000000\n\n");
}

TEST_F(IniTyped, NumbersOfValueTexts) {
  struct Case {
    const char* text;
    int32_t integer;
    float real;
    uint32_t hex;
  };
  // The integer column stops at the first character that is no decimal digit and clamps to the
  // int32_t range, so "+3e2" gives 3 while the float reads 300. The hex column takes its base from
  // the prefix: "010" is octal 8, "09" stops before the 9 and gives 0, and "-7.5" wraps -7 to
  // 0xFFFFFFF9.
  const std::vector<Case> cases = {
      {"12", 12, 12.0f, 12},
      {"-7.5", -7, -7.5f, 0xFFFFFFF9u},
      {"+3e2", 3, 300.0f, 3},
      {".5", 0, 0.5f, 0},
      {"0x1F", 0, 0.0f, 31},
      {"0X1f", 0, 0.0f, 31},
      {"010", 10, 10.0f, 8},
      {"09", 9, 9.0f, 0},
      {"0x", 0, 0.0f, 0},
      {"abc", 0, 0.0f, 0},
      {"99999999999", INT32_MAX, 99999999999.0f, 0xFFFFFFFFu},
      {"-99999999999", INT32_MIN, -99999999999.0f, 0xFFFFFFFFu},
      {"4294967295", INT32_MAX, 4294967295.0f, 0xFFFFFFFFu},
      {"-1", -1, -1.0f, 0xFFFFFFFFu},
      {"1e", 1, 1.0f, 1},
      {"2.5e-1x", 2, 0.25f, 2},
      {"1e40", 1, HUGE_VALF, 1},
      {"1e-50", 1, 0.0f, 1},
  };
  std::string text = "[N]\r\n";
  for (size_t i = 0; i < cases.size(); ++i) text += "k" + std::to_string(i) + "=" + cases[i].text + "\r\n";
  Doc(text, 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::u16string key = u"k" + U16(std::to_string(i));
    // The defaults -100, -100.0f and 77 occur in no row, so a getter that missed the key would
    // fail here. The three calls share one key, which also shows that the kind left by one getter
    // does not spoil the next.
    EXPECT_EQ(m_doc.GetInt(u"N", key.c_str(), -100), cases[i].integer) << cases[i].text;
    EXPECT_EQ(m_doc.GetFloat(u"N", key.c_str(), -100.0f), cases[i].real) << cases[i].text;
    EXPECT_EQ(m_doc.GetHex(u"N", key.c_str(), 77), cases[i].hex) << cases[i].text;
  }
}

TEST_F(IniTyped, Booleans) {
  struct Case {
    const char* text;  // null: the key is missing
    int32_t def;
    int32_t writeBack;
    int32_t result;
    const char* saved;  // the key's line as saved, "" when absent
  };
  // TRUE and false match in any letter case and keep their spelling. Other text counts as its
  // integer, so "yes" is 0 and false even with a default of 1. With write-back such a value is
  // saved as TRUE or FALSE, without it as the number, unless it was missing. A missing key returns
  // its default unchanged, 5 and not 1.
  const std::vector<Case> cases = {
      {"TRUE", 0, 1, 1, "K=TRUE"},   {"false", 1, 1, 0, "K=false"}, {"tRuE", 0, 0, 1, "K=tRuE"},
      {"1", 0, 1, 1, "K=TRUE"},      {"1", 0, 0, 1, "K=1"},         {"yes", 1, 0, 0, "K=0"},
      {"yes", 1, 1, 0, "K=FALSE"},   {"7x", 0, 0, 1, "K=7"},        {nullptr, 5, 1, 5, "K=TRUE"},
      {nullptr, 0, 1, 0, "K=FALSE"}, {nullptr, 5, 0, 5, ""},
  };
  for (const Case& c : cases) {
    Doc(c.text != nullptr ? std::string("[S]\r\nK=") + c.text + "\r\n" : "[S]\r\n", c.writeBack);
    EXPECT_EQ(m_doc.GetBool(u"S", u"K", c.def), c.result) << (c.text ? c.text : "missing");
    const std::string line = c.saved[0] != 0 ? std::string(c.saved) + "\n" : "";
    EXPECT_EQ(Saved(), "[S]\n" + line + "\n") << (c.text ? c.text : "missing");
  }
}

TEST_F(IniTyped, GetStringCaseAppliesToFoundValuesOnly) {
  Doc("[S]\r\nK=aBc\r\n", 0);
  EXPECT_EQ(String(u"S", u"K", u"x", 1), u"ABC");
  EXPECT_EQ(String(u"S", u"K", u"x", 2), u"abc");
  EXPECT_EQ(String(u"S", u"K", u"x", 0), u"aBc");
  EXPECT_EQ(String(u"S", u"missing", u"aBc", 1), u"aBc");
  // Copies are bounded and terminated.
  char16_t small[3] = {u'#', u'#', u'#'};
  // The capacity counts the terminator: with 3, "aBc" leaves room for "aB" and the zero that must
  // replace the last '#'.
  m_doc.GetString(u"S", u"K", u"", small, 3, 0);
  EXPECT_EQ(std::u16string(small), u"aB");
  m_doc.GetString(u"S", u"K", u"", nullptr, 3, 0);  // nothing at all
}

TEST_F(IniTyped, GetHexWritesAMissingDefaultInHex) {
  Doc("[S]\r\n", 1);
  EXPECT_EQ(m_doc.GetHex(u"S", u"H", 255), 255u);
  // 0xDEADBEEF lies above INT32_MAX, so reading it back intact shows that the value keeps all 32
  // bits.
  EXPECT_EQ(m_doc.SetHex(u"S", u"G", 0xDEADBEEFu), 1);
  EXPECT_EQ(m_doc.GetHex(u"S", u"G", 0), 0xDEADBEEFu);
  EXPECT_EQ(Saved(), "[S]\nH=0x000000ff\nG=0xdeadbeef\n\n");
}

TEST_F(IniTyped, KeysBuiltFromNumbersKeepTheirValue) {
  Doc("[S]\r\nOld=text\r\n", 0);
  // Setters add missing keys although write-back is off here; that switch governs getters only.
  EXPECT_EQ(m_doc.SetInt(u"S", u"I", 5), 1);
  EXPECT_EQ(m_doc.SetFloat(u"S", u"F", 2.5f), 1);
  EXPECT_EQ(m_doc.SetInt(u"S", u"Old", -3), 1);
  // Read as text, they give their number, and they stay numbers.
  EXPECT_EQ(String(u"S", u"I"), u"5");
  EXPECT_EQ(String(u"S", u"F"), u"2.500000");
  EXPECT_EQ(String(u"S", u"Old"), u"-3");
  // Old keeps its place at the head of the list when its value is replaced; new keys are appended.
  EXPECT_EQ(Saved(), "[S]\nOld=-3\nI=5\nF=2.500000\n\n");
  EXPECT_EQ(m_doc.GetBool(u"S", u"I", 0), 1);
  EXPECT_EQ(m_doc.GetHex(u"S", u"I", 0), 5u);
  EXPECT_EQ(m_doc.GetInt(u"S", u"F", 0), 2);
  // A float beyond the integer range saturates.
  EXPECT_EQ(m_doc.SetFloat(u"S", u"Big", 1e20f), 1);
  EXPECT_EQ(m_doc.GetInt(u"S", u"Big", 0), INT32_MAX);
  // Every kind of reader sees what SetString stored.
  EXPECT_EQ(m_doc.SetString(u"S", u"I", u"12 apples"), 1);
  EXPECT_EQ(m_doc.GetInt(u"S", u"I", 0), 12);
  EXPECT_EQ(String(u"S", u"I"), u"12 apples");
}

TEST_F(IniTyped, SettersOnNewAndExistingKeys) {
  Doc("[S]\r\nK=1\r\n", 0);
  EXPECT_EQ(m_doc.SetString(u"S", u"K", u" padded "), 1);  // existing: not trimmed
  EXPECT_EQ(m_doc.SetString(u"S", u" N ", u" padded "), 1);  // new: trimmed
  EXPECT_EQ(m_doc.SetString(u"S", u"E", u""), 1);
  EXPECT_EQ(m_doc.SetBool(u"T", u"B", 1), 1);
  EXPECT_EQ(m_doc.SetBool(u"T", u"B", 0), 1);
  EXPECT_EQ(Dump(m_doc), "[S]\nK=0: padded \nN=0:padded\nE=0:\n[T]\nB=0:FALSE\n");
  // The boolean texts are the document's own; setting one appends nothing.
  const int32_t used = m_doc.m_Text.UsedChars();
  EXPECT_EQ(m_doc.SetBool(u"T", u"B", 1), 1);
  // Compares pointers, not characters: the key must point at the document's shared text and hold
  // no copy.
  EXPECT_EQ(m_doc.FindKey(u"T", u"B")->m_pszText, m_doc.m_pszTrue);
  EXPECT_EQ(m_doc.SetInt(u"S", u"K", 4), 1);
  // Covers SetInt on the existing K too: a number needs no room in the text buffer.
  EXPECT_EQ(m_doc.m_Text.UsedChars(), used);
}

TEST_F(IniTyped, AFullTextBufferMakesSettersFailWithTheirMessage) {
  Doc("[S]\r\nK=v\r\n", 0, 12);
  // Each "abcde" takes 6 characters: the room lasts for two.
  EXPECT_EQ(m_doc.SetString(u"S", u"K", u"abcde"), 1);
  EXPECT_EQ(m_doc.SetString(u"S", u"K", u"fghij"), 1);
  EXPECT_EQ(m_doc.SetString(u"S", u"K", u"klmno"), 0);
  EXPECT_EQ(String(u"S", u"K"), u"fghij");
  // The number itself takes no text, but the name of a new key does, and the 12 extra characters
  // are used up.
  EXPECT_EQ(m_doc.SetInt(u"S", u"NewKey", 1), 0);
  EXPECT_EQ(m_doc.SetHex(u"S", u"K", 1), 0);
  EXPECT_EQ(m_doc.GetInt(u"S", u"K", 3), 0);  // the existing key is still read
  EXPECT_EQ(debug.Texts(dbgKindError),
            (std::vector<std::u16string>{u"Unable to append string klmno to the buffer!",
                                         u"Unable to append string NewKey to the buffer!",
                                         u"Unable to append string 0x00000001 to the buffer!"}));
  // The failed SetString and SetHex left the old value in place; kind 1 comes from the GetInt just
  // above.
  EXPECT_EQ(Dump(m_doc), "[S]\nK=1:fghij\n");

  // A value that fits, then a key name that does not.
  Doc("[S]\r\n", 0, 4);
  // "ab" takes 3 of the 4 characters with its terminator, and "Name" would need 5. SetBool fails
  // on the name alone.
  EXPECT_EQ(m_doc.SetString(u"S", u"Name", u"ab"), 0);
  EXPECT_EQ(m_doc.SetBool(u"S", u"Name", 1), 0);
  // A key that fits in a section whose name does not.
  Doc("[S]\r\n", 1, 2);
  // "K" needs 2 characters, just the extra room, but "Section" needs 8, so the write-back is
  // dropped with a message and the default is still returned.
  EXPECT_EQ(m_doc.GetInt(u"Section", u"K", 6), 6);  // a getter never fails
  const std::vector<std::u16string> errors = debug.Texts(dbgKindError);
  // Three messages from the first document, two from the second and one from the third.
  ASSERT_EQ(errors.size(), 6u);
  EXPECT_EQ(errors[3], u"Unable to append string key name Name to the buffer!");
  EXPECT_EQ(errors[4], u"Unable to append string key name Name to the buffer!");
  EXPECT_EQ(errors[5], u"Unable to append string Section to the buffer!");
  EXPECT_EQ(Dump(m_doc), "[S]\n");
}

TEST_F(IniTyped, ASectionThatCannotBeListedFailsTheSetter) {
  Doc("", 0);
  // Set up after Doc so that the load itself is not affected; the missing section S then makes
  // SetInt ask for a block of exactly this size.
  FailingAllocations fail(sizeof(iniSectionClass));
  EXPECT_EQ(m_doc.SetInt(u"S", u"K", 1), 0);
  fail.Stop();
  EXPECT_EQ(debug.Texts(dbgKindError), std::vector<std::u16string>{u"Unable to append section S to the list!"});
  // The failed section must not remain in the list half made.
  EXPECT_EQ(m_doc.GetSectionCount(), 0);
}

}  // namespace
}  // namespace initest
