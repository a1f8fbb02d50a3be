/*
 * Keeps copies of files flat in one folder and opens them from there, with the file name alone as
 * the key. Opening and writing both give up at once while the switch is off. A write goes through
 * a replacement file that is either committed whole or cancelled.
 */
#include "files/file_manager_cache.h"

#include <limits>

#include "glue/messages.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "util/file_system.h"
#include "util/path.h"
#include "util/str_buffer.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kPathChars = 260;

}  // namespace

fmgCacheFolder::fmgCacheFolder() : m_szDirectory{}, m_bEnabled(false) {}

void fmgCacheFolder::Reset() {
  SetEmpty(m_szDirectory);
  m_bEnabled = false;
}

void fmgCacheFolder::SetDirectory(const char16_t* path) {
  if (IsEmpty(path)) {
    CopyString(m_szDirectory, u".\\", kPathChars);
    return;
  }
  CopyString(m_szDirectory, path, kPathChars);
  // Test and creation use the stored, cut text, so they act on the folder that later paths are
  // built from.
  if (!DirExists(m_szDirectory)) CreateDir(m_szDirectory);
}

void fmgCacheFolder::GetDirectory(char16_t* buffer, int32_t capacity) const {
  CopyString(buffer, m_szDirectory, capacity);
}

void fmgCacheFolder::TargetFor(const char16_t* name, char16_t* out, int32_t size) const {
  char16_t fileName[kPathChars];
  // Names that differ only in their directory share one copy: a\x.dat and b\x.dat both become
  // x.dat in the cache directory.
  GetFileName(name, fileName, kPathChars);
  MakePath(m_szDirectory, fileName, out, size);
}

int32_t fmgCacheFolder::OpenCopy(const char16_t* name) const {
  if (!m_bEnabled) return -1;
  char16_t path[kPathChars];
  TargetFor(name, path, kPathChars);
  return FileOpen(path, kOpenRead);
}

int32_t fmgCacheFolder::Write(const char16_t* name, const void* data, uint32_t count) const {
  if (!m_bEnabled || count == 0 || data == nullptr || IsEmpty(name)) return 0;
  char16_t target[kPathChars];
  TargetFor(name, target, kPathChars);
  // Written beside its place and renamed into it: a cut copy (a full disk,
  // a killed process) would be found before the real file.
  platformFileReplacement replacement;
  if (!FileReplaceBegin(target, 0, &replacement)) {
    dbgPrintError(u"Unable to create cache file %s!", target);
    return 0;
  }
  const int32_t descriptor = replacement.fd;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t remaining = count;
  while (remaining > 0) {
    // FileWrite takes a signed count, so larger data goes in pieces: 3,000,000,000 bytes start
    // with 2,147,483,647 and leave 852,516,353.
    const int32_t piece = remaining > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                              ? std::numeric_limits<int32_t>::max()
                              : static_cast<int32_t>(remaining);
    const int32_t written = FileWrite(descriptor, bytes, piece);
    // A short write just continues with the rest; zero or an error leaves remaining above zero,
    // which cancels the replacement below.
    if (written <= 0) break;
    bytes += written;
    remaining -= static_cast<uint32_t>(written);
  }
  if (remaining != 0) {
    FileReplaceCancel(&replacement);
    return 0;
  }
  return FileReplaceCommit(&replacement);
}

bool fmgCacheFolder::NamesOwnFolder() const {
  return !IsEmpty(m_szDirectory) && !EqualStrings(m_szDirectory, u".", 1) &&
         !EqualStrings(m_szDirectory, u".\\", 1);
}

void fmgCacheFolder::DeleteFilesHere() {
  // The count sizes the buffer at 260 characters a name, so 10 files ask for 2,600. Above
  // 8,259,552 files the product would overflow, and the room stays at 2,147,483,520.
  const int32_t count = CountFiles(u"*.*");
  if (count <= 0) return;
  // Room for every name found (the folder may change meanwhile: names that do
  // not fit are skipped and stay).
  const int32_t room = count > std::numeric_limits<int32_t>::max() / kPathChars
                           ? std::numeric_limits<int32_t>::max() / kPathChars * kPathChars
                           : count * kPathChars;
  strBufferClass names;
  if (!names.Allocate(room)) return;
  ListFiles(names, u"*.*", 0);
  names.Rewind();
  while (names.HasMore()) {
    DeleteFileAt(names.Current());
    names.Next();
  }
}
