// Building and taking apart paths in fixed buffers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "util/path.h"

namespace {

using Text = std::u16string;

// Used only for trace and failure messages. It works per UTF-16 unit, so a character outside ASCII
// prints as one '?', or as two when it is a surrogate pair.
std::string Narrow(const Text& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Runs a writer into a buffer of `size` characters followed by guard
// characters; checks that nothing past `size` was touched and that the
// text is terminated inside it.
using Writer = std::function<void(char16_t* out, int32_t size)>;
// A writer that puts this very value past the end would go unnoticed, so no path in these tests
// may contain it. It must not be zero either, or untouched memory would pass for a terminator.
constexpr char16_t kGuard = 0xBEEF;

Text RunBounded(const Writer& write, int32_t size) {
  // The guard fills the whole buffer, not just the 8 characters behind it. A writer that forgets
  // its terminator then leaves no stray zero inside `size` to hide the mistake.
  std::vector<char16_t> buffer(static_cast<size_t>(size) + 8, kGuard);
  write(buffer.data(), size);
  for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kGuard) << "written past the buffer at " << i << " of size " << size;
  }
  // Built with an explicit length, so the search stops at `size` even when the writer left no
  // terminator.
  const Text text(buffer.data(), static_cast<size_t>(size));
  const size_t end = text.find(u'\0');
  EXPECT_NE(end, Text::npos) << "not terminated within size " << size;
  // An unterminated result has already been reported above; returning all `size` characters lets
  // the caller's comparison run on bounded text.
  return end == Text::npos ? text : text.substr(0, end);
}

// The longest inputs here are about 300 characters, so 4096 leaves each result uncut. Tests that
// look at cutting call RunBounded themselves.
Text Whole(const Writer& write) { return RunBounded(write, 4096); }

// Folders "seg0\seg1\..." then "name.ini", exactly `length` characters.
Text LongPath(size_t length) {
  Text path;
  // Each folder takes 5 characters, its letter running from a to z and round again. The loop ends
  // with 12 to 16 characters left for long paths, enough for "name.ini" and some padding. For 259
  // it stops at 245 (49 folders), "name" makes 249, six more 'n' make 255 and ".ini" completes
  // 259.
  for (int i = 0; path.size() + 16 < length; ++i) path += u"seg" + Text(1, static_cast<char16_t>(u'a' + i % 26)) + u"\\";
  path += u"name";
  while (path.size() + 4 < length) path += u'n';
  path += u".ini";
  // Only matters for lengths under 8, where "name.ini" alone is too long and its front is dropped.
  // Otherwise the text already has the right length and the offset is 0.
  return path.substr(path.size() - length);
}

}  // namespace

