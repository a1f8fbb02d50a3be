// Member lookup: the tail-of-directory rule, the extension test, and the
// name index against the classic tree on many random catalogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>

#include "catalog_support.h"
#include "files/catalog.h"
#include "reference_catalog.h"
#include "util/path.h"

using cattest::Member;
using cattest::TempFolder;

namespace {

std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return s;
}

std::u16string ExtensionOf(const std::u16string& name) {
  char16_t ext[260];
  GetExtension(name.c_str(), ext, 260);
  return Upper(ext);
}

// Loads a catalog of the names given (member i holds the text "i").
struct LoadedCatalog {
  LoadedCatalog(const std::vector<std::u16string>& names, const std::vector<std::u16string>& extensions) {
    std::vector<Member> members;
    for (std::size_t i = 0; i < names.size(); ++i) members.push_back({names[i], std::to_string(i)});
    folder.Write(u"t.cat", cattest::VersionOne(members, extensions));
    loaded = catalog.Load(folder.Path(u"t.cat").c_str()) != 0;
  }
  // The record found for request, or -1.
  int32_t Find(const std::u16string& request) {
    if (catalog.FindMember(request.c_str(), ExtensionOf(request).c_str()) == 0) return -1;
    return catalog.CurrentMember();
  }
  TempFolder folder;
  fmgCatalogClass catalog;
  bool loaded = false;
};

TEST(CatalogLookup, FindsMembersByTheTailOfTheRequestedDirectory) {
  LoadedCatalog c({u"A\\B\\F.INI", u"F.INI", u"G.INI", u"A\\G.TXT", u"D\\E\\H.INI"}, {u"INI", u"TXT"});
  ASSERT_TRUE(c.loaded);
  struct Case {
    std::u16string request;
    int32_t record;
  } cases[] = {
      {u"X\\A\\B\\F.INI", 0},  // the member's directory is a tail of the request's
      {u"A\\B\\F.INI", 0},
      {u"F.INI", 1},           // without a directory only the bare name answers
      {u"Q\\F.INI", 1},        // no directory entry is a tail: by base name
      {u"XA\\B\\F.INI", 0},    // a tail need not start at a backslash
      {u"Z\\G.INI", 2},        // a bare member answers from any directory
      {u"A\\B\\G.INI", 2},     // A\B matched, A\B\G.INI absent, then G.INI
      {u"a\\b\\f.ini", 0},     // any case
      {u"A\\G.DAT", -1},       // extension not in the catalog
      {u"G.INIXX", -1},        // five characters: no extension at all
      {u"D\\E\\F.INI", 1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.Find(k.request), k.record) << std::string(k.request.begin(), k.request.end());
  }
  EXPECT_EQ(c.catalog.CurrentMember(), 1);  // a failed lookup keeps the current member
  EXPECT_EQ(c.catalog.MemberSize(), 1);     // record 1 holds the text "1"
}

// The loader hashes each name as it decodes it, eight characters at a time;
// a request is hashed from its text. Names of every length a record allows,
// in mixed case and with characters outside ASCII, are each found by their
// own spelling in either case (four rounds of them: a table larger than the
// loader's read buffer, so that records also cross its end).
TEST(CatalogLookup, NamesOfEveryLengthAreFoundInEitherCase) {
  const char16_t alphabet[] = {u'a', u'z', u'A', u'Z', u'm', u'0', u'_', 0x0161, 0xFF41, 0x8000};
  std::mt19937 random(9);
  std::vector<std::u16string> names;
  for (char16_t round : std::u16string(u"bcde")) {
    for (int32_t length = 3; length <= 128; ++length) {
      std::u16string name(1, round);  // no two names alike
      while (static_cast<int32_t>(name.size()) + 2 < length) name += alphabet[random() % std::size(alphabet)];
      names.push_back(name + u".x");
    }
  }
  LoadedCatalog c(names, {u"X"});
  ASSERT_TRUE(c.loaded);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(c.Find(names[i]), static_cast<int32_t>(i)) << names[i].size();
    EXPECT_EQ(c.Find(Upper(names[i])), static_cast<int32_t>(i)) << names[i].size();
  }
}

TEST(CatalogLookup, AnExtensionNotListedRejectsEvenAnExactName) {
  LoadedCatalog c({u"F.INI", u"G.TXT"}, {u"TXT"});
  ASSERT_TRUE(c.loaded);
  EXPECT_EQ(c.Find(u"F.INI"), -1);
  EXPECT_EQ(c.Find(u"G.TXT"), 1);
  EXPECT_EQ(c.catalog.FindMember(u"G.TXT", u""), 0);  // an empty extension never matches
}

TEST(CatalogLookup, TheInsertionOrderBalancesTen) {
  EXPECT_EQ(cattest::ReferenceCatalog::InsertionOrder(10), (std::vector<int32_t>{5, 2, 4, 6, 8, 0, 1, 3, 7, 9}));
}

// Random catalogs over a small alphabet, so that names repeat, directories
// are tails of one another, and requests hit, miss and fall back.
class RandomCatalogs {
 public:
  explicit RandomCatalogs(uint32_t seed) : m_random(seed) {}

