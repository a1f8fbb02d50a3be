// kestrova-cat list, dump, cat and verify: commands that read a catalog.
#include "cat_context.h"
#include "files/catalog.h"
#include "platform/file.h"
#include "util/format.h"
#include "util/path.h"

// Answers four read-only questions about a catalog, which each command opens from its first
// operand before anything else. CatList and CatVerify walk all members by index, CatDump leaves
// the text to WriteListing, and CatShow goes through the catalog's own lookup and copies one
// member out. Damage is only a column in the JSON list and does not change CatList's status, while
// CatVerify and CatShow fail on it.
int32_t CatList(CatContext& context) {
  fmgCatalogClass catalog;
  if (!context.OpenCatalog(context.operands[0], catalog)) return kCatFailure;
  std::u16string text = context.json ? u"[" : u"";
  for (int32_t i = 0; i < catalog.MemberCount(); ++i) {
    const CatalogFileHeader* m = catalog.Member(i);
    const bool shared = (m->nFlags & fmgCatalogShared) != 0;
    const std::u16string name = context.External(m->pszName);
    if (context.json) {
      const auto flag = [](bool on) { return on ? u"true" : u"false"; };
      // The comma leads each object but the first, chosen by index and not by what text holds, so
      // the array stays valid after text has been flushed and cleared.
      text += FormatToString(
          u"%s\n  {\"index\": %d, \"offset\": %d, \"size\": %d, \"shared\": %s, \"name\": %s, \"damaged\": %s, "
          u"\"unsafe\": %s, \"unfindable\": %s}",
          i == 0 ? u"" : u",", i, m->nOffset, m->nSize, flag(shared), CatJsonString(name).c_str(),
          flag(!CatDamage(catalog, i).empty()), flag(!CatUnsafeName(m->pszName).empty()),
          flag(!CatUnfindable(m->pszName, &catalog).empty()));
    } else {
      text += FormatToString(u"%6d %10d %10d %-6s %s\n", i, m->nOffset, m->nSize, shared ? u"shared" : u"-",
                             CatEscape(name).c_str());
    }
    // Flushed between members once past 32768 UTF-16 units, so a large catalog does not build up
    // in memory and no row is split between two prints.
    if (text.size() > 32768) {
      context.Print(text);
      text.clear();
    }
  }
  // An empty catalog gives "[]" on one line; otherwise the bracket closes on a line of its own.
  if (context.json) text += catalog.MemberCount() > 0 ? u"\n]\n" : u"]\n";
  context.Print(text);
  return kCatSuccess;
}

int32_t CatDump(CatContext& context) {
  fmgCatalogClass catalog;
  if (!context.OpenCatalog(context.operands[0], catalog)) return kCatFailure;
  // WriteListing takes a path, not a stream, so standard output is served by way of a temporary
  // file. Its descriptor is closed first because only the path is used from here on, and temp must
  // stay in scope until CopyToOutput has read it.
  if (context.operands[1] == u"-") {
    CatTempFile temp;
    const int32_t fd = temp.Create();
    if (fd < 0) {
      context.Message(u"cannot make a temporary file for the listing: " + CatSystemReason());
      return kCatFailure;
    }
    FileClose(fd);
    if (catalog.WriteListing(temp.Path().c_str()) == 0) {
      context.Message(u"cannot write the listing to a temporary file: " + CatSystemReason());
      return kCatFailure;
    }
    return context.CopyToOutput(temp.Path()) ? kCatSuccess : kCatFailure;
  }
  const std::u16string output = context.Internal(context.operands[1]);
  if (catalog.WriteListing(output.c_str()) == 0) {
    context.Message(context.operands[1] + u": cannot write the listing there: " + CatSystemReason());
    return kCatFailure;
  }
  return kCatSuccess;
}

int32_t CatShow(CatContext& context) {
  fmgCatalogClass catalog;
  if (!context.OpenCatalog(context.operands[0], catalog)) return kCatFailure;
  const std::u16string name = context.Internal(context.operands[1]);
  char16_t extension[260];
  GetExtension(name.c_str(), extension, 260);
  // A successful lookup also selects the member: CurrentMember and OpenCurrentMember below work on
  // that selection, so no other lookup may come between.
  if (catalog.FindMember(name.c_str(), extension) == 0) {
    context.Message(context.operands[1] + u": not found in " + context.operands[0]);
    return kCatFailure;
  }
  // Checked before the first byte goes out, so a member known to be damaged puts nothing on
  // standard output.
  const std::u16string damage = CatDamage(catalog, catalog.CurrentMember());
  if (!damage.empty()) {
    context.Message(context.operands[1] + u": damaged member: " + damage);
    return kCatFailure;
  }
  fmgFileHandleRecord* record = catalog.OpenCurrentMember(65536);
  if (record == nullptr) {
    context.Message(context.operands[1] + u": out of memory");
    return kCatFailure;
  }
  static char buffer[65536];
  int64_t total = 0;
  for (int32_t got; (got = catalog.ReadMember(record, buffer, sizeof(buffer))) > 0;) {
    context.console.Output(buffer, got);
    total += got;
  }
  // Copied while the record is still open; it must not be used after CloseMember.
  const int32_t size = record->nSize;
  catalog.CloseMember(record);
  // The bytes already sent cannot be taken back, so a short read shows only in the message and the
  // exit status.
  if (total != size) {
    context.Message(FormatToString(u"%s: cannot be read whole: %d of its %d bytes were read",
                                   context.operands[1].c_str(), static_cast<int32_t>(total), size));
    return kCatFailure;
  }
  return kCatSuccess;
}

int32_t CatVerify(CatContext& context) {
  fmgCatalogClass catalog;
  if (!context.OpenCatalog(context.operands[0], catalog)) return kCatFailure;
  int32_t problems = 0;
  std::u16string report;
  const std::u16string shownCatalog = CatEscape(context.operands[0]);
  for (int32_t i = 0; i < catalog.MemberCount(); ++i) {
    const CatalogFileHeader* m = catalog.Member(i);
    // An empty string means the check passed. Problems are counted per check, not per member: one
    // that is both damaged and unfindable adds two lines and raises problems by 2.
    const std::u16string checks[] = {
        CatDamage(catalog, i),
        CatUnsafeName(m->pszName).empty() ? u"" : u"no extraction accepts its name: " + CatUnsafeName(m->pszName),
        CatUnfindable(m->pszName, &catalog).empty() ? u""
                                                    : u"the game never finds it: " + CatUnfindable(m->pszName, &catalog),
    };
    for (const std::u16string& why : checks) {
      if (why.empty()) continue;
      ++problems;
      report += FormatToString(u"%s: member %d (%s): %s\n", shownCatalog.c_str(), i,
                               CatEscape(context.External(m->pszName)).c_str(), why.c_str());
    }
  }
  if (problems == 0) {
    report = FormatToString(u"%s: %d members, all inside the file and found by the game\n", shownCatalog.c_str(),
                            catalog.MemberCount());
  }
  context.Print(report);
  return problems == 0 ? kCatSuccess : kCatFailure;
}
