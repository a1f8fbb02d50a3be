#include "files/file_operations.h"

#include <new>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/fmg_file_manager.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/filesystem.h"
#include "platform/system_error.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kPathChars = 260;
constexpr int32_t kCopyChunk = 64 * 1024;

// Streams source (an open file of the manager) into the replacement until
// the end of source (limit -1: a disk file, whose size may not fit in 32
// bits), or exactly limit bytes when limit >= 0. 1 when every byte arrived.
int32_t Stream(fmgIFileManagerClass* manager, fmgFileHandle source, int32_t target, int64_t limit) {
  auto* buffer = new (std::nothrow) uint8_t[kCopyChunk];
  if (buffer == nullptr) return 0;
  int32_t ok = 1;
  int64_t remaining = limit;
  while (limit < 0 || remaining > 0) {
    const int32_t want = (limit >= 0 && remaining < kCopyChunk) ? static_cast<int32_t>(remaining) : kCopyChunk;
    const int32_t got = manager->ReadFile(source, buffer, static_cast<uint32_t>(want));
    if (got < 0) ok = 0;
    if (got <= 0) break;
    if (FileWrite(target, buffer, got) != got) {
      ok = 0;
      break;
    }
    remaining -= got;
  }
  delete[] buffer;
  if (limit >= 0 && remaining != 0) ok = 0;
  return ok;
}

// Copies source, open as from, to the file path in one step: the bytes go
// to a temporary file that then replaces path, so that a copy cut short
// (a full disk, a killed process) never leaves a part of a file at path.
// An existing path must be free: refused while any open of it exists.
int32_t CopyInto(fmgIFileManagerClass* manager, fmgFileHandle from, const char16_t* path, int64_t limit) {
  if (FsIsFile(path)) {
    const int32_t probe = FileOpen(path, kOpenReadWrite);
    if (probe < 0) return 0;
    FileClose(probe);
  }
  platformFileReplacement replacement;
  if (!FileReplaceBegin(path, 1, &replacement)) return -1;
  if (!Stream(manager, from, replacement.fd, limit)) {
    FileReplaceCancel(&replacement);
    return 0;
  }
  return FileReplaceCommit(&replacement);
}

// A disk file as OpenFile finds it, copied to destination.
int32_t CopyDiskFile(fmgIFileManagerClass* manager, const char16_t* destination, const char16_t* source) {
  const fmgFileHandle from = manager->OpenFile(source, fmgSearchDisk);
  if (from == fmgNoFile) return 0;
  const int32_t ok = CopyInto(manager, from, destination, -1);
  manager->CloseFile(from);
  return ok == 1 ? 1 : 0;
}

// A catalog member extracted to destination under the root directory. A
// damaged member is refused before anything is written: copied, it would
// give a file of the wrong bytes (none for a negative size, the catalog's
// own table for data that lies in it) that is never restored again.
int32_t ExtractMember(fmgIFileManagerClass* manager, const char16_t* destination, const char16_t* source) {
  const int32_t size = manager->GetFileSize(source, fmgSearchCatalogs);
  const fmgFileHandle from = manager->OpenFile(source, fmgSearchCatalogs);
  if (from == fmgNoFile) return 0;
  char16_t damage[2 * kPathChars] = {};
  if (manager->GetFileDamage(from, damage, 2 * kPathChars) != 0 || size < 0) {
    if (size < 0 && damage[0] == u'\0') FormatString(damage, 2 * kPathChars, u"a negative size (%d)", size);
    dbgPrintError(u"Unable to copy %s to %s, a damaged catalog member: %s!", source, destination, damage);
    manager->CloseFile(from);
    return 0;
  }
  char16_t root[kPathChars];
  char16_t path[kPathChars];
  manager->GetRootDirectory(root, kPathChars);
  MakePath(root, destination, path, kPathChars);
  const int32_t ok = CopyInto(manager, from, path, size);
  manager->CloseFile(from);
  // As the file manager's CreateFile reports a file it cannot create.
  if (ok < 0) dbgPrintError(u"Unable to create file %s!", destination);
  return ok == 1 ? 1 : 0;
}

}  // namespace

int32_t CopyFileAny(const char16_t* destination, const char16_t* source) {
  fmgIFileManagerClass* manager = g_pFileManager;
  if (manager == nullptr || IsEmpty(source) || IsEmpty(destination)) return 0;
  if (manager->FileExists(source, fmgSearchDisk)) return CopyDiskFile(manager, destination, source);
  if (manager->FileExists(source, fmgSearchCatalogs)) return ExtractMember(manager, destination, source);
  return 0;
}

int32_t SetCurrentDir(const char16_t* path) {
  if (IsEmpty(path)) return 0;
  fmgIFileManagerClass* manager = g_pFileManager;
  return manager != nullptr ? manager->ChangeDirectory(path) : FsChangeDir(path);
}

int32_t QueryFileExists(const char16_t* path, int32_t mode) {
  fmgIFileManagerClass* manager = g_pFileManager;
  if (manager == nullptr || IsEmpty(path)) return 0;
  return manager->FileExists(path, mode);
}

int32_t QueryFileMissing(const char16_t* path) {
  fmgIFileManagerClass* manager = g_pFileManager;
  if (manager == nullptr || IsEmpty(path)) return 0;
  const fmgFileHandle file = manager->OpenFile(path, fmgSearchDisk);
  if (file == fmgNoFile) return FileErrorIsMissing(SystemLastError());
  manager->CloseFile(file);
  return 0;
}

int32_t QueryFileSize(const char16_t* path, int32_t mode) {
  fmgIFileManagerClass* manager = g_pFileManager;
  return manager != nullptr ? manager->GetFileSize(path, mode) : 0;
}

uint32_t QueryCheckSum(const char16_t* path, int32_t mode) {
  fmgIFileManagerClass* manager = g_pFileManager;
  return manager != nullptr ? manager->GetCheckSum(path, mode) : 0;
}

int32_t QueryPushDirectory() {
  fmgIFileManagerClass* manager = g_pFileManager;
  return manager != nullptr ? manager->PushDirectory() : 0;
}

void QueryPopDirectory() {
  fmgIFileManagerClass* manager = g_pFileManager;
  if (manager != nullptr) manager->PopDirectory();
}
