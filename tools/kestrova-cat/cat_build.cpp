// kestrova-cat build: sources (files and folders) into a catalog. Every
// source that is not stored is named with the reason.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "cat_context.h"
#include "files/catalog.h"
#include "files/catalog_builder.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/safe_files.h"
#include "util/format.h"
#include "util/path.h"

namespace {

// The longest stored name the catalog loader accepts (258 bytes with the
// terminator).
constexpr std::size_t kLongestName = 128;

// One file to store. CatBuild fills the list first and judges it later, so a source that listing
// already found unusable stays in the list with its reason and is reported along with the others.
struct Source {
  std::u16string path;   // the catalog's form, as the file system is asked
  std::u16string shown;  // as typed (the platform's form)
  // How many of the nearest folders stay in the stored name: 0 keeps the file name alone.
  int32_t levels = 0;
  std::u16string problem;  // why it cannot be stored, found while listing
};

// Only a to z are folded; accented and other letters pass unchanged. Stored names, progress keys
// and canonical paths all go through here, so both sides of each comparison are folded alike.
std::u16string FoldCase(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return out;
}

// Whether name holds a byte of the system's spelling that is not UTF-8
// (U+DC80-U+DCFF, platform/text.h).
bool HasEscapedByte(const std::u16string& name) {
  for (const char16_t c : name) {
    if (c >= 0xDC80 && c <= 0xDCFF) return true;
  }
  return false;
}

// Expects the catalog's form with backslashes. A colon in second place or two leading backslashes
// settle it on any platform; a single leading backslash counts only where the platform says so.
bool IsAbsolute(const std::u16string& path) {
  if (path.size() >= 2 && path[1] == u':') return true;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return true;
  return !path.empty() && path[0] == u'\\' && FsLeadingBackslashIsAbsolute() != 0;
}

// path from the current folder, "." and ".." resolved, upper case: two
// spellings of one path give the same text.
std::u16string Canonical(const std::u16string& path) {
  std::u16string full = path;
  if (!IsAbsolute(path)) {
    char16_t current[260];
    // If the current folder cannot be read, the path is still normalised, but it stays relative.
    if (FsGetCurrentDir(current, 260) > 0) full = std::u16string(current) + u"\\" + path;
  }
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  const bool rooted = !full.empty() && full[0] == u'\\';
  for (;;) {
    const std::size_t end = full.find(u'\\', start);
    const std::u16string part = full.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    // With nothing left to remove, ".." is ignored. Empty parts are dropped too, so doubled and
    // trailing backslashes vanish: "C:\Game\.\Data\..\out.cat" leaves the parts C:, Game and
    // out.cat, which give "C:\GAME\OUT.CAT".
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  std::u16string out = rooted ? u"\\" : u"";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? u"" : u"\\") + parts[i];
  return FoldCase(out);
}

class SourceList {
 public:
  // outputCanonical must come from Canonical, because AddFolder compares it with Canonical(child)
  // as plain text.
  SourceList(CatContext& context, const std::u16string& outputCanonical)
      : m_context(context), m_output(outputCanonical) {}

  std::vector<Source> sources;