TEST(Path, MakePath) {
  // Asked at run time, so one table serves both platforms and only the expected text of the rooted
  // rows changes.
  const bool posixRoot = FsLeadingBackslashIsAbsolute() == 1;
  struct Case {
    const char16_t* base;
    const char16_t* relative;
    const char16_t* expected;
  };
  // Each leading ".." takes one component off the base, and a backslash at the base's end does not
  // count as a component. "C:\G" with "..\D\x" loses G, leaving "C:" to be joined to "D\x".
  // Without a base, a bare name gets ".\" in front while a path with a folder is left as it is.
  const Case cases[] = {
      {u".\\", u"data\\x.ini", u"data\\x.ini"},
      {u"", u"x.ini", u".\\x.ini"},
      {nullptr, u"x.ini", u".\\x.ini"},
      {nullptr, u"data\\x.ini", u"data\\x.ini"},       // the current folder: taken as it is
      {u".\\", u"..\\x.ini", u"..\\x.ini"},
      {u"C:\\G", u"..\\D\\x", u"C:\\D\\x"},
      {u"C:\\G\\", u"..\\D\\x", u"C:\\D\\x"},
      {u"C:\\G", u"D:\\x", u"D:\\x"},
      {u"C:\\G", u"data\\x:y", u"data\\x:y"},          // any ':' counts as a drive
      {u"C:\\G\\", u"x.ini", u"C:\\G\\x.ini"},         // no second backslash
      {u"C:\\G", u"x.ini", u"C:\\G\\x.ini"},
      {u"C:\\G", u"..", u"C:\\G\\.."},                 // a bare name is never resolved
      {u"C:\\G\\H", u".\\.\\x\\y", u"C:\\G\\H\\x\\y"},
      {u"C:\\G\\H", u"..\\..\\x\\y", u"C:\\x\\y"},
      {u"C:\\G", u"..\\..", u"C:\\.."},                // the last component stays
      {u"G\\H", u"..\\..\\..\\x\\y", u"x\\y"},         // climbing past the base
      {u"C:\\G", u"a\\..\\b", u"C:\\G\\a\\..\\b"},     // only leading components
      {u"C:\\G", u"..\\\\x\\y", u"x\\y"},              // an empty component
      {u"C:\\G", u"x\\", u"C:\\G\\x\\"},
      {u"C:\\G", u"..\\", u"C:\\"},
      {u"C:\\G", u"", u""},
      {u"C:\\G", nullptr, u""},
      {u"\\home\\user", u"..\\other\\f", u"\\home\\other\\f"},
      // A rooted relative path: on Win32 rooted on the current drive, so it
      // loses its backslash; on POSIX it is absolute.
      {u"C:\\G", u"\\x\\y", posixRoot ? u"\\x\\y" : u"x\\y"},
      {u"\\home\\user", u"\\etc\\x", posixRoot ? u"\\etc\\x" : u"etc\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.base ? c.base : u"(null)") + " + " + Narrow(c.relative ? c.relative : u"(null)"));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { MakePath(c.base, c.relative, out, size); }), Text(c.expected));
  }
}

TEST(Path, IsAbsolutePath) {
  const bool backslashRoots = FsLeadingBackslashIsAbsolute() != 0;
  // A drive counts only as a letter, a colon and a backslash together: "C:Games" and "1:\x" both
  // fail. The single leading backslash is the one row that depends on the platform.
  const struct {
    const char16_t* path;
    bool absolute;
  } cases[] = {
      {u"C:\\Games", true},     {u"c:\\", true},        {u"\\\\server\\share", true},
      {u"\\home\\me", backslashRoots},                  {u"C:Games", false},
      {u".\\Halvane", false},   {u"Halvane\\Kestrova", false}, {u"", false},
      {u"1:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path) != 0, c.absolute) << Narrow(c.path);
  // Kept out of the table because the loop's failure message would build a string from the null
  // path.
  EXPECT_EQ(IsAbsolutePath(nullptr), 0);
}

TEST(Path, MakePathExt) {
  struct Case {
    const char16_t* base;
    const char16_t* relative;
    const char16_t* extension;
    const char16_t* expected;
  };
  // The extension is added only when the name has none by the rule that ExtensionRule tests:
  // "jpeg" with four characters counts, "html5" with five does not and gets ".INI" behind it. An
  // empty relative path stays empty instead of turning into a bare ".INI".
  const Case cases[] = {
      {nullptr, u"Options", u"INI", u".\\Options.INI"},
      {nullptr, u"Options.ini", u"INI", u".\\Options.ini"},
      {nullptr, u"x.backup", u"INI", u".\\x.backup.INI"},
      {nullptr, u"x.html5", u"INI", u".\\x.html5.INI"},
      {nullptr, u"x.jpeg", u"INI", u".\\x.jpeg"},
      {u"C:\\G", u"Controls\\Default", u"INI", u"C:\\G\\Controls\\Default.INI"},
      {u"C:\\G.d", u"Default", u"INI", u"C:\\G.d\\Default.INI"},  // a dot in a folder never counts
      {nullptr, u"Options", nullptr, u".\\Options"},
      {nullptr, u"Options", u"", u".\\Options"},
      {u"C:\\G", u"", u"INI", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.relative));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { MakePathExt(c.base, c.relative, c.extension, out, size); }),
              Text(c.expected));
  }
}

