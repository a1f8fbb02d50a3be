// Enumeration by directory and extension, and the text listing byte for byte.
#include <gtest/gtest.h>

#include <regex>

#include "catalog_support.h"
#include "files/catalog.h"
#include "util/str_buffer.h"

using cattest::TempFolder;

namespace {

// Checks what a loaded catalog tells about its contents: the counts and names picked by directory
// and extension, and the text listing it writes to a file. Opened builds a catalog from members
// and extensions, writes it to a folder of its own and loads it, so that a test states its input
// in one place. List copies the selected names out of a string buffer as UTF-8. The dump tests
// call WriteListing and turn the file back into text with DecodeListing before they compare it.
struct Opened {
  Opened(const std::vector<cattest::Member>& members, const std::vector<std::u16string>& extensions) {
    folder.Write(u"l.cat", cattest::VersionOne(members, extensions));
    // The result of Load is not kept; a test that depends on it asks IsOpen.
    catalog.Load(folder.Path(u"l.cat").c_str());
  }
  std::vector<std::string> List(const char16_t* dir, const char16_t* ext, int32_t strip, int32_t room = 1000) {
    strBufferClass buffer;
    buffer.Allocate(room);
    catalog.ListMembers(&buffer, dir, ext, strip);
    std::vector<std::string> names;
    for (buffer.Rewind(); buffer.HasMore(); buffer.Next()) names.push_back(WideToUtf8(buffer.Current()));
    return names;
  }
  // Declared before the catalog and so destroyed after it: the folder outlives the catalog that
  // was loaded from it.
  TempFolder folder;
  fmgCatalogClass catalog;
};

// UTF-16LE bytes of a file (after its byte-order mark) as UTF-8 text.
std::string DecodeListing(const std::string& bytes) {
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string text;
  // Starts after the mark and takes whole pairs, so an odd last byte is dropped, not read past the
  // end.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Each byte goes through unsigned char first: where char is signed, a low byte such as E9
    // would otherwise widen to a negative value and overwrite the high byte.
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return WideToUtf8(text.c_str());
}

TEST(CatalogListing, CountsAndListsTheMembersOfOneDirectory) {
  Opened c({{u"A\\B\\X.INI", ""},
            {u"A\\B\\Y.TXT", ""},
            {u"A\\B\\D\\Z.INI", ""},
            {u"a\\b\\LONGNAME.INI", ""},
            {u"W.INI", ""},
            {u"A\\B\\NOEXT", ""}},
           {u"INI", u"TXT"});
  ASSERT_TRUE(c.catalog.IsOpen());
  struct Case {
    const char16_t* dir;
    const char16_t* ext;
    int32_t count;
  } cases[] = {
      {u"A\\B", u"INI", 2},   // not A\B\D
      {u"a\\b", u"ini", 2},   // any case
      {u"A\\B\\D", u"INI", 1},
      {u"A\\B", u"TXT", 1},
      {u"B", u"INI", 0},      // whole directories only, no tails
      {u".\\", u"INI", 0},    // members without a directory are never selected
      {u"", u"INI", 0},
      {u"A\\B", u"DAT", 0},   // an extension the catalog does not hold
      {u"A", u"INI", 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.catalog.CountMembers(k.dir, k.ext), k.count) << WideToUtf8(k.dir) << " " << WideToUtf8(k.ext);
  }
  EXPECT_EQ(c.List(u"A\\B", u"INI", 0), (std::vector<std::string>{"X.INI", "LONGNAME.INI"}));
  EXPECT_EQ(c.List(u"A\\B", u"INI", 1), (std::vector<std::string>{"X", "LONGNAME"}));
  // A name that does not fit in the room left is skipped, later ones still go in.
  EXPECT_EQ(c.List(u"A\\B", u"INI", 0, 8), (std::vector<std::string>{"X.INI"}));
  c.catalog.ListMembers(nullptr, u"A\\B", u"INI", 0);  // no list: nothing happens
}

TEST(CatalogListing, WritesTheListingAsUtf16WithCrLf) {
  Opened c({{u"A\\B.INI", "12345"}, {u"C.TXT", "abc"}, {u"D.TXT", ""}}, {u"INI", u"TXT"});
  const std::u16string out = c.folder.Path(u"dump.txt");
  ASSERT_EQ(c.catalog.WriteListing(out.c_str()), 1);
  const std::string text = DecodeListing(c.folder.Read(u"dump.txt"));
  const std::string path = WideToUtf8(c.catalog.Path());
  // The time differs on each run, so this line is matched by shape. The day may be padded with a
  // space, and the seconds may reach 60 or more in form, which leaves room for a leap second.
  const std::regex time("Current time and date = (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] "
                        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, time)) << text;
  ASSERT_EQ(match.position(0), 0);
  // The data starts where the table ends: 24 bytes of header, then per member 12 bytes of fields
  // and its name with terminator (A\B.INI takes 2 * 8 = 16, the other two 12 each), then per
  // extension 4 + 8. That makes 124, so the members lie at 124, 129 and 132.
  const std::size_t table = 24 + (12 + 16) + (12 + 12) * 2 + (4 + 8) * 2;
  const std::string rest =
      "Cat Filename          = " + path + "\r\n"
      "Number of files       = 3\r\n"
      "Number of extensions  = 2\r\n"
      "Total size            = 8\r\n"
      "------------------------------------------\r\n"
      "HeaderList Size       = 3\r\n"
      "     0: Offset=" + std::string(10 - std::to_string(table).size(), ' ') + std::to_string(table) +
      ", Size=         5, A\\B.INI\r\n"
      "     1: Offset=" + std::string(10 - std::to_string(table + 5).size(), ' ') + std::to_string(table + 5) +
      ", Size=         3, C.TXT\r\n"
      "     2: Offset=" + std::string(10 - std::to_string(table + 8).size(), ' ') + std::to_string(table + 8) +
      ", Size=         0, D.TXT\r\n";
  // The match includes the line end of the time line, so the comparison starts exactly at the
  // second line.
  EXPECT_EQ(text.substr(match.length(0)), rest);
}

TEST(CatalogListing, AnEmptyCatalogHasTheSevenHeaderLines) {
  Opened c({}, {});
  ASSERT_TRUE(c.catalog.IsOpen());
  ASSERT_EQ(c.catalog.WriteListing(c.folder.Path(u"dump.txt").c_str()), 1);
  const std::string text = DecodeListing(c.folder.Read(u"dump.txt"));
  // Six fixed lines follow the time line, and with no members nothing comes after the HeaderList
  // line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  EXPECT_NE(text.find("\r\nHeaderList Size       = 0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST(CatalogListing, AListingThatCannotBeWrittenGivesFalse) {
  Opened c({}, {});
  EXPECT_EQ(c.catalog.WriteListing(u""), 0);
  EXPECT_EQ(c.catalog.WriteListing(nullptr), 0);
  // Missing folders on the way to the file are not created for the caller.
  EXPECT_EQ(c.catalog.WriteListing(c.folder.Path(u"no\\such\\folder\\dump.txt").c_str()), 0);
}

}  // namespace
