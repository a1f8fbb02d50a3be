// kestrova-cat: the checks of member names and data, and the escaping of
// names for the terminal and for JSON.
#include "cat_context.h"
#include "files/catalog.h"
#include "platform/safe_files.h"
#include "platform/system_error.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

// Returns the first reason found. The start of the name is tested first, so a rooted path is
// called that and not an empty folder name. Each part is then checked in turn: "A\..\B" passes A
// and stops at "..", and "A\" ends in an empty part.
std::u16string CatUnsafeName(const std::u16string& name) {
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
    if (part.find(u'/') != std::u16string::npos) return u"a \"/\" inside a name";
    if (end == std::u16string::npos) return u"";
    start = end + 1;
  }
}

// The general rules run first, so the parts handed to FsIsValidName are never empty, "." or "..".
std::u16string CatRefusal(const std::u16string& name) {
  const std::u16string unsafe = CatUnsafeName(name);
  if (!unsafe.empty()) return unsafe;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find(u'\\', start);
    const std::u16string part = name.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (FsIsValidName(part.c_str()) == 0) return u"a name this platform cannot hold (\"" + part + u"\")";
    if (end == std::u16string::npos) return u"";
    start = end + 1;
  }
}

std::u16string CatDamage(const fmgCatalogClass& catalog, int32_t index) {
  // The catalog's own rule: the game refuses to copy such a member too.
  char16_t reason[260];
  // The buffer is read only when damage was reported.
  return catalog.MemberDamage(index, reason, 260) != 0 ? std::u16string(reason) : std::u16string();
}

std::u16string CatUnfindable(const std::u16string& name, const fmgCatalogClass* catalog) {
  const std::size_t slash = name.find_last_of(u'\\');
  const std::u16string file = slash == std::u16string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = file.find_last_of(u'.');
  // Only the part after the last backslash counts, so the dot in "A.B\FILE" is no extension, and
  // neither is the final one in "FILE.".
  if (dot == std::u16string::npos || dot + 1 == file.size()) return u"it has no extension";
  // The game reads an extension only from a dot among the last five
  // characters.
  char16_t extension[260];
  GetExtension(name.c_str(), extension, 260);
  // A dot with text after it is certain by now, so an empty result can only mean that the dot lies
  // too far from the end.
  if (extension[0] == u'\0') return u"its extension is longer than four characters";
  if (catalog == nullptr) return u"";
  for (int32_t i = 0; i < catalog->ExtensionCount(); ++i) {
    if (EqualStrings(catalog->Extension(i), extension, 0) != 0) return u"";
  }
  return u"its extension is not in the catalog's extension list";
}

std::u16string CatEscape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += FormatToString(u"\\x%02X", static_cast<uint32_t>(c));
    } else if (c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      out += FormatToString(u"\\u%04X", static_cast<uint32_t>(c));
    } else {
      out += c;
    }
  }
  return out;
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

// Reads the error at the moment of the call, so it belongs directly after the failing operation,
// before another system call can replace the value.
std::u16string CatSystemReason() { return SystemErrorText(SystemLastError()); }