TEST(Path, ExtensionRule) {
  // One row drives four functions, so they cannot disagree about where an extension starts. `has`
  // needs its own column because "x." has an extension whose text is empty, which `extension`
  // alone could not tell from none.
  struct Case {
    const char16_t* path;
    bool has;
    const char16_t* extension;
    const char16_t* stripped;
    const char16_t* baseName;
  };
  const Case cases[] = {
      {u"x.ini", true, u"ini", u"x", u"x"},
      {u"a\\b\\x.jpeg", true, u"jpeg", u"a\\b\\x", u"x"},
      {u"x.html5", false, u"", u"x.html5", u"x.html5"},
      {u"x.backup", false, u"", u"x.backup", u"x.backup"},
      {u"dir.d\\file", false, u"", u"dir.d\\file", u"file"},  // only a dot in a folder
      {u"a.b\\c", false, u"", u"a.b\\c", u"c"},
      {u"a.b.c", true, u"c", u"a.b", u"a.b"},
      {u"x.", true, u"", u"x", u"x"},
      {u"dir\\.ini", true, u"ini", u"dir\\", u""},
      {u".\\x", false, u"", u".\\x", u"x"},
      {u"x", false, u"", u"x", u"x"},
      {u"", false, u"", u"", u""},
      {nullptr, false, u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path ? c.path : u"(null)"));
    const char16_t* dot = FindExtension(c.path);
    EXPECT_EQ(dot != nullptr, c.has);
    // A missing dot has been reported by the line before; the check keeps that failure from
    // becoming a null dereference.
    if (dot != nullptr) {
      EXPECT_EQ(*dot, u'.');
    }
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { GetExtension(c.path, out, size); }), Text(c.extension));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { StripExtension(c.path, out, size); }), Text(c.stripped));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { GetBaseName(c.path, out, size); }), Text(c.baseName));
  }
  // The extension is given without its dot and must match as a whole, ignoring ASCII case, so "ca"
  // does not match "CAT".
  EXPECT_EQ(HasExtension(u"X.CAT", u"cat"), 1);
  EXPECT_EQ(HasExtension(u"data\\x.Cat", u"CAT"), 1);
  EXPECT_EQ(HasExtension(u"X.CAT", u"ca"), 0);
  EXPECT_EQ(HasExtension(u"X.CATS1", u"CATS1"), 0);  // no extension by the rule
  EXPECT_EQ(HasExtension(u"X", u""), 0);
  EXPECT_EQ(HasExtension(nullptr, u"cat"), 0);
}

TEST(Path, FoldersAndNames) {
  struct Case {
    const char16_t* path;
    const char16_t* directory;
    const char16_t* fileName;
  };
  // A bare name yields ".\" with its backslash, while other folders come back without one. An
  // empty path yields an empty folder, not ".\", and a file directly under the root does too.
  const Case cases[] = {
      {u"x.ini", u".\\", u"x.ini"},
      {u"a\\b\\x.ini", u"a\\b", u"x.ini"},
      {u"\\x", u"", u"x"},
      {u"a\\", u"a", u""},
      {u"C:\\G\\H", u"C:\\G", u"H"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { GetDirectory(c.path, out, size); }), Text(c.directory));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { GetFileName(c.path, out, size); }), Text(c.fileName));
  }
}

