// Reading INI files: the text format, duplicates, encodings, includes, the
// text buffer's room and the not-read flag.
#include <string>
#include <vector>

#include "glue/messages.h"
#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

class IniRead : public IniTest {
 protected:
  // Reads bytes as a file of the test's folder and dumps the document.
  std::string Parsed(const Bytes& bytes, const std::string& name = "t.ini") {
    iniFileClass doc(Put(name, bytes).c_str(), 0, 0);
    return Dump(doc);
  }
};

struct FormatCase {
  const char* what;
  std::string text;  // ANSI file content
  std::string dump;  // expected Dump
};

TEST_F(IniRead, TextFormatRules) {
  const std::vector<FormatCase> cases = {
      {"sections, keys, trimming, blank lines and comments",
       "  [A]  \r\n\r\n  k1 =  v1  \r\n;k2=x\r\nno equals sign\r\n\tk3\t=\r\n[B]\r\nk=1\r\n",
       "[A]\nk1=0:v1\nk3=0:\n[B]\nk=0:1\n"},
      {"value keeps further '=', quotes and ';'", "[S]\r\nKey = a=b ; c\r\nQ=\"x\"\r\n",
       "[S]\nKey=0:a=b ; c\nQ=0:\"x\"\n"},
      {"duplicate section: the first wins, the second's keys are dropped",
       "[S]\r\na=1\r\n[T]\r\n[s]\r\na=2\r\nb=3\r\n", "[S]\na=0:1\n[T]\n"},
      {"duplicate key without regard to case: the first wins", "[S]\r\nK=1\r\nk=2\r\n", "[S]\nK=0:1\n"},
      {"keys before the first header are ignored", "a=1\r\n[S]\r\nb=2\r\n", "[S]\nb=0:2\n"},
      {"a '#' line ends the section's key lines up to the next header",
       "[S]\r\na=1\r\n# note\r\nb=2\r\n[T]\r\nc=3\r\n", "[S]\na=0:1\n[T]\nc=0:3\n"},
      {"header without ']' and blanks inside the brackets", "[Open\r\nx=1\r\n[ B ]\r\ny=2\r\n[]\r\n",
       "[Open]\nx=0:1\n[ B ]\ny=0:2\n[]\n"},
      {"a lone LF ends a line too", "[S]\nK=1\nL=2\n", "[S]\nK=0:1\nL=0:2\n"},
      {"LF and CR LF mixed", "a=1\n[S]\r\nb=2\n\nc=3\r\n[T]\n", "[S]\nb=0:2\nc=0:3\n[T]\n"},
      {"a lone CR ends a line too (old editors)", "[S]\r\nK=a\rb=2\r\n", "[S]\nK=0:a\nb=0:2\n"},
      {"CR-only line ends throughout", "[S]\rK=1\r\r[T]\rL=2", "[S]\nK=0:1\n[T]\nL=0:2\n"},
      {"CR CR LF is a line end and an empty line", "[S]\r\r\nK=1\r\r\n[T]\n\r", "[S]\nK=0:1\n[T]\n"},
      {"LF CR is two line ends", "[S]\n\rK=1\n\r[T]", "[S]\nK=0:1\n[T]\n"},
      {"other control characters stay in their line", "[S]\r\nK=a\tb\x01\x08" "c\x0B\r\nLongerKey=\x0c\x02x\ty\r\n",
       "[S]\nK=0:a\tb\x01\x08" "c\nLongerKey=0:\x02x\ty\n"},
      {"CR LF pairs split even without a final line end", "[S]\r\nK=1", "[S]\nK=0:1\n"},
      {"empty key name and value", "[S]\r\n=v\r\nK=\r\n", "[S]\n=0:v\nK=0:\n"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Parsed(Ansi(c.text)), c.dump) << c.what;
}

TEST_F(IniRead, DuplicatesAreReportedWithTheirNamesAndTheFile) {
  const std::u16string path = Put("d.ini", Ansi("[S]\r\nK=1\r\nk=2\r\n[s]\r\n"));
  iniFileClass doc(path.c_str(), 0, 0);
  EXPECT_EQ(debug.Texts(dbgKindWarning),
            std::vector<std::u16string>{u"Deleting duplicate section s from " + path + u"..."});
  EXPECT_EQ(debug.Texts(dbgKindNote),
            std::vector<std::u16string>{u"Deleting duplicate key k from " + path + u"..."});
  // As a list search leaves it: the cursor on the section first named.
  EXPECT_EQ(doc.GetSectionIndex(), 0);
}

TEST_F(IniRead, FirstWinsAmongManySectionsAndKeys) {
  std::string text;
  for (int s = 0; s < 300; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < (s == 7 ? 300 : 2); ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(s) + "\r\n";
    if (s == 7) text += "KEY150=dup\r\nkey299=dup\r\n";
  }
  text += "[SECTION0]\r\nKey0=dup\r\n[section299]\r\n[Section300]\r\nKey0=new\r\n";
  const std::u16string path = Put("many.ini", Ansi(text));
  iniFileClass doc(path.c_str(), 0, 0);
  EXPECT_EQ(doc.GetSectionCount(), 301);
  EXPECT_EQ(doc.GetKeyCount(u"Section7"), 300);
  EXPECT_EQ(doc.GetInt(u"section0", u"key0", -1), 0);
  EXPECT_EQ(doc.GetInt(u"Section7", u"Key150", -1), 7);
  EXPECT_EQ(doc.GetInt(u"Section300", u"Key0", -1), 0);
  EXPECT_EQ(debug.Texts(dbgKindWarning).size(), 2u);
  EXPECT_EQ(debug.Texts(dbgKindNote).size(), 2u);
  // A later Parse into the same document adds only new sections.
  const std::u16string more = Put("more.ini", Ansi("[section7]\r\nNew=1\r\n[Extra]\r\n"));
  EXPECT_EQ(doc.Parse(more.c_str()), 1);
  EXPECT_EQ(doc.GetSectionCount(), 302);
  EXPECT_EQ(doc.HasKey(u"Section7", u"New"), 0);
}

TEST_F(IniRead, AnsiAndUtf16WithTheMarkReadTheSame) {
  const std::u16string text = u"[Caf\u00E9]\r\nK\u00FC=\u00E0 b\r\n[Z]\r\n";
  const std::string ansi = "[Caf\xE9]\r\nK\xFC=\xE0 b\r\n[Z]\r\n";
  const std::string fromAnsi = Parsed(Ansi(ansi), "a.ini");
  EXPECT_EQ(fromAnsi, Parsed(Utf16(text), "u.ini"));
  EXPECT_EQ(fromAnsi, "[Caf\xC3\xA9]\nK\xC3\xBC=0:\xC3\xA0 b\n[Z]\n");  // as UTF-8
}

// A zero byte is no character of an 8-bit file: skipped wherever it
// stands, so that the text after it is read (and saved) as it stands.
TEST_F(IniRead, AZeroByteOfAn8BitFileIsSkipped) {
  using namespace std::string_literals;
  const std::vector<FormatCase> cases = {
      {"between lines", "[S]\r\nK=1\r\n\0[T]\r\nL=2\r\n"s, "[S]\nK=0:1\n[T]\nL=0:2\n"},
      {"inside a name and a value", "[S\0]\r\nK\0ey=a\0b\r\n"s, "[S]\nKey=0:ab\n"},
      {"at the start and in a run", "\0\0[S]\r\nK=1\0\0\0\r\n"s, "[S]\nK=0:1\n"},
      {"in UTF-8 text, which stays UTF-8", "[S]\r\nK=caf\xC3\0\xA9\r\n"s, "[S]\nK=0:caf\xC3\xA9\n"},
      {"in UTF-8 text with its mark", "\xEF\xBB\xBF[S]\0\nK=\xC3\xA9\n"s, "[S]\nK=0:\xC3\xA9\n"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Parsed(Ansi(c.text)), c.dump) << c.what;
}

// In UTF-16 text a zero character is skipped as well, wherever it, a tab
// and the line ends fall among the characters around them.
TEST_F(IniRead, AZeroCharacterInUtf16TextIsSkipped) {
  for (int pad = 0; pad < 9; ++pad) {
    const std::u16string name = u"K" + std::u16string(static_cast<size_t>(pad), u'x');
    std::u16string text = u"[S]\r\n" + name + u"=1";
    text.push_back(0);
    text += u"2\r\nL=z\tw" + std::u16string(static_cast<size_t>(pad), u'y') + u"\nM=3\r\n";
    text.push_back(0);
    text += u"\r\n[T]";
    const std::string ascii(name.begin(), name.end());
    EXPECT_EQ(Parsed(Utf16(text), "z.ini"),
              "[S]\n" + ascii + "=0:12\nL=0:z\tw" + std::string(static_cast<size_t>(pad), 'y') + "\nM=0:3\n[T]\n")
        << "pad " << pad;
  }
  std::u16string unmarked = u"[S]\r\nK=a";
  unmarked.push_back(0);
  unmarked += u"b\r\n";
  EXPECT_EQ(Parsed(Utf16(unmarked, false), "n.ini"), "[S]\nK=0:ab\n");
}

// Files an old editor or a damaged disk left: CR-only line ends, a zero byte
// in an 8-bit file, a zero character in a UTF-16 file. Every setting is
// read, and the file saved reads back the same, so that nothing changes at
// the next save.
TEST_F(IniRead, OddFilesReadWholeAndSaveAsTheyRead) {
  const std::string expected = "[Pilot]\nCallsign=0:Caf\xC3\xA9\nRank=0:3\n[Graphics]\nScreenWidth=0:1920\n";
  for (const char* name : {"line_ends_cr_only.ini", "nul_byte_ansi.ini", "nul_char_utf16.ini"}) {
    SCOPED_TRACE(name);
    iniFileClass doc(Put(name, ReadBytes(DataFolder() / name)).c_str(), 0, 0);
    EXPECT_EQ(Dump(doc), expected);
    const std::u16string saved = folder.Path(u"saved.ini");
    ASSERT_EQ(doc.Save(saved.c_str()), 1);
    iniFileClass again(saved.c_str(), 0, 0);
    EXPECT_EQ(Dump(again), expected);
    EXPECT_TRUE(debug.Empty());
  }
}

// The same settings saved by different editors: UTF-16LE with and without
// its mark, UTF-8 with and without its mark, ANSI; CR LF or LF line ends.
TEST_F(IniRead, EveryEncodingAnEditorSavesReadsTheSame) {
  const std::string expected = "[Pilot]\nCallsign=0:Caf\xC3\xA9 R\xC3\xBC" "diger\nRank=0:3\n[Graphics]\nScreenWidth=0:1920\n";
  for (const char* name : {"encoding_utf16_mark_crlf.ini", "encoding_utf16_nomark_lf.ini", "encoding_utf8_mark_lf.ini",
                           "encoding_utf8_crlf.ini", "encoding_ansi_lf.ini"}) {
    EXPECT_EQ(Parsed(ReadBytes(DataFolder() / name), name), expected) << name;
    EXPECT_TRUE(debug.Empty()) << name;
  }
}

TEST_F(IniRead, WhatIsNeitherUtf16NorUtf8IsAnsi) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string dump;
  };
  Bytes big = {0xFE, 0xFF};
  const Bytes rest = Ansi("\r\n[S]\r\n");
  big.insert(big.end(), rest.begin(), rest.end());
  const std::vector<Case> cases = {
      // A big-endian mark is no mark: FE FF are two ANSI characters.
      {"big-endian mark", big, "[S]\n"},
      // E9 alone is no UTF-8 sequence: the whole file is ANSI.
      {"ANSI with one UTF-8 look-alike", Ansi("[S]\r\nA=\xC3\xA9\r\nB=caf\xE9\r\n"),
       "[S]\nA=0:\xC3\x83\xC2\xA9\nB=0:caf\xC3\xA9\n"},
      // Plain ASCII reads the same either way.
      {"ASCII", Ansi("[S]\nK=v\n"), "[S]\nK=0:v\n"},
      // UTF-8 with its mark keeps an invalid byte as U+FFFD.
      {"marked UTF-8 with a stray byte", Ansi("\xEF\xBB\xBF[S]\nK=a\xFFz\n"), "[S]\nK=0:a\xEF\xBF\xBDz\n"},
      // A UTF-16 file without its mark whose text starts with a blank line.
      {"unmarked UTF-16", Utf16(u"\r\n[S]\r\nK=\u0416\r\n", false), "[S]\nK=0:\xD0\x96\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.bytes), c.dump) << c.what;
}

TEST_F(IniRead, AnEmptyValueHasNoText) {
  iniFileClass doc(Put("e.ini", Ansi("[S]\r\nEmpty=\r\nBlank=   \r\nFull=7\r\n")).c_str(), 0, 0);
  for (const char16_t* name : {u"Empty", u"Blank"}) {
    const iniKeyClass* key = doc.FindKey(u"S", name);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->m_pszText, nullptr);
    EXPECT_EQ(key->m_nInteger, 0);
    EXPECT_EQ(key->m_fReal, 0.0f);
  }
  EXPECT_NE(doc.FindKey(u"S", u"Full")->m_pszText, nullptr);
  // Set to an empty text, a key has none either, new or old.
  doc.SetString(u"S", u"Full", u"");
  doc.SetString(u"S", u"New", u"");
  EXPECT_EQ(doc.FindKey(u"S", u"Full")->m_pszText, nullptr);
  EXPECT_EQ(doc.FindKey(u"S", u"Full")->m_nInteger, 0);
  EXPECT_EQ(doc.FindKey(u"S", u"New")->m_pszText, nullptr);
  char16_t text[8] = u"x";
  doc.GetString(u"S", u"New", u"default", text, 8);
  EXPECT_EQ(std::u16string(text), u"");
}

TEST_F(IniRead, MissingEmptyAndUnreadFilesGiveAnEmptyDocument) {
  const std::u16string empty = Put("empty.ini", {});
  const std::u16string full = Put("full.ini", Ansi("[S]\r\nK=1\r\n"));
  const std::u16string missing = folder.Path(u"missing.ini");
  struct Case {
    const char16_t* path;
    int32_t noRead;
  };
  for (const Case& c : {Case{empty.c_str(), 0}, Case{missing.c_str(), 0}, Case{full.c_str(), 1}}) {
    iniFileClass doc(c.path, 1, c.noRead);
    EXPECT_EQ(doc.m_nNotRead, 1) << Narrow(c.path);
    EXPECT_EQ(doc.GetSectionCount(), 0) << Narrow(c.path);
    EXPECT_EQ(doc.m_nWriteBack, 1);
  }
  iniFileClass read(full.c_str(), 0, 0);
  EXPECT_EQ(read.m_nNotRead, 0);
  EXPECT_TRUE(debug.Empty());
}

TEST_F(IniRead, WithoutAFileManagerNothingIsRead) {
  const std::u16string path = Put("t.ini", Ansi("[S]\r\nK=1\r\n"));
  g_pFileManager = nullptr;
  iniFileClass doc(path.c_str(), 0, 0);
  EXPECT_EQ(doc.m_nNotRead, 1);
  EXPECT_EQ(doc.m_Text.m_nCapacity, iniDefaultExtraRoom + 1);
  EXPECT_EQ(doc.SetInt(u"S", u"K", 2), 1);  // the extra room is usable
}

TEST_F(IniRead, TheFileNameGetsTheCurrentFolderAndTheDefaultExtension) {
  struct Case {
    const char16_t* given;
    const char16_t* expected;
  };
  for (const Case& c : {Case{u"Options", u".\\Options.INI"}, Case{u"Options.ini", u".\\Options.ini"},
                        Case{u"a\\b.backup", u"a\\b.backup.INI"}}) {
    iniFileClass doc(c.given, 0, 1);
    EXPECT_EQ(std::u16string(doc.m_szFileName), c.expected);
  }
}

TEST_F(IniRead, TheTextBufferIsSizedOnceFromTheFile) {
  // 8-bit: the text takes its bytes plus a terminator; exactly the extra
  // room stays free.
  const Bytes ansi = Ansi("[Section]\r\nKey=Value\r\n");
  iniFileClass a(Put("a.ini", ansi).c_str(), 0, 0, 100);
  EXPECT_EQ(a.m_Text.m_nCapacity, static_cast<int32_t>(ansi.size()) + 100 + 1);
  EXPECT_EQ(a.m_Text.FreeChars(), 100);
  // UTF-16 reserves a character per byte too.
  const Bytes wide = Utf16(u"[Section]\r\nKey=Value\r\n");
  iniFileClass w(Put("w.ini", wide).c_str(), 0, 0, 100);
  EXPECT_EQ(w.m_Text.m_nCapacity, static_cast<int32_t>(wide.size()) + 100 + 1);
  EXPECT_EQ(w.m_Text.FreeChars(), 100);
  EXPECT_EQ(Dump(w), "[Section]\nKey=0:Value\n");
}

// The text buffer holds the file's text and zeros only, however the read
// went: the heap is first given a freed block of the buffer's size full of
// other bytes, which the new buffer is likely to get.
TEST_F(IniRead, NothingButTheTextIsLeftInTheTextBuffer) {
  const std::u16string text = u"[Section]\r\nKey = Value\r\n";
  const std::u16string missing = folder.Path(u"missing.ini");
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t noRead;
    int32_t sizeSurplus;
    size_t textChars;  // decoded characters the buffer may hold at its start
  };
  const std::vector<Case> cases = {
      {"UTF-16", Utf16(text), 0, 0, text.size() + 1},
      {"8-bit", Ansi(Narrow(text)), 0, 0, text.size()},
      {"a read shorter than the size", Utf16(text), 0, 40, text.size() + 1},
      {"not read", Utf16(text), 1, 0, 0},
      {"missing", {}, 0, 0, 0},
  };
  constexpr int32_t kExtra = 50;
  for (const Case& c : cases) {
    const std::u16string path = c.bytes.empty() ? missing : Put("t.ini", c.bytes);
    files.sizeSurplus = c.sizeSurplus;
    const size_t capacity = c.bytes.size() + c.sizeSurplus + kExtra + 1;
    {
      auto* stale = new char16_t[capacity];
      for (size_t i = 0; i < capacity; ++i) stale[i] = u'\xABCD';
      delete[] stale;
    }
    iniFileClass doc(path.c_str(), 0, c.noRead, kExtra);
    ASSERT_EQ(doc.m_Text.m_nCapacity, static_cast<int32_t>(capacity)) << c.what;
    size_t used = 0;  // one past the last character that is not zero
    for (size_t i = 0; i < capacity; ++i) {
      if (doc.m_Text.m_pBase[i] != 0) used = i + 1;
    }
    EXPECT_LE(used, c.textChars) << c.what;
    if (c.textChars > 0) {
      EXPECT_EQ(Dump(doc), "[Section]\nKey=0:Value\n") << c.what;
    }
  }
}

