// kestrova-cat extract: members written under a folder, refusing every name
// that is not a plain relative path, never following or creating a link,
// never overwriting unless asked.
#include "cat_context.h"
#include "files/catalog.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/safe_files.h"
#include "util/format.h"
#include "util/wide_string.h"

std::u16string CatRefusal(const std::u16string& name) {
  if (name.empty()) return u"an empty name";
  if (name[0] == u'\\') return name.size() > 1 && name[1] == u'\\' ? u"a network (UNC) path" : u"a rooted path";
  if (name.size() >= 2 && name[1] == u':') return u"a drive";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find(u'\\', start);
    const std::u16string part = name.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (part.empty()) return u"an empty folder name";
    if (part == u"..") return u"a \"..\" component";
    if (part == u".") return u"a \".\" component";
    if (FsIsValidName(part.c_str()) == 0) return u"a name this platform cannot hold (\"" + part + u"\")";
    if (end == std::u16string::npos) return u"";
    start = end + 1;
  }
}

namespace {

class Extractor {
 public:
  Extractor(CatContext& context, fmgCatalogClass& catalog, const std::u16string& root)
      : m_context(context), m_catalog(catalog), m_root(root) {}

  // Writes member index: true, or false with a message naming it.
  bool Write(int32_t index) {
    const CatalogFileHeader* member = m_catalog.Member(index);
    const std::u16string name = member->pszName;
    const std::u16string shown = m_context.External(name);
    const std::u16string refusal = CatRefusal(name);
    if (!refusal.empty()) return Fail(shown, u"refused: " + refusal);

    // Each folder on the way must be a real folder (created when missing).
    std::u16string path = m_root;
    std::size_t start = 0;
    for (std::size_t end; (end = name.find(u'\\', start)) != std::u16string::npos; start = end + 1) {
      path += u"\\" + name.substr(start, end - start);
      const int32_t kind = FsEntryKind(path.c_str());
      if (kind == kEntryNone && FsCreateDir(path.c_str()) == 0) return Fail(shown, u"cannot create its folder");
      if (kind == kEntryFile || kind == kEntryOther || FsEntryKind(path.c_str()) != kEntryDirectory) {
        return Fail(shown, u"refused: a file or link stands where its folder should be");
      }
    }
    path += u"\\" + name.substr(start);
    switch (FsEntryKind(path.c_str())) {
      case kEntryNone:
        break;
      case kEntryFile:
        if (!m_context.force) return Fail(shown, u"exists (--force overwrites it)");
        if (FsDeleteFile(path.c_str()) == 0) return Fail(shown, u"exists and cannot be replaced");
        break;
      default:
        return Fail(shown, u"refused: a folder or link stands where it should be written");
    }
    const int32_t fd = FileCreateNew(path.c_str());
    if (fd < 0) return Fail(shown, u"cannot be created");
    const bool whole = Copy(index, fd);
    const bool closed = FileClose(fd) != 0;
    if (!whole || !closed) {
      FsDeleteFile(path.c_str());
      return Fail(shown, whole ? u"cannot be written" : u"damaged: its data does not lie inside the catalog");
    }
    return true;
  }

 private:
  bool Copy(int32_t index, int32_t fd) {
    fmgFileHandleRecord* record = m_catalog.OpenMember(index, 65536);
    if (record == nullptr) return false;
    static char buffer[65536];
    int64_t total = 0;
    bool ok = true;
    for (int32_t got; ok && (got = m_catalog.ReadMember(record, buffer, sizeof(buffer))) > 0;) {
      ok = FileWrite(fd, buffer, got) == got;
      total += got;
    }
    ok = ok && total == record->nSize;
    m_catalog.CloseMember(record);
    return ok;
  }
  bool Fail(const std::u16string& member, const std::u16string& why) {
    m_context.Message(member + u": " + why);
    return false;
  }

  CatContext& m_context;
  fmgCatalogClass& m_catalog;
  std::u16string m_root;
};

// Creates folder and its missing parents (links refused on the way).
bool MakeRoot(const std::u16string& folder) {
  if (FsEntryKind(folder.c_str()) == kEntryDirectory || FsIsDirectory(folder.c_str()) != 0) return true;
  const std::size_t slash = folder.find_last_of(u'\\');
  if (slash != std::u16string::npos && slash > 0 && !MakeRoot(folder.substr(0, slash))) return false;
  return FsCreateDir(folder.c_str()) != 0;
}

}  // namespace

int32_t CatExtract(CatContext& context) {
  fmgCatalogClass catalog;
  const std::u16string path = context.Internal(context.operands[0]);
  if (catalog.Load(path.c_str()) == 0) {
    context.Message(context.operands[0] + u": not a readable catalog");
    return kCatFailure;
  }
  std::u16string root = context.hasDirectory ? context.Internal(context.directory) : u".";
  while (root.size() > 1 && root.back() == u'\\') root.pop_back();
  if (root.empty() || !MakeRoot(root)) {
    context.Message(context.directory + u": cannot create the folder");
    return kCatFailure;
  }
  // The members asked for (by stored name, any case), or all.
  std::vector<int32_t> chosen;
  bool ok = true;
  if (context.operands.size() == 1) {
    for (int32_t i = 0; i < catalog.MemberCount(); ++i) chosen.push_back(i);
  } else {
    for (std::size_t k = 1; k < context.operands.size(); ++k) {
      const std::u16string wanted = context.Internal(context.operands[k]);
      bool found = false;
      for (int32_t i = 0; i < catalog.MemberCount(); ++i) {
        if (EqualStrings(catalog.Member(i)->pszName, wanted.c_str(), 0) != 0) {
          chosen.push_back(i);
          found = true;
        }
      }
      if (!found) {
        context.Message(context.operands[k] + u": no such member in " + context.operands[0]);
        ok = false;
      }
    }
  }
  Extractor extractor(context, catalog, root);
  int32_t done = 0;
  for (int32_t index : chosen) {
    if (done % 64 == 0 || done + 1 == static_cast<int32_t>(chosen.size())) {
      context.Progress(FormatToString(u"extracting %d/%d %s", done + 1, static_cast<int32_t>(chosen.size()),
                                      context.External(catalog.Member(index)->pszName).c_str()));
    }
    ++done;
    ok = extractor.Write(index) && ok;
  }
  context.EndProgress();
  return ok ? kCatSuccess : kCatFailure;
}