TEST(Path, JoiningAndAppending) {
  // The name comes before the folder, in the order JoinPath takes them.
  struct Join {
    const char16_t* name;
    const char16_t* folder;
    const char16_t* expected;
  };
  // A backslash is put in only when neither side brings one. When both do, both are kept, which
  // gives the doubled one in the last row. An empty side adds no separator.
  const Join joins[] = {
      {u"x", u"a", u"a\\x"},     {u"x", u"a\\", u"a\\x"}, {u"\\x", u"a", u"a\\x"},
      {u"x", u"", u"x"},         {u"", u"a", u"a"},       {nullptr, nullptr, u""},
      {u"\\x", u"a\\", u"a\\\\x"},
  };
  for (const Join& j : joins) {
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { JoinPath(j.name, j.folder, out, size); }), Text(j.expected));
  }
  struct Append {
    const char16_t* text;
    const char16_t* added;
    const char16_t* component;  // AppendPathComponent
    const char16_t* extension;  // AppendExtension
  };
  // The two functions differ on empty input. An empty component still leaves a trailing backslash,
  // an empty extension adds nothing; onto an empty text, a component goes in without a separator
  // but an extension still gets its dot.
  const Append appends[] = {
      {u"a", u"b", u"a\\b", u"a.b"},
      {u"a\\", u"b", u"a\\b", u"a\\.b"},
      {u"", u"b", u"b", u".b"},
      {u"x", u".INI", u"x\\.INI", u"x.INI"},  // an extension with its dot keeps it
      {u"x", u"", u"x\\", u"x"},
  };
  for (const Append& a : appends) {
    SCOPED_TRACE(Narrow(a.text) + " + " + Narrow(a.added));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) {
                // The buffer arrives full of guard characters and copy() writes no terminator.
                // Without the zero set on the next line the append would find no end of text to
                // start from.
                Text(a.text).copy(out, Text(a.text).size());
                out[Text(a.text).size()] = 0;
                AppendPathComponent(out, size, a.added);
              }),
              Text(a.component));
    // A fresh buffer, so the component appended above does not show up in the extension's result.
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) {
                Text(a.text).copy(out, Text(a.text).size());
                out[Text(a.text).size()] = 0;
                AppendExtension(out, size, a.added);
              }),
              Text(a.extension));
  }
  struct Replace {
    const char16_t* path;
    const char16_t* extension;
    const char16_t* expected;
  };
  // A null extension strips the old one. The last row follows the extension rule again: ".html5"
  // is too long to be replaced, so the new one goes behind it.
  const Replace replaces[] = {
      {u"ObjectData004", u"CAT", u"ObjectData004.CAT"},
      {u"a\\x.ini", u"bak", u"a\\x.bak"},
      {u"a\\x.ini", nullptr, u"a\\x"},
      {u"x.html5", u"CAT", u"x.html5.CAT"},
  };
  for (const Replace& r : replaces) {
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { ReplaceExtension(r.path, r.extension, out, size); }),
              Text(r.expected));
  }
}

TEST(Path, TailPath) {
  struct Case {
    const char16_t* path;
    int32_t levels;
    const char16_t* expected;
  };
  // `levels` counts the folders kept in front of the last component: 2 on "a\b\c\f.x" keeps b and
  // c. Asking for more than there are gives the whole path. In "a\\b\f.x" the second level falls
  // on the empty component and shows nothing; the third reaches a, and the doubled backslash comes
  // out single.
  const Case cases[] = {
      {u"a\\b\\c\\f.x", 2, u"b\\c\\f.x"},
      {u"a\\b\\c\\f.x", 0, u"f.x"},
      {u"a\\b\\c\\f.x", 1, u"c\\f.x"},
      {u"a\\b\\c\\f.x", 3, u"a\\b\\c\\f.x"},
      {u"a\\b\\c\\f.x", 9, u"a\\b\\c\\f.x"},
      {u"f.x", 2, u"f.x"},
      {u".\\Data\\x.ini", 1, u"Data\\x.ini"},
      {u".\\Data\\x.ini", 4, u"Data\\x.ini"},  // the current folder adds nothing
      {u"\\x\\f", 3, u"x\\f"},
      {u"a\\\\b\\f.x", 2, u"b\\f.x"},          // an empty component uses its level
      {u"a\\\\b\\f.x", 3, u"a\\b\\f.x"},
      {u"C:\\G\\f", 5, u"C:\\G\\f"},
      {u"a\\b\\", 1, u"b"},
      {u"", 2, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path) + " levels " + std::to_string(c.levels));
    EXPECT_EQ(Whole([&](char16_t* out, int32_t size) { GetTailPath(c.path, out, size, c.levels); }), Text(c.expected));
  }
}

