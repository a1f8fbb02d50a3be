// kestrova-cat build: sources (files and folders) into a catalog.
#include <algorithm>

#include "cat_context.h"
#include "files/catalog_builder.h"
#include "platform/filesystem.h"
#include "platform/safe_files.h"
#include "util/format.h"

namespace {

struct Source {
  std::u16string path;  // the catalog's form
  int32_t levels;
};

// Adds every file under folder (sorted by name, so builds repeat exactly),
// keeping depth + extra folder levels. Links are not followed.
bool AddFolder(CatContext& context, const std::u16string& folder, int32_t depth, int32_t extra,
               std::vector<Source>& sources) {
  platformFindFiles find;
  std::vector<std::u16string> files;
  std::vector<std::u16string> folders;
  const std::u16string pattern = folder + u"\\*";
  for (int32_t more = find.First(pattern.c_str()); more != 0; more = find.Next()) {
    const std::u16string name = find.Entry().name;
    if (name == u"." || name == u"..") continue;
    const std::u16string child = folder + u"\\" + name;
    switch (FsEntryKind(child.c_str())) {
      case kEntryDirectory:
        folders.push_back(child);
        break;
      case kEntryFile:
        files.push_back(child);
        break;
      default:
        context.Message(context.External(child) + u": not a regular file or folder, left out");
        break;
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const auto& f : files) sources.push_back({f, depth + extra});
  for (const auto& f : folders) {
    if (!AddFolder(context, f, depth + 1, extra, sources)) return false;
  }
  return true;
}

void ShowProgress(void* c, int32_t phase, int32_t done, int32_t total, const char16_t* sourceSpec) {
  const CatContext& context = *static_cast<const CatContext*>(c);
  if (done % 64 != 0 && done + 1 != total) return;
  context.Progress(FormatToString(u"%s %d/%d %s", phase == 0 ? u"reading" : u"writing", done + 1, total,
                                  context.External(sourceSpec).c_str()));
}

}  // namespace

int32_t CatBuild(CatContext& context) {
  const std::u16string output = context.Internal(context.operands[0]);
  std::vector<Source> sources;
  bool ok = true;
  for (std::size_t i = 1; i < context.operands.size(); ++i) {
    const std::u16string spec = context.Internal(context.operands[i]);
    const std::size_t comma = spec.find(u',');
    const std::u16string path = spec.substr(0, comma);
    int32_t levels = 0;
    if (comma != std::u16string::npos) {
      const std::u16string number = spec.substr(comma + 1);
      if (number.empty() || number.size() > 3 || number.find_first_not_of(u"0123456789") != std::u16string::npos) {
        context.Message(context.operands[i] + u": the level count after the comma must be a number");
        return kCatUsage;
      }
      levels = std::stoi(std::string(number.begin(), number.end()));
    }
    if (FsIsDirectory(path.c_str()) != 0) {
      ok = AddFolder(context, path, 0, levels, sources) && ok;
    } else if (FsIsFile(path.c_str()) != 0) {
      sources.push_back({path, levels});
    } else {
      context.Message(context.operands[i] + u": no such file or folder");
      ok = false;
    }
  }
  if (!ok) return kCatFailure;

  if (sources.size() > 32768) {
    context.Message(FormatToString(u"%d sources: a catalog holds at most 32768", static_cast<int32_t>(sources.size())));
    return kCatFailure;
  }
  fmgCatalogBuilderClass builder;
  for (const Source& s : sources) {
    if (s.path.find(u',') != std::u16string::npos) {
      context.Message(context.External(s.path) + u": a path with a comma cannot be stored in a catalog");
      return kCatFailure;
    }
    const std::u16string spec = s.levels == 0 ? s.path : FormatToString(u"%s,%d", s.path.c_str(), s.levels);
    const int32_t reported = context.reported;
    builder.AddSourceFile(spec.c_str());
    if (context.reported != reported) return kCatFailure;  // refused, and said why
  }
  builder.SetProgress(ShowProgress, &context);
  if (builder.SaveCatalog(output.c_str()) == 0) {
    context.Message(context.operands[0] + u": the catalog was not written");
    return kCatFailure;
  }
  context.EndProgress();
  if (builder.MemberCount() != static_cast<int32_t>(sources.size())) {
    // Sources named twice are stored once; sources that vanished are dropped.
    context.Message(FormatToString(u"%d of %d sources were not stored (named twice, or unreadable)",
                                   static_cast<int32_t>(sources.size()) - builder.MemberCount(),
                                   static_cast<int32_t>(sources.size())));
  }
  context.Print(FormatToString(u"%s: %d members (%d shared), %d bytes of data\n", context.operands[0].c_str(),
                               builder.MemberCount(), builder.SharedCount(), builder.DataSize()));
  return kCatSuccess;
}