  std::u16string Component(bool wide) {
    static const char16_t* const kNarrow[] = {u"A", u"B", u"AB", u"D.E", u"."};
    static const char16_t* const kWide[] = {u"A", u"B", u"AB", u"D.E", u"C", u"BB", u"XA", u"Q", u"R2", u"S", u"T", u"U"};
    return wide ? kWide[Pick(12)] : kNarrow[Pick(5)];
  }
  std::u16string Base() {
    static const char16_t* const kBases[] = {u"F.INI", u"G.TXT", u"H.INI", u"F", u"AB.INI", u"I.DAT", u"F.TXT"};
    return kBases[Pick(7)];
  }
  std::u16string Path(bool wide, int32_t maxDepth) {
    std::u16string path;
    const int32_t depth = Pick(maxDepth + 1);
    for (int32_t i = 0; i < depth; ++i) path += Component(wide) + u"\\";
    if (Pick(20) == 0) path = u"\\" + path;  // a rooted name now and then
    return path + Base();
  }
  int32_t Pick(int32_t n) { return static_cast<int32_t>(m_random() % static_cast<uint32_t>(n)); }

 private:
  std::mt19937 m_random;
};

TEST(CatalogLookup, TheIndexAnswersAsTheClassicTreeOnRandomCatalogs) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    RandomCatalogs random(seed);
    const bool wide = seed % 2 == 0;  // many directories: the hash-table path
    const int32_t count = random.Pick(seed % 5 == 0 ? 400 : 60);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(random.Path(wide, 3));
    if (seed % 3 == 0) std::sort(names.begin(), names.end());  // the tree's best case
    std::vector<std::u16string> extensions = {u"INI", u"TXT"};
    if (seed % 4 != 0) extensions.push_back(u"DAT");

    LoadedCatalog c(names, extensions);
    ASSERT_TRUE(c.loaded) << seed;
    cattest::ReferenceCatalog reference(names, extensions);
    std::vector<std::u16string> directories;
    for (int32_t i = 0; i < c.catalog.DirectoryCount(); ++i) directories.push_back(c.catalog.Directory(i));
    ASSERT_EQ(directories, reference.Directories()) << seed;

    for (int32_t q = 0; q < 300; ++q) {
      std::u16string request = random.Path(true, 4);
      if (random.Pick(3) == 0) request = random.Component(true) + u"\\" + request;
      const std::u16string upper = Upper(request);
      const int32_t expected = reference.Find(upper, ExtensionOf(upper));
      ASSERT_EQ(c.Find(request), expected) << "seed " << seed << " request " << std::string(upper.begin(), upper.end());
    }
    // Every stored name is found as the tree finds it (the first inserted
    // of equal names).
    for (const auto& name : names) {
      ASSERT_EQ(c.Find(name), reference.Find(name, ExtensionOf(name))) << seed;
    }
  }
}

// The folder of the test fixtures (KESTROVA_TEST_DATA, else beside this
// source), in the system's path form.
std::u16string DataPath(const std::u16string& below) {
  const char* root = std::getenv("KESTROVA_TEST_DATA");
  std::filesystem::path base = root != nullptr && *root != '\0'
                                   ? std::filesystem::path(root)
                                   : std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
  std::u16string path = (base / "catalog").u16string() + u"\\" + below;
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return path;
}

TEST(CatalogLookup, NamesWithALeadingBackslashAreNotFoundByThemselves) {
  // Found by the fuzzer: members named "\H.INI" and "\\H.INI" next to
  // "G.TXT". A request's empty directory matches no directory entry, and no
  // member is stored under the bare name, so neither is found by its own
  // name, as in the classic index.
  fmgCatalogClass catalog(DataPath(u"rooted_names.cat").c_str());
  ASSERT_TRUE(catalog.IsOpen());
  std::vector<std::u16string> names, extensions;
  for (int32_t i = 0; i < catalog.MemberCount(); ++i) names.push_back(catalog.Member(i)->pszName);
  for (int32_t i = 0; i < catalog.ExtensionCount(); ++i) extensions.push_back(catalog.Extension(i));
  cattest::ReferenceCatalog reference(names, extensions);
  for (const auto& name : names) {
    const int32_t found = catalog.FindMember(name.c_str(), ExtensionOf(name).c_str()) ? catalog.CurrentMember() : -1;
    EXPECT_EQ(found, reference.Find(name, ExtensionOf(name))) << WideToUtf8(name.c_str());
  }
  EXPECT_EQ(catalog.FindMember(u"\\H.INI", u"INI"), 0);
}

TEST(CatalogLookup, EqualNamesAnswerWithTheRecordTheTreeInsertedFirst) {
  // Ten records, 0 and 5 both F.INI: the tree inserts 5 first.
  std::vector<std::u16string> names = {u"F.INI", u"A.INI", u"B.INI", u"C.INI", u"D.INI",
                                       u"F.INI", u"G.INI", u"H.INI", u"I.INI", u"J.INI"};
  LoadedCatalog c(names, {u"INI"});
  ASSERT_TRUE(c.loaded);
  EXPECT_EQ(c.Find(u"F.INI"), 5);
}

}  // namespace