TEST(Path, OutputMayBeTheInput) {
  struct Case {
    // The same pointer serves as input and output, so a function that writes before it has
    // finished reading would spoil its own source.
    std::function<void(char16_t*)> apply;
    const char16_t* expected;
  };
  const Case cases[] = {
      {[](char16_t* b) { GetDirectory(b, b, 64); }, u"C:\\G\\data"},
      {[](char16_t* b) { GetFileName(b, b, 64); }, u"x.ini"},
      {[](char16_t* b) { GetExtension(b, b, 64); }, u"ini"},
      {[](char16_t* b) { StripExtension(b, b, 64); }, u"C:\\G\\data\\x"},
      {[](char16_t* b) { GetBaseName(b, b, 64); }, u"x"},
      {[](char16_t* b) { ReplaceExtension(b, u"CAT", b, 64); }, u"C:\\G\\data\\x.CAT"},
  };
  for (const Case& c : cases) {
    // Filled anew for each case, since the call overwrites it. The 64 must agree with the size
    // written in the lambdas above.
    char16_t buffer[64] = u"C:\\G\\data\\x.ini";
    c.apply(buffer);
    EXPECT_EQ(Text(buffer), Text(c.expected));
  }
}

// Every writer, on inputs of 259, 260 and 300 characters, in buffers of
// every size around the result's length: the output is the result cut to
// size - 1, terminated, and nothing past the buffer is written.
TEST(Path, BoundedOutputs) {
  struct Function {
    const char* name;
    std::function<void(const Text& in, char16_t* out, int32_t size)> write;
  };
  // Each entry puts the long path where that function could overrun. Strings built in the call,
  // such as the one with "D:\" in front, live until the call returns, so their c_str() stays
  // valid. GetTailPath asks for 40 levels, fewer than the 49 or more folders in these inputs, so
  // it really has to drop some.
  const Function functions[] = {
      {"MakePath base", [](const Text& in, char16_t* out, int32_t size) { MakePath(in.c_str(), u"..\\x\\y.ini", out, size); }},
      {"MakePath name", [](const Text& in, char16_t* out, int32_t size) { MakePath(in.c_str(), u"name.ini", out, size); }},
      {"MakePath relative", [](const Text& in, char16_t* out, int32_t size) { MakePath(u"C:\\G", in.c_str(), out, size); }},
      {"MakePath drive", [](const Text& in, char16_t* out, int32_t size) { MakePath(u"C:\\G", (u"D:\\" + in).c_str(), out, size); }},
      {"MakePathExt", [](const Text& in, char16_t* out, int32_t size) { MakePathExt(in.c_str(), u"Default", u"INI", out, size); }},
      {"JoinPath", [](const Text& in, char16_t* out, int32_t size) { JoinPath(u"f.x", in.c_str(), out, size); }},
      {"GetDirectory", [](const Text& in, char16_t* out, int32_t size) { GetDirectory(in.c_str(), out, size); }},
      {"GetFileName", [](const Text& in, char16_t* out, int32_t size) { GetFileName((u"a\\" + in).c_str(), out, size); }},
      {"GetExtension", [](const Text& in, char16_t* out, int32_t size) { GetExtension(in.c_str(), out, size); }},
      {"StripExtension", [](const Text& in, char16_t* out, int32_t size) { StripExtension(in.c_str(), out, size); }},
      {"GetBaseName", [](const Text& in, char16_t* out, int32_t size) { GetBaseName((u"a\\" + in).c_str(), out, size); }},
      {"ReplaceExtension", [](const Text& in, char16_t* out, int32_t size) { ReplaceExtension(in.c_str(), u"CAT", out, size); }},
      {"GetTailPath", [](const Text& in, char16_t* out, int32_t size) { GetTailPath(in.c_str(), out, size, 40); }},
      {"AppendPathComponent", [](const Text& in, char16_t* out, int32_t size) {
         // Appending needs a terminated text and the buffer holds only guards. Writing here is
         // within bounds because sizes below 1 are never passed.
         out[0] = 0;
         AppendPathComponent(out, size, in.c_str());
         // When the first append has filled the buffer, this one must add nothing, or the result
         // would no longer be the start of the uncut text.
         AppendPathComponent(out, size, u"tail.x");
       }},
      {"AppendExtension", [](const Text& in, char16_t* out, int32_t size) {
         out[0] = 0;
         AppendPathComponent(out, size, in.c_str());
         AppendExtension(out, size, u"INI");
       }},
  };
  for (const size_t length : {size_t{259}, size_t{260}, size_t{300}}) {
    const Text in = LongPath(length);
    ASSERT_EQ(in.size(), length);
    for (const Function& f : functions) {
      SCOPED_TRACE(std::string(f.name) + ", input of " + std::to_string(length));
      // The reference comes from the same writer with room to spare, so this test checks only the
      // cutting; the tables above check the text itself.
      const Text whole = Whole([&](char16_t* out, int32_t size) { f.write(in, out, size); });
      const int32_t n = static_cast<int32_t>(whole.size());
      // Sizes n - 1 and n are too small, n + 1 holds the result and its terminator exactly, n + 2
      // has one to spare. Size 1 leaves room for the terminator alone.
      for (const int32_t size : {1, 2, 3, n - 1, n, n + 1, n + 2, 259, 260, 261}) {
        // A very short result would make n - 1 or n drop below 1, where no terminator fits and
        // RunBounded would report a failure.
        if (size < 1) continue;
        const Text cut = RunBounded([&](char16_t* out, int32_t s) { f.write(in, out, s); }, size);
        // substr stops at the end of the text, so sizes beyond n + 1 expect the whole result.
        EXPECT_EQ(cut, whole.substr(0, static_cast<size_t>(size - 1))) << "size " << size;
      }
    }
  }
}

