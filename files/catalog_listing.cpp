// fmgCatalogClass: enumeration by directory and extension, and the text
// listing.
#include <ctime>
#include <mutex>

#include "files/catalog.h"
#include "files/catalog_internal.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "util/format.h"
#include "util/path.h"
#include "util/str_buffer.h"
#include "util/wide_string.h"

namespace {

// The local time in the run-time library's fixed form, "Wed Jan  2 02:03:55
// 1980\n" (24 characters and a line feed).
void FormatNow(char16_t* out, int32_t size) {
  static const char16_t* const kDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  // The pointer std::localtime returns is good only until the next call, so the copy into now
  // happens while the lock is held. The lock covers calls made through this function only.
  static std::mutex s_mutex;  // std::localtime shares one result between callers
  // Stays all zero when the time cannot be converted; the text then reads "Sun Jan  0 00:00:00
  // 1900".
  std::tm now{};
  {
    std::lock_guard<std::mutex> hold(s_mutex);
    const std::time_t t = std::time(nullptr);
    if (const std::tm* local = std::localtime(&t)) now = *local;
  }
  const int day = now.tm_wday >= 0 && now.tm_wday < 7 ? now.tm_wday : 0;
  const int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
  // The day is padded to three places, so the 2nd gives "Jan  2" and the 12th "Jan 12". tm_year
  // counts from 1900: 80 prints as 1980.
  FormatString(out, size, u"%s %s%3d %02d:%02d:%02d %d\n", kDays[day], kMonths[month], now.tm_mday, now.tm_hour,
               now.tm_min, now.tm_sec, now.tm_year + 1900);
}

// UTF-16LE text to a file through one buffer, each line feed written as
// CR LF. Remembers the first write failure.
class ListingWriter {
 public:
  explicit ListingWriter(int32_t descriptor) : m_nDescriptor(descriptor) {
    // Low byte first, the same order in which Unit stores every character, whatever the host's
    // byte order.
    m_bytes[m_nUsed++] = 0xFF;  // byte-order mark
    m_bytes[m_nUsed++] = 0xFE;
  }
  void Text(const char16_t* text) {
    for (; *text != u'\0'; ++text) {
      if (*text == u'\n') Unit(u'\r');
      Unit(*text);
    }
  }
  // Must be called after the last Text: there is no destructor that flushes, so up to a full
  // buffer would otherwise be lost. A failure of any earlier write shows up here too.
  bool Finish() {
    Flush();
    return m_bOk;
  }

 private:
  void Unit(char16_t c) {
    // The buffer size is even and bytes are added in pairs, so a character is never split between
    // two writes.
    if (m_nUsed + 2 > static_cast<int32_t>(sizeof(m_bytes))) Flush();
    m_bytes[m_nUsed++] = static_cast<unsigned char>(c & 0xFF);
    m_bytes[m_nUsed++] = static_cast<unsigned char>(c >> 8);
  }
  void Flush() {
    // A short write counts as a failure. After one, nothing more is written, but the buffer is
    // still emptied so that Unit keeps having room.
    if (m_nUsed > 0 && m_bOk && FileWrite(m_nDescriptor, m_bytes, m_nUsed) != m_nUsed) m_bOk = false;
    m_nUsed = 0;
  }

  int32_t m_nDescriptor;
  int32_t m_nUsed = 0;
  bool m_bOk = true;
  unsigned char m_bytes[16384];
};

// The directory part of a record's name: before its last backslash; null
// (no directory) when it has none.
int32_t DirectoryLength(const CatalogFileHeader& record) {
  int32_t length = record.nNameLength;
  while (length > 0 && record.pszName[length - 1] != u'\\') --length;
  // For "ART\A.TGA" the loop stops at length 4, giving 3. A leading backslash gives 0, an empty
  // directory, which stays distinct from -1.
  return length - 1;  // -1 when there is no backslash
}

}  // namespace

int32_t fmgCatalogClass::CountMembers(const char16_t* directory, const char16_t* extension) const {
  int32_t count = 0;
  SelectMembers(nullptr, directory, extension, 0, &count);
  return count;
}

