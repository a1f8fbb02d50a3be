#include "files/file_operations.h"

#include <new>

#include "glue/module_variables.h"
#include "interfaces/fmg_file_manager.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "util/file_system.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kPathChars = 260;
constexpr int32_t kCopyChunk = 64 * 1024;

// Where a copy's bytes go: a descriptor of the platform or a file of the
// file manager.
struct CopyTarget {
  fmgIFileManagerClass* manager;  // null: descriptor is the platform's
  int32_t descriptor;

  int32_t Write(const void* data, int32_t n) const {
    return manager != nullptr ? manager->WriteFile(descriptor, data, static_cast<uint32_t>(n))
                              : FileWrite(descriptor, data, n);
  }
  void Close() const {
    if (manager != nullptr) {
      manager->CloseFile(descriptor);
    } else {
      FileClose(descriptor);
    }
  }
};

// Streams source (an open file of the manager) to target until the end of
// source, or until limit bytes when limit >= 0. 1 when every byte arrived.
int32_t Stream(fmgIFileManagerClass* manager, fmgFileHandle source, const CopyTarget& target,
               int64_t limit) {
  auto* buffer = new (std::nothrow) uint8_t[kCopyChunk];
  if (buffer == nullptr) return 0;
  int32_t ok = 1;
  int64_t remaining = limit;
  while (limit < 0 || remaining > 0) {
    const int32_t want = (limit >= 0 && remaining < kCopyChunk) ? static_cast<int32_t>(remaining) : kCopyChunk;
    const int32_t got = manager->ReadFile(source, buffer, static_cast<uint32_t>(want));
    if (got < 0) ok = 0;
    if (got <= 0) break;
    if (target.Write(buffer, got) != got) {
      ok = 0;
      break;
    }
    remaining -= got;
  }
  delete[] buffer;
  if (limit >= 0 && remaining != 0) ok = 0;
  return ok;
}

// A disk file as OpenFile finds it, copied to destination.
int32_t CopyDiskFile(fmgIFileManagerClass* manager, const char16_t* destination, const char16_t* source) {
  const fmgFileHandle from = manager->OpenFile(source, fmgSearchDisk);
  if (from == fmgNoFile) return 0;
  const int32_t to = FileOpen(destination, kOpenCreate);
  if (to < 0) {
    manager->CloseFile(from);
    return 0;
  }
  const CopyTarget target{nullptr, to};
  const int32_t ok = Stream(manager, from, target, -1);
  target.Close();
  manager->CloseFile(from);
  if (!ok) DeleteFileAt(destination);
  return ok;
}

// A catalog member extracted to CreateFile(destination).
int32_t ExtractMember(fmgIFileManagerClass* manager, const char16_t* destination, const char16_t* source) {
  const int32_t size = manager->GetFileSize(source, fmgSearchCatalogs);
  const fmgFileHandle from = manager->OpenFile(source, fmgSearchCatalogs);
  if (from == fmgNoFile) return 0;
  const fmgFileHandle to = manager->CreateFile(destination);
  if (to == fmgNoFile) {
    manager->CloseFile(from);
    return 0;
  }
  const CopyTarget target{manager, to};
  const int32_t ok = Stream(manager, from, target, size);
  target.Close();
  manager->CloseFile(from);
  if (!ok) {
    char16_t root[kPathChars];
    char16_t created[kPathChars];
    manager->GetRootDirectory(root, kPathChars);
    MakePath(root, destination, created, kPathChars);
    DeleteFileAt(created);
  }
  return ok;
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
