// kestrova-cat extract: members written under a folder, refusing every name
// that is not a plain relative path and every damaged member, never
// following or creating a link, never overwriting unless asked, and never
// losing the old file when a replacement cannot be written.
#include "cat_context.h"
#include "files/catalog.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/safe_files.h"
#include "platform/safe_tree.h"
#include "platform/system_error.h"
#include "util/format.h"
#include "util/wide_string.h"

namespace {

// Writes catalog members as files below one folder. CatExtract opens the catalog, makes the target
// folder, opens it as a platformSafeTree, gathers the chosen indices and passes them one at a time
// to Extractor::Write. Write checks name and data before it asks the tree for a file, lets Copy
// fill that file, then calls Finish, or Abandon when the copy failed. A member that fails is
// reported and turns the exit status to failure, but the loop goes on with the next.
class Extractor {
 public:
  Extractor(CatContext& context, fmgCatalogClass& catalog, platformSafeTree& tree)
      : m_context(context), m_catalog(catalog), m_tree(tree) {}

  // Writes member index: true, or false with a message naming it.
  bool Write(int32_t index) {
    const CatalogFileHeader* member = m_catalog.Member(index);
    const std::u16string name = member->pszName;
    const std::u16string shown = m_context.External(name);
    const std::u16string refusal = CatRefusal(name);
    if (!refusal.empty()) return Fail(shown, u"refused: " + refusal);
    const std::u16string damage = CatDamage(m_catalog, index);
    if (!damage.empty()) return Fail(shown, u"refused: damaged: " + damage);

    int32_t fd = -1;
    // Only kTreeOk leads on to Copy. The other results return without Finish or Abandon, which
    // belong to a successful Create.
    switch (m_tree.Create(name.c_str(), m_context.force ? 1 : 0, &fd)) {
      case kTreeOk:
        break;
      case kTreeBadName:
        return Fail(shown, u"refused: not a plain relative path");
      case kTreeLinkInPath:
        return Fail(shown, u"refused: a file or link stands where its folder should be");
      case kTreeNotAFile:
        return Fail(shown, u"refused: a folder or link stands where it should be written");
      case kTreeExists:
        return Fail(shown, u"exists (--force overwrites it)");
      default:
        return Fail(shown, u"cannot be created: " + CatSystemReason());
    }
    const int32_t copied = Copy(index, fd);
    if (copied != kCopied) {
      // Read before Abandon, whose own system calls may replace the last error.
      const std::u16string reason = CatSystemReason();
      m_tree.Abandon();
      return Fail(shown, copied == kWriteFailed ? u"cannot be written: " + reason
                                                : u"cannot be read whole from the catalog: " + reason);
    }
    // Finish can fail even after a complete copy, so -v names the member only once it has
    // succeeded.
    if (m_tree.Finish() == 0) return Fail(shown, u"cannot be written: " + CatSystemReason());
    m_context.Verbose(shown, false);
    return true;
  }

 private:
  enum CopyResult { kCopied, kReadFailed, kWriteFailed };

  int32_t Copy(int32_t index, int32_t fd) {
    fmgFileHandleRecord* record = m_catalog.OpenMember(index, 65536);
    if (record == nullptr) return kReadFailed;
    // Static keeps 64 KiB off the stack. Calls share it, so two copies must not run at once.
    static char buffer[65536];
    int64_t total = 0;
    int32_t result = kCopied;
    for (int32_t got; (got = m_catalog.ReadMember(record, buffer, sizeof(buffer))) > 0;) {
      // Cleared so that a zero after a short write means the system gave no reason, not that an
      // older error still stands.
      SystemSetLastError(0);
      if (FileWrite(fd, buffer, got) != got) {
        // A short write leaves no reason of its own: the disk is full.
        if (SystemLastError() == 0) SystemSetLastError(SystemErrorDiskFull());
        result = kWriteFailed;
        break;
      }
      total += got;
    }
    // Zero and a negative value from ReadMember end the loop alike, so the byte count decides.
    // With nSize 100000, blocks of 65536 and 34464 pass; stopping after the first gives
    // kReadFailed. nSize is read before CloseMember gets the record.
    if (result == kCopied && total != record->nSize) result = kReadFailed;
    m_catalog.CloseMember(record);
    return result;
  }

  bool Fail(const std::u16string& member, const std::u16string& why) {
    m_context.Message(member + u": " + why);
    return false;
  }

  CatContext& m_context;
  fmgCatalogClass& m_catalog;
  platformSafeTree& m_tree;
};

// Creates folder and its missing parents: "", or the folder that could not
// be made.
std::u16string MakeRoot(const std::u16string& folder) {
  // An existing folder ends the recursion. For a\b\c with only a present, the calls go down to a,
  // then a\b and a\b\c are made on the way back. The test slash > 0 keeps \a from recursing into
  // an empty name.
  if (FsIsDirectory(folder.c_str()) != 0) return u"";
  const std::size_t slash = folder.find_last_of(u'\\');
  if (slash != std::u16string::npos && slash > 0) {
    const std::u16string failed = MakeRoot(folder.substr(0, slash));
    if (!failed.empty()) return failed;
  }
  // The second look accepts a folder that appeared since the first, for instance one made by
  // another process.
  return FsCreateDir(folder.c_str()) != 0 || FsIsDirectory(folder.c_str()) != 0 ? u"" : folder;
}

}  // namespace

int32_t CatExtract(CatContext& context) {
  fmgCatalogClass catalog;
  if (!context.OpenCatalog(context.operands[0], catalog)) return kCatFailure;
  std::u16string root = context.hasDirectory ? context.Internal(context.directory) : u".";
  while (root.size() > 1 && root.back() == u'\\') root.pop_back();
  const std::u16string shownRoot = context.hasDirectory ? context.directory : u".";
  // An empty root needs its own test below, because an empty result from MakeRoot means success.
  const std::u16string failed = root.empty() ? root : MakeRoot(root);
  if (root.empty() || !failed.empty()) {
    const std::u16string reason = CatSystemReason();
    if (FsIsFile(failed.c_str()) != 0) {
      context.Message(shownRoot + u": cannot create the folder: " + context.External(failed) + u" is a file");
    } else {
      context.Message(shownRoot + u": cannot create the folder: " + reason);
    }
    return kCatFailure;
  }
  platformSafeTree tree;
  if (tree.Open(root.c_str()) == 0) {
    context.Message(shownRoot + u": cannot open the folder: " + CatSystemReason());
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
        // No break on a match: stored names that differ only in case are all chosen.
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
  Extractor extractor(context, catalog, tree);
  int32_t done = 0;
  for (int32_t index : chosen) {
    // Shown for the first member, every 64th after it and the last: 130 members give 1, 65, 129
    // and 130.
    if (done % 64 == 0 || done + 1 == static_cast<int32_t>(chosen.size())) {
      context.Progress(FormatToString(u"extracting %d/%d", done + 1, static_cast<int32_t>(chosen.size())),
                       context.External(catalog.Member(index)->pszName));
    }
    ++done;
    // Write stands left of &&, so an earlier failure does not skip it.
    ok = extractor.Write(index) && ok;
  }
  context.EndProgress();
  return ok ? kCatSuccess : kCatFailure;
}