TEST_F(IniRead, IncludesAddSectionsAfterTheIncludingFile) {
  Put("inc one.ini", Ansi("[B]\r\nb=1\r\n[A]\r\na=dropped\r\n"));
  Put("two.ini", Ansi("[C]\r\nc=1\r\n"));
  const std::string dir = Narrow(folder.Path()) + "\\";
  const std::string main =
      "[A]\r\na=1\r\n#INCLUDE \"" + dir + "inc one.ini\"\r\nskipped=1\r\n"
      "#include " + dir + "two.ini trailing words\r\n"
      "# include " + dir + "two.ini\r\n#include\r\n#includes " + dir + "two.ini\r\n"
      "#include " + dir + "absent.ini\r\n[Z]\r\nz=1\r\n";
  EXPECT_EQ(Parsed(Ansi(main), "main.ini"), "[A]\na=0:1\n[Z]\nz=0:1\n[B]\nb=0:1\n[C]\nc=0:1\n");
}

TEST_F(IniRead, IncludesAreReadDepthFirstInDirectiveOrder) {
  const std::string dir = Narrow(folder.Path()) + "\\";
  Put("x.ini", Ansi("[X]\r\n#include " + dir + "y.ini\r\n"));
  Put("y.ini", Ansi("[Y]\r\n"));
  Put("w.ini", Ansi("[W]\r\n"));
  EXPECT_EQ(Parsed(Ansi("[M]\r\n#include " + dir + "x.ini\r\n#include " + dir + "w.ini\r\n")),
            "[M]\n[X]\n[Y]\n[W]\n");
}

