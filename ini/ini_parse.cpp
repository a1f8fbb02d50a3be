// Reading INI files into a document: the text format, includes, duplicates.
#include <bit>
#include <cstring>
#include <new>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "ini/ini_name_index.h"
#include "ini/ini_text.h"
#include "interfaces/fmg_file_manager.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "util/wide_string.h"

// The include arguments met while reading, in the order of their directives,
// each with the entry of the file that named it, so that the include path of
// any entry can be walked back to the document's own file. Entries are never
// removed during one Parse; the names point into the text buffer.
class iniIncludeList {
 public:
  struct Entry {
    const char16_t* name;
    int32_t parent;  // index of the including file's entry, -1 for the first
  };

  ~iniIncludeList() { delete[] m_entries; }

  // Appends an entry: its index, or -1 when memory runs out.
  int32_t Add(const char16_t* name, int32_t parent) {
    if (m_count == m_capacity) {
      const int32_t capacity = m_capacity == 0 ? 8 : m_capacity * 2;
      auto* entries = new (std::nothrow) Entry[capacity];
      if (entries == nullptr) return -1;
      if (m_count > 0) std::memcpy(entries, m_entries, sizeof(Entry) * m_count);
      delete[] m_entries;
      m_entries = entries;
      m_capacity = capacity;
    }
    m_entries[m_count] = Entry{name, parent};
    return m_count++;
  }

  int32_t Count() const { return m_count; }
  const Entry& At(int32_t index) const { return m_entries[index]; }

  // 1 when a file on the include path above entry `index` has its name.
  int32_t IsOnPath(int32_t index) const {
    const char16_t* name = m_entries[index].name;
    for (int32_t up = m_entries[index].parent; up >= 0; up = m_entries[up].parent)
      if (SameFile(name, m_entries[up].name)) return 1;
    return 0;
  }

  int32_t m_current = -1;  // the entry being read; parent of the includes it names

 private:
  // Names are compared as texts, without regard to case and ignoring
  // leading ".\" components, the forms under which one file is named.
  static int32_t SameFile(const char16_t* a, const char16_t* b) {
    return EqualStrings(SkipCurrentFolder(a), SkipCurrentFolder(b), 0);
  }
  static const char16_t* SkipCurrentFolder(const char16_t* s) {
    while (s != nullptr && s[0] == u'.' && s[1] == u'\\') s += 2;
    return s;
  }

  Entry* m_entries = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

// What one Parse keeps across the files it reads: the include entries, and
// the name indexes that make the first-wins tests cheap.
struct iniParseState {
  iniIncludeList includes;
  iniNameIndex sections;  // every section of the document
  iniNameIndex keys;      // the keys of the section being read
  // Load's text buffer is not zero-filled from here on (null: it is): see
  // ParseUnfilled.
  char16_t** unfilled = nullptr;
};

namespace {

// Whether the read of a document's own file, which gave count bytes for a
// request of request, missed part of it: 0 when the file was read whole,
// else the system's code of the reason (the read's error; a file larger
// than the room there was; no room at all for lack of memory).
int32_t UnreadPart(fmgIFileManagerClass* files, fmgFileHandle file, int32_t count, int32_t request,
                   bool haveBuffer) {
  if (count < 0) {
    const int32_t code = SystemLastError();
    return code != 0 ? code : -1;  // -1: a reason the system did not give
  }
  if (count < request) return 0;
  char more = 0;
  if (files->ReadFile(file, &more, 1) <= 0) return 0;
  return haveBuffer ? SystemErrorTooLarge() : SystemErrorNoMemory();
}

// Pending entries of the depth-first walk over the includes.
class iniIndexStack {
 public:
  ~iniIndexStack() { delete[] m_items; }
  bool Push(int32_t value) {
    if (m_count == m_capacity) {
      const int32_t capacity = m_capacity == 0 ? 8 : m_capacity * 2;
      auto* items = new (std::nothrow) int32_t[capacity];
      if (items == nullptr) return false;
      if (m_count > 0) std::memcpy(items, m_items, sizeof(int32_t) * m_count);
      delete[] m_items;
      m_items = items;
      m_capacity = capacity;
    }
    m_items[m_count++] = value;
    return true;
  }
  bool Empty() const { return m_count == 0; }
  int32_t Pop() { return m_items[--m_count]; }