  // Adds every file under folder (sorted by name, so builds repeat exactly),
  // keeping depth + extra folder levels. Links are not followed; the
  // catalog being built is left out.
  void AddFolder(const std::u16string& folder, const std::u16string& shown, int32_t depth, int32_t extra) {
    platformFindFiles find;
    std::vector<std::u16string> names;
    const std::u16string pattern = folder + u"\\*";
    for (int32_t more = find.First(pattern.c_str()); more != 0; more = find.Next()) {
      const std::u16string name = find.Entry().name;
      if (name != u"." && name != u"..") names.push_back(name);
    }
    // The system lists a folder in an order of its own; sorting fixes the order in which sources
    // reach the builder.
    std::sort(names.begin(), names.end());
    std::vector<std::u16string> folders;
    const std::u16string separator(1, m_context.console.Separator());
    for (const auto& name : names) {
      const std::u16string child = folder + u"\\" + name;
      const std::u16string childShown = shown + separator + name;
      // This comes before FsEntryKind because child would otherwise be read as a path with one
      // more folder in it, and another entry would be examined.
      if (name.find(u'\\') != std::u16string::npos) {
        sources.push_back({child, childShown, depth + extra, u"a name the game cannot hold (a backslash in it)"});
        continue;
      }
      // A link is neither a plain directory nor a file here and falls to the default case, so the
      // recursion never enters a linked folder and cannot run in circles through one.
      switch (FsEntryKind(child.c_str())) {
        case kEntryDirectory:
          folders.push_back(name);
          break;
        case kEntryFile:
          // A name the system spells in bytes that are not UTF-8 keeps them
          // as lone surrogates (platform/text.h): a catalog could store it,
          // but no name the game asks for would ever match it.
          if (HasEscapedByte(name)) {
            sources.push_back({child, childShown, depth + extra, u"a name the game cannot hold (not valid UTF-8)"});
          } else if (Canonical(child) != m_output) {
            // The output file reaches neither branch and is dropped without a message; it does not
            // count as a problem.
            sources.push_back({child, childShown, depth + extra, u""});
          }
          break;
        case kEntryNone:
          sources.push_back({child, childShown, depth + extra, u"cannot be examined: " + CatSystemReason()});
          break;
        default:
          sources.push_back(
              {child, childShown, depth + extra, u"a symbolic link or special file (links are not followed)"});
          break;
      }
    }
    // Subfolders come after the files of their parent. Each step down adds one to depth, which
    // keeps paths relative to the folder named: for "data,1", the file data\a\b.txt has depth 1
    // and extra 1, so 2 levels keep "DATA\A\B.TXT"; plain "data" gives "A\B.TXT".
    for (const auto& name : folders) AddFolder(folder + u"\\" + name, shown + separator + name, depth + 1, extra);
  }

 private:
  CatContext& m_context;
  std::u16string m_output;
};

// Passed to the builder as an untyped pointer and cast back in ShowProgress, so it must outlive
// SaveCatalog.
struct ProgressNames {
  CatContext* context;
  std::unordered_map<std::u16string, std::u16string> shown;  // folded sourceSpec -> as typed
};

void ShowProgress(void* c, int32_t phase, int32_t done, int32_t total, const char16_t* sourceSpec) {
  const ProgressNames& names = *static_cast<const ProgressNames*>(c);
  // Shows one step in 64 and the last one, to keep terminal output small. done counts from 0: of
  // 130 sources, steps 0, 64, 128 and 129 appear as 1/130, 65/130, 129/130 and 130/130.
  if (done % 64 != 0 && done + 1 != total) return;
  // The key must be folded just as CatBuild folded it when filling the map. A spec that is not
  // found is still shown, in the platform's form.
  const auto found = names.shown.find(FoldCase(sourceSpec));
  const std::u16string shown = found != names.shown.end() ? found->second : names.context->External(sourceSpec);
  names.context->Progress(FormatToString(u"%s %d/%d", phase == 0 ? u"reading" : u"writing", done + 1, total), shown);
}

// Used both to detect collisions and to look for vanished sources after the build, so the two
// checks agree on the name. The path data\a\b.txt with 1 level gives "A\B.TXT".
std::u16string StoredName(const Source& s) {
  char16_t stored[260];
  GetTailPath(s.path.c_str(), stored, 260, s.levels);
  return FoldCase(stored);
}

// Why source s cannot be stored; stored is its stored name. "" when it can.
std::u16string CheckSource(const Source& s, const std::u16string& stored) {
  // A reason found while listing wins, and the file is then not opened at all.
  if (!s.problem.empty()) return s.problem;
  // The comma separates the path from the level count in the spec handed to the builder.
  if (s.path.find(u',') != std::u16string::npos) return u"a name the game cannot hold (a comma in its path)";
  if (stored.empty()) return u"a name the game cannot hold (an empty name)";
  // Counts UTF-16 units: a name of 128 passes, one of 129 is refused.
  if (stored.size() > kLongestName) {
    return FormatToString(u"a name the game cannot hold (its stored name has more than %d characters)",
                          static_cast<int32_t>(kLongestName));
  }
  // Opened only to learn whether it can be read, then closed again. The file can still change
  // before the builder reads it, which is why CatBuild looks for vanished sources at the end.
  const int32_t fd = FileOpen(s.path.c_str(), kOpenRead);
  if (fd < 0) return u"cannot be read: " + CatSystemReason();
  FileClose(fd);
  return u"";
}

}  // namespace