TEST(Path, ResolvesOnlyTheFirst259Characters) {
  // The relative path's leading components are resolved from a copy of its
  // first 259 characters; the rest does not take part.
  const Text relative = u"..\\" + LongPath(297);
  ASSERT_EQ(relative.size(), 300u);
  const Text whole = Whole([&](char16_t* out, int32_t size) { MakePath(u"C:\\G\\H", relative.c_str(), out, size); });
  // The first 259 characters are "..\" and 256 more. The ".." takes H off the base, and those 256
  // follow "C:\G\"; the last 41 are missing even though the output buffer has room.
  EXPECT_EQ(whole, u"C:\\G\\" + relative.substr(3, 256));
}

TEST(Path, FullBuffersTakeNothingMore) {
  char16_t buffer[8] = u"abcdefg";  // 7 characters: full
  AppendPathComponent(buffer, 8, u"x");
  AppendExtension(buffer, 8, u"INI");
  EXPECT_EQ(Text(buffer), u"abcdefg");
  char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
  // With no terminator in its 4 characters the buffer counts as full. Nothing is appended, but the
  // last character gives way to a terminator, which is what makes reading it on the next line
  // valid.
  AppendPathComponent(unterminated, 4, u"x");
  EXPECT_EQ(Text(unterminated), u"abc");
  // Size 0 and null outputs are left alone.
  char16_t untouched[2] = {u'q', 0};
  MakePath(u"C:\\G", u"x", untouched, 0);
  GetTailPath(u"a\\b", untouched, 0, 1);
  EXPECT_EQ(untouched[0], u'q');
  // These two calls have no result to compare; they pass by returning without writing through the
  // null pointer.
  MakePath(u"C:\\G", u"x", nullptr, 10);
  GetDirectory(u"a\\b", nullptr, 10);
}