 private:
  int32_t* m_items = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

// The argument of an include in the system's form: the folder separator
// the platform's users type ('/' on POSIX, as the command line takes it)
// becomes a backslash, in place. Where the platform's users type backslashes
// nothing changes.
void ToSystemSeparators(char16_t* argument) {
  const char16_t typed = ConsolePathSeparator();
  if (typed == u'\\') return;
  for (char16_t* p = argument; *p != 0; ++p)
    if (*p == typed) *p = u'\\';
}

// When line (trimmed, after its "#") is an include directive, cuts its
// argument in place and returns it (in the system's form); otherwise null.
char16_t* IncludeArgument(char16_t* line) {
  static constexpr char16_t kKeyword[] = u"include";
  char16_t* p = line + 1;
  for (int32_t i = 0; i < 7; ++i)
    if (FoldAsciiCase(p[i]) != kKeyword[i]) return nullptr;
  if (p[7] != u' ') return nullptr;
  char16_t* argument = p + 8;
  char16_t stop = u' ';
  if (*argument == u'"') {
    ++argument;
    stop = u'"';
  }
  for (char16_t* q = argument; *q != 0; ++q) {
    if (*q == stop) {
      *q = 0;
      break;
    }
  }
  ToSystemSeparators(argument);
  return argument;
}

// The encodings a file may be in.
enum class iniEncoding { kAnsi, kUtf8, kUtf16 };

// Which encoding the count bytes read from a file are in, as far as their
// start tells, and where the text starts (*skip bytes of mark). UTF-16LE:
// the mark FF FE, or, without it, a first character whose high byte is zero
// (no 8-bit text has a zero byte there). UTF-8: the mark EF BB BF. Anything
// else is 8-bit text, ANSI unless its bytes are well-formed UTF-8 (see
// DecodeInPlace).
iniEncoding DetectEncoding(const unsigned char* bytes, int32_t count, int32_t* skip) {
  *skip = 0;
  if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return iniEncoding::kUtf16;
  if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    *skip = 3;
    return iniEncoding::kUtf8;
  }
  if (count >= 2 && bytes[0] != 0 && bytes[1] == 0) return iniEncoding::kUtf16;
  return iniEncoding::kAnsi;
}

// Removes the zero characters among the chars characters at text, keeping
// the order of the others, and zero-fills what that vacates: the number of
// characters left.
int32_t DropZeroChars(char16_t* text, int32_t chars) {
  int32_t out = 0;
  // A text without zeros, the usual case, is only looked through: four
  // characters a step (a zero lane sets its top bit in (v - 0x0001...) & ~v).
  constexpr uint64_t kOnes = 0x0001000100010001ull;
  constexpr uint64_t kHigh = 0x8000800080008000ull;
  for (uint64_t word; out + 4 <= chars; out += 4) {
    std::memcpy(&word, text + out, sizeof word);
    if (((word - kOnes) & ~word & kHigh) != 0) break;
  }
  while (out < chars && text[out] != 0) ++out;
  for (int32_t i = out; i < chars; ++i)
    if (text[i] != 0) text[out++] = text[i];
  if (out < chars) std::memset(text + out, 0, static_cast<size_t>(chars - out) * sizeof(char16_t));
  return out;
}

// Turns the count bytes at text (read from a file) into UTF-16 in place:
// the characters of the text, which is followed by zeros up to byte count.
// There is room for count + 1 characters. A zero byte of an 8-bit file, or
// a zero character of a UTF-16 one, is no character of the text: it is
// skipped, so that what an editor shows around it reads as it stands (and
// what is saved reads back the same). 0 when the 8-bit conversion has no
// memory to work in.
int32_t DecodeInPlace(char16_t* text, int32_t count, int32_t& chars) {
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  int32_t skip = 0;
  iniEncoding encoding = DetectEncoding(bytes, count, &skip);
  if (encoding == iniEncoding::kUtf16) {
    chars = (count + 1) / 2;  // an odd last byte pairs with the zero after it
    if constexpr (std::endian::native == std::endian::big) {
      for (int32_t i = 0; i < chars; ++i)
        text[i] = static_cast<char16_t>((text[i] >> 8) | (text[i] << 8));
    }
    if (text[0] == 0xFEFF) text[0] = u' ';
    chars = DropZeroChars(text, chars);
    return 1;
  }
  // 8-bit text is converted from a copy of its bytes other than zeros, as
  // each byte becomes one UTF-16 unit at most.
  const unsigned char* from = bytes + skip;
  const int32_t available = count - skip;
  auto* copy = new (std::nothrow) char[available > 0 ? available : 1];
  if (copy == nullptr) return 0;
  int32_t length = 0;
  bool wide = false;
  for (int32_t i = 0; i < available; ++i) {
    if (from[i] == 0) continue;
    wide = wide || from[i] >= 0x80;
    copy[length++] = static_cast<char>(from[i]);
  }
  if (encoding == iniEncoding::kAnsi && wide && IsValidUtf8(copy, length)) encoding = iniEncoding::kUtf8;
  chars = encoding == iniEncoding::kUtf8 ? Utf8BytesToWide(copy, length, text, count + 1)
                                         : AnsiToWide(copy, length, text, count + 1);
  delete[] copy;
  // Whatever of the raw bytes lies after the converted text becomes zeros.
  const size_t textBytes = static_cast<size_t>(chars) * sizeof(char16_t);
  if (textBytes < static_cast<size_t>(count))
    std::memset(bytes + textBytes, 0, static_cast<size_t>(count) - textBytes);
  return 1;
}

// The lanes of a word of four characters that hold a character below 0x0E
// (zero, LF and CR among them): the top bit of each such lane. A lane below
// it borrows in v - 0x000E..., which sets its top bit where ~v has it; the
// lowest bit set marks the first such lane exactly.
inline uint64_t LowControlLanes(uint64_t word) {
  constexpr uint64_t kLimit = 0x000E000E000E000Eull;
  constexpr uint64_t kHigh = 0x8000800080008000ull;
  return (word - kLimit) & ~word & kHigh;
}

inline bool IsLineEnd(char16_t c) { return c == 0 || c == kLF || c == kCR; }

// The first character below 0x0E in [p, end), or end: eight characters a
// step, then four, where the byte order allows.
char16_t* FindLowControl(char16_t* p, const char16_t* end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t low, high;
      std::memcpy(&low, p, sizeof low);
      std::memcpy(&high, p + 4, sizeof high);
      const uint64_t first = LowControlLanes(low), second = LowControlLanes(high);
      if ((first | second) != 0)
        return first != 0 ? p + std::countr_zero(first) / 16 : p + 4 + std::countr_zero(second) / 16;
    }
    for (; end - p >= 4; p += 4) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (const uint64_t found = LowControlLanes(word)) return p + std::countr_zero(found) / 16;
    }
  }
  while (p < end && *p >= 0x0E) ++p;
  return p;
}