int32_t CatBuild(CatContext& context) {
  const bool toOutput = context.operands[0] == u"-";
  // Declared ahead of the builder and the loaded catalog, so it is destroyed after them and the
  // temporary file goes last, on early returns as well.
  CatTempFile temp;
  std::u16string output = context.Internal(context.operands[0]);
  if (toOutput) {
    const int32_t fd = temp.Create();
    if (fd < 0) {
      context.Message(u"cannot make a temporary file for the catalog: " + CatSystemReason());
      return kCatFailure;
    }
    // Only the path is needed from here on: SaveCatalog and Load both take the file by name.
    FileClose(fd);
    output = temp.Path();
  }
  const std::u16string base = context.hasDirectory ? context.Internal(context.directory) : u"";
  if (context.hasDirectory && FsIsDirectory(base.c_str()) == 0) {
    context.Message(context.directory + u": not a folder");
    return kCatFailure;
  }

  SourceList list(context, Canonical(output));
  for (std::size_t i = 1; i < context.operands.size(); ++i) {
    const std::u16string& operand = context.operands[i];
    const std::size_t comma = operand.find(u',');
    const std::u16string typed = operand.substr(0, comma);
    int32_t levels = 0;
    if (comma != std::u16string::npos) {
      const std::u16string number = operand.substr(comma + 1);
      // At most three digits are let through, so the value stays within 0 to 999 and std::stoi can
      // neither throw nor overflow. "a.txt," with nothing after the comma is a usage error.
      if (number.empty() || number.size() > 3 || number.find_first_not_of(u"0123456789") != std::u16string::npos) {
        context.Message(operand + u": the level count after the comma must be a number");
        return kCatUsage;
      }
      levels = std::stoi(std::string(number.begin(), number.end()));
    }
    std::u16string path = context.Internal(typed);
    // Only relative sources move under -C. The output path never gets this prefix.
    if (!base.empty() && !IsAbsolute(path)) path = base + u"\\" + path;
    while (path.size() > 1 && path.back() == u'\\') path.pop_back();
    std::u16string shown = typed;
    while (shown.size() > 1 && shown.back() == context.console.Separator()) shown.pop_back();
    if (FsIsDirectory(path.c_str()) != 0) {
      list.AddFolder(path, shown, 0, levels);
    } else if (FsIsFile(path.c_str()) != 0) {
      list.sources.push_back({path, shown, levels, u""});
    } else {
      context.Message(operand + u": no such file or folder");
      return kCatFailure;
    }
  }

  // Each source stored, or named with the reason.
  std::vector<const Source*> kept;
  // Both this map and kept point into list.sources, so nothing may be added to that vector from
  // here on.
  std::unordered_map<std::u16string, const Source*> byStoredName;
  int32_t problems = 0;
  for (const Source& s : list.sources) {
    const std::u16string stored = StoredName(s);
    std::u16string problem = CheckSource(s, stored);
    if (problem.empty()) {
      // emplace leaves an existing entry alone, so the first source with a stored name keeps it
      // and later ones are measured against it.
      const auto [at, added] = byStoredName.emplace(stored, &s);
      // The very same path given twice is harmless: it is mentioned, but not counted as a problem.
      // Two different paths with one stored name are a collision.
      if (!added && at->second->path == s.path) {
        context.Message(s.shown + u": named twice, stored once");
        continue;
      }
      if (!added) {
        problem = u"the same stored name (" + context.External(stored) + u") as " + at->second->shown +
                  u"; the game does not tell case apart";
      }
    }
    if (!problem.empty()) {
      ++problems;
      context.Message(s.shown + u": not stored: " + problem);
      continue;
    }
    kept.push_back(&s);
    // No catalog exists yet, so only the name itself can be judged. The source stays in kept
    // whatever the answer.
    const std::u16string unfindable = CatUnfindable(stored, nullptr);
    if (!unfindable.empty()) {
      context.Message(u"warning: " + s.shown + u": stored as " + context.External(stored) +
                      u", but the game never finds it: " + unfindable);
    }
  }
  // Tested after the loop, so one run names all the unusable sources before giving up.
  if (problems > 0 && !context.skipUnreadable) {
    context.Message(FormatToString(u"%d of %d sources cannot be stored; nothing was written "
                                   u"(--skip-unreadable stores the others)",
                                   problems, static_cast<int32_t>(list.sources.size())));
    return kCatFailure;
  }
  if (kept.size() > 32768) {
    context.Message(FormatToString(u"%d sources: a catalog holds at most 32768", static_cast<int32_t>(kept.size())));
    return kCatFailure;
  }

  fmgCatalogBuilderClass builder;
  ProgressNames names{&context, {}};
  for (const Source* s : kept) {
    const std::u16string spec = s->levels == 0 ? s->path : FormatToString(u"%s,%d", s->path.c_str(), s->levels);
    names.shown.emplace(FoldCase(spec), s->shown);
    const int32_t reported = context.reported;
    // A return of 0 alone does not stop the build; it must come with an error reported through
    // ErrorSink, which has then already been shown. A source lost without a report turns up in the
    // vanished check below.
    if (builder.AddSourceFile(spec.c_str()) == 0 && context.reported != reported) return kCatFailure;
  }
  builder.SetProgress(ShowProgress, &names);
  // Lets reports about the output show what the user typed and not the internal or temporary path.
  context.aliases.emplace_back(output, toOutput ? u"(standard output)" : context.operands[0]);
  if (builder.SaveCatalog(output.c_str()) == 0) {
    context.Message(context.operands[0] + u": the catalog was not written: " + CatSystemReason());
    return kCatFailure;
  }
  context.EndProgress();

  // What was written, as list shows it: sources that vanished while the
  // catalog was written are named.
  fmgCatalogClass written;
  if (written.Load(output.c_str()) == 0) {
    context.Message(context.operands[0] + u": the catalog written cannot be read back");
    return kCatFailure;
  }
  std::unordered_set<std::u16string> storedNames;
  int32_t shared = 0;
  for (int32_t i = 0; i < written.MemberCount(); ++i) {
    storedNames.insert(written.Member(i)->pszName);
    if ((written.Member(i)->nFlags & fmgCatalogShared) != 0) ++shared;
    context.Verbose(context.External(written.Member(i)->pszName), toOutput);
  }
  int32_t vanished = 0;
  for (const Source* s : kept) {
    // An exact comparison: it relies on the loaded names having the folded form that StoredName
    // returns.
    if (storedNames.count(StoredName(*s)) != 0) continue;
    ++vanished;
    context.Message(s->shown + u": not stored: it could not be read when the catalog was written");
  }
  const std::u16string summary =
      FormatToString(u"%s: %d members (%d shared), %d bytes of data\n", CatEscape(context.operands[0]).c_str(),
                     written.MemberCount(), shared, builder.DataSize());
  // Standard output carries the catalog's bytes here, so the summary goes to the error stream.
  if (toOutput) {
    written.Close();
    if (!context.CopyToOutput(output)) return kCatFailure;
    context.console.Error(summary.c_str());
  } else {
    context.Print(summary);
  }
  // Vanished sources make the exit status 1 although the catalog has been written and stays;
  // --skip-unreadable accepts the loss.
  return vanished > 0 && !context.skipUnreadable ? kCatFailure : kCatSuccess;
}
