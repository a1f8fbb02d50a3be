// Writing a document as UTF-16LE text, replacing its file in one step.
#include <bit>
#include <cstring>
#include <new>

#include "glue/messages.h"
#include "ini/ini_file.h"
#include "ini/ini_text.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/lock.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

// Collects UTF-16LE text and writes it to a descriptor in large pieces, or,
// comparing, reads the same number of bytes from the descriptor and checks
// that they are equal; remembers whether any write failed or any piece
// differed.
class iniTextWriter {
 public:
  iniTextWriter(int32_t fd, bool compare) : m_fd(fd), m_compare(compare) {}

  void Put(const char16_t* text) {
    if (text == nullptr) return;
    while (*text != 0) {
      if (m_used == kSize) Flush();
      m_buffer[m_used++] = *text++;
    }
  }
  void Put(char16_t c) {
    if (m_used == kSize) Flush();
    m_buffer[m_used++] = c;
  }
  void EndLine() {
    Put(u'\r');
    Put(u'\n');
  }
  // Writes what is collected: true when every write so far succeeded.
  bool Flush() {
    if (m_used > 0 && m_ok) {
      if constexpr (std::endian::native == std::endian::big) {
        for (int32_t i = 0; i < m_used; ++i)
          m_buffer[i] = static_cast<char16_t>((m_buffer[i] >> 8) | (m_buffer[i] << 8));
      }
      const int32_t bytes = m_used * static_cast<int32_t>(sizeof(char16_t));
      if (m_compare) {
        m_ok = FileRead(m_fd, m_existing, bytes) == bytes && std::memcmp(m_existing, m_buffer, bytes) == 0;
      } else {
        m_ok = FileWrite(m_fd, m_buffer, bytes) == bytes;
      }
    }
    m_used = 0;
    return m_ok;
  }
  // Comparing: true when the descriptor held exactly the text put, no more.
  bool Matches() {
    char rest[2];
    return Flush() && FileRead(m_fd, rest, sizeof rest) == 0;
  }

 private:
  static constexpr int32_t kSize = 8192;
  int32_t m_fd;
  bool m_compare;
  int32_t m_used = 0;
  bool m_ok = true;
  char16_t m_buffer[kSize];
  char m_existing[kSize * sizeof(char16_t)];
};

void WriteKey(iniTextWriter& out, const iniKeyClass* key) {
  out.Put(key->m_pszName);
  out.Put(u'=');
  char16_t number[iniNumberTextSize];
  if (key->m_nKind == iniKindInteger) {
    FormatString(number, iniNumberTextSize, u"%d", key->m_nInteger);
    out.Put(number);
  } else if (key->m_nKind == iniKindReal) {
    FormatString(number, iniNumberTextSize, u"%f", key->m_fReal);
    out.Put(number);
  } else {
    out.Put(key->m_pszText);
  }
  out.EndLine();
}

// The whole text of the document: the mark, then each section and its keys.
void WriteSections(iniTextWriter& out, const CursorList& sections) {
  out.Put(u'\xFEFF');
  for (CursorListNode* s = sections.m_pHead; s != nullptr; s = s->pNext) {
    const auto* section = static_cast<const iniSectionClass*>(s->pItem);
    out.Put(u'[');
    out.Put(section->m_pszName);
    out.Put(u']');
    out.EndLine();
    for (CursorListNode* k = section->m_Keys.m_pHead; k != nullptr; k = k->pNext)
      WriteKey(out, static_cast<const iniKeyClass*>(k->pItem));
    out.EndLine();
  }
}

// Whether the file name already holds exactly the text the document would
// write (read in pieces, stopping at the first difference).
bool HoldsSameText(const char16_t* name, const CursorList& sections) {
  const int32_t fd = FileOpen(name, kOpenRead);
  if (fd < 0) return false;
  auto* in = new (std::nothrow) iniTextWriter(fd, true);
  bool same = false;
  if (in != nullptr) {
    WriteSections(*in, sections);
    same = in->Matches();
    delete in;
  }
  FileClose(fd);
  return same;
}

// Walking the lists from their heads leaves their cursors off the end.
void ClearCursors(CursorList& sections) {
  for (CursorListNode* s = sections.m_pHead; s != nullptr; s = s->pNext) {
    auto* section = static_cast<iniSectionClass*>(s->pItem);
    section->m_Keys.m_pCursor = nullptr;
    section->m_Keys.m_nIndex = -1;
  }
  sections.m_pCursor = nullptr;
  sections.m_nIndex = -1;
}

// Says that the read-only file name was kept, once for each file in a run
// (a start saves Options.ini more than once).
void WarnKept(const char16_t* name) {
  static platformLock s_lock;
  static char16_t s_lastKept[iniPathSize];
  platformLockGuard hold(s_lock);
  if (EqualStrings(s_lastKept, name, 1)) return;
  CopyString(s_lastKept, name, iniPathSize);
  dbgPrintWarning(u"File %s is read-only; it was kept as it is.", name);
}

}  // namespace

int32_t iniFileClass::Save(const char16_t* name) {
  if (!IsEmpty(name)) {
    char16_t target[iniPathSize];
    MakePathExt(nullptr, name, u"INI", target, iniPathSize);
    if (m_nNotRead == iniNotReadUnreadable && !EqualStrings(target, m_szFileName, 0)) m_nNotRead = 1;
    CopyString(m_szFileName, target, iniPathSize);
  }
  if (IsEmpty(m_szFileName)) return 0;
  // What the document holds is not what that file holds: the file stays.
  if (m_nNotRead == iniNotReadUnreadable) return 0;

  // A file that holds the text already is left as it is: nothing is
  // created, flushed to the disk or renamed.
  if (HoldsSameText(m_szFileName, m_Sections)) {
    ClearCursors(m_Sections);
    return 1;
  }

  // The new text goes to a file beside the old one, which it then replaces
  // (through a link, with the old file's permissions; a new file is the
  // player's own). A file the player made read-only is kept as it is.
  platformFileReplacement replacement;
  if (FileReplaceBegin(m_szFileName, 1, &replacement) == 0) {
    if (replacement.readOnly != 0) WarnKept(m_szFileName);
    return 0;
  }
  const int32_t fd = replacement.fd;

  auto* out = new (std::nothrow) iniTextWriter(fd, false);
  bool written = out != nullptr;
  if (written) {
    WriteSections(*out, m_Sections);
    written = out->Flush();
    delete out;
  }
  ClearCursors(m_Sections);

  if (!written) {
    FileReplaceCancel(&replacement);
    return 0;
  }
  return FileReplaceCommit(&replacement);
}