// The first zero, LF or CR in [p, end), or end. The other low control
// characters (a tab, mostly) are passed over.
char16_t* FindLineEnd(char16_t* p, const char16_t* end) {
  for (;;) {
    p = FindLowControl(p, end);
    if (p >= end || IsLineEnd(*p)) return p;
    ++p;
  }
}

// Cuts the line that starts at cursor where it ends: at a CR LF pair, a
// lone LF or a lone CR (old editors end lines so), each of which becomes
// zeros, at a zero, or at end. Returns its length and moves cursor past its
// end. A line cut before is cut again where it was.
int32_t CutLine(char16_t*& cursor, const char16_t* end) {
  char16_t* p = FindLineEnd(cursor, end);
  const int32_t length = static_cast<int32_t>(p - cursor);
  if (p < end && *p == kCR) {
    *p = 0;
    if (p + 1 < end && p[1] == kLF) *++p = 0;
  } else if (p < end && *p == kLF) {
    *p = 0;
  }
  cursor = p + 1;
  return length;
}

// Trims the name and the value of a key line in place, as iniTrim trims
// each: line [line, end) is trimmed already and split at equals (now a
// zero), so the name has white space only before equals and the value only
// after it. The characters vacated become zeros.
void TrimAroundEquals(char16_t* line, char16_t* equals, char16_t* end) {
  char16_t* nameEnd = equals;
  while (nameEnd > line && iniIsSpace(nameEnd[-1])) --nameEnd;
  iniZeroChars(nameEnd, static_cast<size_t>(equals - nameEnd));
  char16_t* const value = equals + 1;
  char16_t* first = value;
  while (first < end && iniIsSpace(*first)) ++first;
  if (first == value) return;
  const size_t keep = static_cast<size_t>(end - first);
  if (keep > 0) std::memmove(value, first, keep * sizeof(char16_t));
  iniZeroChars(value + keep, static_cast<size_t>(end - (value + keep)));
}