TEST_F(IniRead, IncludeCyclesAreReadOnce) {
  const std::string dir = Narrow(folder.Path()) + "\\";
  // A file that includes itself, and two that include each other (one of
  // them under another spelling of its name).
  Put("self.ini", Ansi("[Self]\r\n#include " + dir + "SELF.INI\r\n"));
  Put("p.ini", Ansi("[P]\r\n#include " + dir + "q.ini\r\n"));
  Put("q.ini", Ansi("[Q]\r\n#include " + dir + "p.ini\r\n"));
  {
    iniFileClass doc(folder.Path(u"self.ini").c_str(), 0, 0);
    EXPECT_EQ(Dump(doc), "[Self]\n");
  }
  iniFileClass doc(folder.Path(u"p.ini").c_str(), 0, 0);
  EXPECT_EQ(Dump(doc), "[P]\n[Q]\n");
  // Each file of the cycle was opened once.
  EXPECT_EQ(files.opens, 3);
  EXPECT_TRUE(debug.Texts(dbgKindWarning).empty());
}

TEST_F(IniRead, AnIncludeIsCutToTheRoomLeft) {
  const std::string dir = Narrow(folder.Path()) + "\\";
  Put("big.ini", Ansi("[Big]\r\nk=0123456789\r\n"));
  // Room for "[Big]\r\nk=01234" only: 14 bytes (one fewer than the 15 free).
  const Bytes main = Ansi("[M]\r\n#include " + dir + "big.ini\r\n");
  iniFileClass doc(Put("m.ini", main).c_str(), 0, 0, 15);
  EXPECT_EQ(Dump(doc), "[M]\n[Big]\nk=0:01234\n");
  EXPECT_EQ(doc.m_Text.FreeChars(), 0);
  // No room at all: the include reads nothing.
  iniFileClass none(folder.Path(u"m.ini").c_str(), 0, 0, 0);
  EXPECT_EQ(Dump(none), "[M]\n");
}