void fmgCatalogClass::ListMembers(strBufferClass* list, const char16_t* directory, const char16_t* extension,
                                  int32_t strip) const {
  if (list != nullptr) SelectMembers(list, directory, extension, strip, nullptr);
}

// Shared walk behind CountMembers and ListMembers: either output may be null, and *count is added
// to, so the caller sets it to zero first.
void fmgCatalogClass::SelectMembers(strBufferClass* list, const char16_t* directory, const char16_t* extension,
                                    int32_t strip, int32_t* count) const {
  if (!IsOpen() || m_pStorage == nullptr) return;
  char16_t dir[260];
  char16_t ext[260];
  // Record names are upper-cased on loading, so upper-casing the request once lets the loop
  // compare exactly.
  const int32_t dirLength = fmgCatalogUpperCopy(directory, dir, 260);
  const int32_t extLength = fmgCatalogUpperCopy(extension, ext, 260);
  // Spares the walk over all records when the extension or the directory is not in the catalog at
  // all.
  if (!HasExtensionRecord(ext, extLength) || !HasDirectoryEntry(dir, dirLength)) return;
  for (int32_t i = 0; i < m_nMembers; ++i) {
    const CatalogFileHeader& record = m_pStorage->headers[i];
    // The lengths are compared first, which keeps the text comparison inside the name and makes
    // "ART" miss "ART2\A.TGA". A name without a backslash has length -1 and so matches no request,
    // not even an empty directory.
    if (DirectoryLength(record) != dirLength ||
        !fmgCatalogSameText(record.pszName, dirLength, dir, dirLength) || HasExtension(record.pszName, ext) == 0) {
      continue;
    }
    if (count != nullptr) ++*count;
    if (list != nullptr) {
      char16_t name[260];
      if (strip != 0) {
        GetBaseName(record.pszName, name, 260);
      } else {
        GetFileName(record.pszName, name, 260);
      }
      list->AppendText(name);  // a name that does not fit is skipped
    }
  }
}

int32_t fmgCatalogClass::WriteListing(const char16_t* output) const {
  if (IsEmpty(output)) return 0;
  // Written beside the output and renamed into its place in one step.
  platformFileReplacement replacement;
  // From here on, each way out must end in FileReplaceCancel or FileReplaceCommit.
  if (!FileReplaceBegin(output, 0, &replacement)) return 0;
  const int32_t descriptor = replacement.fd;
  ListingWriter writer(descriptor);
  char16_t line[600];
  char16_t now[64];
  FormatNow(now, 64);
  // No line feed in this format: the text from FormatNow brings its own.
  FormatString(line, 600, u"Current time and date = %s", now);
  writer.Text(line);
  FormatString(line, 600, u"Cat Filename          = %s\n", m_szPath);
  writer.Text(line);
  // The count as the header states it, while HeaderList Size below counts the records held. A
  // negative header count loads no records, so the two can differ.
  FormatString(line, 600, u"Number of files       = %d\n", m_Header.nFileCount);
  writer.Text(line);
  FormatString(line, 600, u"Number of extensions  = %d\n", m_Header.nExtensionCount);
  writer.Text(line);
  FormatString(line, 600, u"Total size            = %d\n", m_Header.nDataSize);
  writer.Text(line);
  writer.Text(u"------------------------------------------\n");
  FormatString(line, 600, u"HeaderList Size       = %d\n", m_nMembers);
  writer.Text(line);
  for (int32_t i = 0; i < m_nMembers; ++i) {
    const CatalogFileHeader& record = m_pStorage->headers[i];
    FormatString(line, 600, u"%6d: Offset=%10d, Size=%10d, %s\n", i, record.nOffset, record.nSize, record.pszName);
    writer.Text(line);
  }
  // Finish has to come before the commit, since the end of the listing is still in the writer's
  // buffer. If any write failed, the replacement is cancelled instead of taking the output's
  // place.
  if (!writer.Finish()) {
    FileReplaceCancel(&replacement);
    return 0;
  }
  return FileReplaceCommit(&replacement);
}