// The first-wins test of a new key name in the section being read: 1 when
// the list has a key of that name (the cursor then on it, as Find leaves it).
// hash is iniNameIndex::Hash of name.
int32_t HasKeyWhileParsing(CursorList& keys, const char16_t* name, uint32_t hash, iniNameIndex& index) {
  if (!index.Usable()) return keys.Find(name);
  if (keys.m_nCount < 1 || IsEmpty(name)) return 0;
  int32_t position = -1;
  CursorListNode* node = index.Find(name, hash, &position);
  keys.m_pCursor = node;
  keys.m_nIndex = node != nullptr ? position : -1;
  return node != nullptr ? 1 : 0;
}

}  // namespace

int32_t iniFileClass::Parse(const char16_t* name) { return ParseUnfilled(name, nullptr) > 0 ? 1 : 0; }

int32_t iniFileClass::ParseUnfilled(const char16_t* name, char16_t** unfilled) {
  auto* state = new (std::nothrow) iniParseState;
  if (state == nullptr) return 0;
  if (unfilled != nullptr && *unfilled != nullptr) state->unfilled = unfilled;
  const int32_t result = ParseAll(name, *state);
  delete state;
  return result;
}

int32_t iniFileClass::ParseAll(const char16_t* name, iniParseState& state) {
  iniIncludeList& includes = state.includes;
  int32_t position = 0;
  for (CursorListNode* node = m_Sections.m_pHead; node != nullptr; node = node->pNext)
    state.sections.Insert(node, position++);
  iniIndexStack pending;
  const int32_t first = includes.Add(name, -1);
  if (first < 0) return 0;
  int32_t result = 0;
  pending.Push(first);
  while (!pending.Empty()) {
    const int32_t index = pending.Pop();
    if (includes.IsOnPath(index)) continue;  // an include cycle: read it once
    const int32_t before = includes.Count();
    includes.m_current = index;
    const int32_t read = ParseOne(includes.At(index).name, state, index == first);
    if (index == first) result = read;
    // Depth first, in the order of the directives.
    for (int32_t i = includes.Count() - 1; i >= before; --i) pending.Push(i);
  }
  return result;
}

int32_t iniFileClass::HasSectionWhileParsing(const char16_t* name, iniParseState& state) {
  if (!state.sections.Usable()) return m_Sections.Find(name);
  if (m_Sections.m_nCount < 1 || IsEmpty(name)) return 0;
  int32_t index = -1;
  CursorListNode* node = state.sections.Find(name, &index);
  m_Sections.m_pCursor = node;
  m_Sections.m_nIndex = node != nullptr ? index : -1;
  return node != nullptr ? 1 : 0;
}