TEST_F(IniRead, ASectionThatCannotBeListedIsReportedAndDropped) {
  const std::u16string path = Put("t.ini", Ansi("[S]\r\nK=1\r\n"));
  iniFileClass doc(path.c_str(), 0, 1);
  FailingAllocations fail(sizeof(iniSectionClass));
  EXPECT_EQ(doc.Parse(path.c_str()), 1);
  fail.Stop();
  EXPECT_EQ(doc.GetSectionCount(), 0);
  EXPECT_EQ(debug.Texts(dbgKindError),
            std::vector<std::u16string>{u"Unable to append section S to the list, file " + path + u"!"});
}

TEST_F(IniRead, ReloadAndClear) {
  const std::u16string path = Put("t.ini", Ansi("[S]\r\nK=1\r\n"));
  iniFileClass doc(path.c_str(), 1, 0);
  const int32_t capacity = doc.m_Text.m_nCapacity;
  doc.SetString(u"New", u"X", u"y");
  WriteBytes(folder.Native("t.ini"), Ansi("[T]\r\nL=2\r\n"));
  EXPECT_EQ(doc.Reload(), 1);
  EXPECT_EQ(Dump(doc), "[T]\nL=0:2\n");
  doc.Clear();
  EXPECT_EQ(doc.GetSectionCount(), 0);
  EXPECT_EQ(doc.m_Text.UsedChars(), 0);
  EXPECT_EQ(doc.m_Text.m_nCapacity, capacity);
  EXPECT_EQ(std::u16string(doc.m_szFileName), path);
  EXPECT_EQ(doc.m_nWriteBack, 1);
  EXPECT_EQ(doc.GetInt(u"S", u"K", 5), 5);
  EXPECT_EQ(Dump(doc), "[S]\nK=1:\n");
}

}  // namespace
}  // namespace initest
