// kestrova-cat list, dump, cat and verify: commands that read a catalog.
#include "cat_context.h"
#include "files/catalog.h"
#include "util/format.h"
#include "util/path.h"

namespace {

// Loads the catalog named by operand (as typed); its loader reports why not.
bool Open(CatContext& context, const std::u16string& operand, fmgCatalogClass& catalog) {
  const std::u16string path = context.Internal(operand);
  if (catalog.Load(path.c_str()) != 0) return true;
  context.Message(operand + u": not a readable catalog");
  return false;
}

}  // namespace

int32_t CatList(CatContext& context) {
  fmgCatalogClass catalog;
  if (!Open(context, context.operands[0], catalog)) return kCatFailure;
  std::u16string text = context.json ? u"[" : u"";
  for (int32_t i = 0; i < catalog.MemberCount(); ++i) {
    const CatalogFileHeader* m = catalog.Member(i);
    const bool shared = (m->nFlags & fmgCatalogShared) != 0;
    const std::u16string name = context.External(m->pszName);
    if (context.json) {
      text += FormatToString(u"%s\n  {\"index\": %d, \"offset\": %d, \"size\": %d, \"shared\": %s, \"name\": %s}",
                             i == 0 ? u"" : u",", i, m->nOffset, m->nSize, shared ? u"true" : u"false",
                             CatJsonString(name).c_str());
    } else {
      text += FormatToString(u"%6d %10d %10d %-6s %s\n", i, m->nOffset, m->nSize, shared ? u"shared" : u"-",
                             name.c_str());
    }
    if (text.size() > 32768) {
      context.Print(text);
      text.clear();
    }
  }
  if (context.json) text += catalog.MemberCount() > 0 ? u"\n]\n" : u"]\n";
  context.Print(text);
  return kCatSuccess;
}

int32_t CatDump(CatContext& context) {
  fmgCatalogClass catalog;
  if (!Open(context, context.operands[0], catalog)) return kCatFailure;
  const std::u16string output = context.Internal(context.operands[1]);
  if (catalog.WriteListing(output.c_str()) == 0) {
    context.Message(context.operands[1] + u": cannot write the listing there");
    return kCatFailure;
  }
  return kCatSuccess;
}

int32_t CatShow(CatContext& context) {
  fmgCatalogClass catalog;
  if (!Open(context, context.operands[0], catalog)) return kCatFailure;
  const std::u16string name = context.Internal(context.operands[1]);
  char16_t extension[260];
  GetExtension(name.c_str(), extension, 260);
  if (catalog.FindMember(name.c_str(), extension) == 0) {
    context.Message(context.operands[1] + u": not found in " + context.operands[0]);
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
  const int32_t size = record->nSize;
  catalog.CloseMember(record);
  if (total != size) {
    context.Message(FormatToString(u"%s: damaged member: %d of its %d bytes lie inside the catalog",
                                   context.operands[1].c_str(), static_cast<int32_t>(total), size));
    return kCatFailure;
  }
  return kCatSuccess;
}

int32_t CatVerify(CatContext& context) {
  fmgCatalogClass catalog;
  if (!Open(context, context.operands[0], catalog)) return kCatFailure;
  const int64_t length = catalog.FileLength();
  const int64_t table = catalog.TableEnd();
  int32_t problems = 0;
  std::u16string report;
  for (int32_t i = 0; i < catalog.MemberCount(); ++i) {
    const CatalogFileHeader* m = catalog.Member(i);
    const int64_t start = m->nOffset;
    const int64_t end = start + m->nSize;
    std::u16string why;
    if (m->nSize < 0) {
      why = FormatToString(u"a negative size (%d)", m->nSize);
    } else if (start < 0) {
      why = FormatToString(u"starts before the file (offset %d)", m->nOffset);
    } else if (end > length) {
      why = FormatToString(u"ends at byte %d, past the end of the file (%d bytes)", end, length);
    } else if (m->nSize > 0 && start < table) {
      why = FormatToString(u"lies in the catalog's table (which ends at byte %d)", table);
    }
    if (why.empty()) continue;
    ++problems;
    report += FormatToString(u"%s: member %d (%s): %s\n", context.operands[0].c_str(), i,
                             context.External(m->pszName).c_str(), why.c_str());
  }
  if (problems == 0) {
    report = FormatToString(u"%s: %d members, all inside the file\n", context.operands[0].c_str(), catalog.MemberCount());
  }
  context.Print(report);
  return problems == 0 ? kCatSuccess : kCatFailure;
}

std::u16string CatJsonString(const std::u16string& name) {
  std::u16string out = u"\"";
  for (const char16_t c : name) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c < 0x20 || c >= 0x7F) {
      out += FormatToString(u"\\u%04x", static_cast<uint32_t>(c));
    } else {
      out += c;
    }
  }
  return out + u"\"";
}