int32_t iniFileClass::ParseOne(const char16_t* name, iniParseState& state, bool own) {
  iniIncludeList& includes = state.includes;
  fmgIFileManagerClass* files = g_pFileManager;
  if (files == nullptr) return 0;
  const fmgFileHandle file = files->OpenFile(name, fmgSearchAny);
  // The file manager has said why; only a file that is not there reads as
  // nothing.
  if (file == fmgNoFile) return own && !FileErrorIsMissing(SystemLastError()) ? -1 : 0;

  // One request for at most one byte fewer than the free characters: the
  // text, decoded in place, then needs no more than the room it was read in.
  const int32_t request = m_Text.FreeChars() - 1;
  char16_t* const start = m_Text.WritePosition();
  char16_t** const owed = state.unfilled;
  state.unfilled = nullptr;
  const bool unfilled = owed != nullptr && *owed == start;
  if (owed != nullptr && !unfilled) {
    m_Text.ZeroFrom(*owed);
    *owed = nullptr;
  }
  int32_t count = 0;
  if (request > 0 && start != nullptr)
    count = files->ReadFile(file, start, static_cast<uint32_t>(request));
  if (count > request) count = request;
  int32_t failure = own ? UnreadPart(files, file, count, request, start != nullptr) : 0;
  if (unfilled) {
    // The read of Load into a block that was not zero-filled: what the read
    // left is zero-filled now, before the text is decoded.
    m_Text.ZeroFrom(reinterpret_cast<unsigned char*>(start) + (count > 0 ? count : 0));
    *owed = nullptr;
  }
  int32_t chars = 0;
  if (failure != 0 || count <= 0 || !DecodeInPlace(start, count, chars)) {
    // Text read but not converted, for want of memory: not read either.
    if (own && failure == 0 && count > 0) failure = SystemErrorNoMemory();
    if (count > 0) std::memset(start, 0, static_cast<size_t>(count));
    files->CloseFile(file);
    if (failure == 0) return 0;
    dbgPrintError(u"Unable to read file %s (%s)!", name, SystemErrorText(failure).c_str());
    return -1;
  }
  m_Text.Advance(count + 1);

  // One string per line (CutLine), cut as the lines are read.
  const char16_t* const end = start + chars;
  char16_t* cursor = start;
  m_Text.m_pCurrent = start;
  while (cursor < end) {
    char16_t* line = cursor;
    const int32_t length = CutLine(cursor, end);
    if (length == 0 || iniTrim(line, length) == 0) continue;

    if (line[0] == u'[') {
      char16_t* sectionName = line + 1;
      const int32_t nameLength = StringLength(sectionName);
      if (nameLength > 0 && sectionName[nameLength - 1] == u']') sectionName[nameLength - 1] = 0;
      if (HasSectionWhileParsing(sectionName, state)) {
        dbgPrintWarning(u"Deleting duplicate section %s from %s...", sectionName, name);
        continue;
      }
      auto* section = new (std::nothrow) iniSectionClass;
      if (section != nullptr) section->m_pszName = sectionName;
      ReadKeys(section, cursor, end, name, state);
      if (section == nullptr || m_Sections.Append(section) == 0) {
        dbgPrintError(u"Unable to append section %s to the list, file %s!", sectionName, name);
        if (section != nullptr) section->DeleteKeys();
        delete section;
      } else {
        state.sections.Insert(m_Sections.m_pTail, m_Sections.m_nCount - 1);
      }
    } else if (line[0] == u'#') {
      if (char16_t* argument = IncludeArgument(line)) includes.Add(argument, includes.m_current);
    }
  }
  m_Text.m_pCurrent = m_Text.WritePosition();
  files->CloseFile(file);
  return 1;
}

void iniFileClass::ReadKeys(iniSectionClass* section, char16_t*& cursor, const char16_t* end,
                            const char16_t* fileName, iniParseState& state) {
  state.keys.Reset();
  while (cursor < end) {
    char16_t* line = cursor;
    char16_t* next = cursor;
    const int32_t length = CutLine(next, end);
    if (length == 0) {
      cursor = next;
      continue;
    }
    const int32_t trimmed = iniTrim(line, length);
    if (line[0] == u'[' || line[0] == u'#') return;  // left for the caller
    cursor = next;
    if (trimmed == 0 || line[0] == u';') continue;
    char16_t* equals = line;
    while (*equals != 0 && *equals != u'=') ++equals;
    if (*equals == 0 || section == nullptr) continue;

    *equals = 0;
    char16_t* value = equals + 1;
    TrimAroundEquals(line, equals, line + trimmed);
    const uint32_t hash = iniNameIndex::Hash(line);
    auto* key = new (std::nothrow) iniKeyClass;
    if (key == nullptr || HasKeyWhileParsing(section->m_Keys, line, hash, state.keys) ||
        section->m_Keys.Append(key) == 0) {
      dbgPrintNote(u"Deleting duplicate key %s from %s...", line, fileName);
      delete key;
      continue;
    }
    key->m_pszName = line;
    key->SetFromText(value);
    state.keys.Insert(section->m_Keys.m_pTail, section->m_Keys.m_nCount - 1, hash);
  }
}
