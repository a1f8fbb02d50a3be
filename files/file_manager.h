#pragma once
// fmgFileManagerClass: the process's file manager, published as "FMG".
//
// The contract of every operation is in interfaces/fmg_file_manager.h. This
// class keeps the state behind it:
//   - the open-file list (fmgOpenFileList) of disk files and members;
//   - the loaded catalogs with their use counts (fmgCatalogSet);
//   - the directory stack (fmgDirectoryStack);
//   - the cache folder and its switch (fmgCacheFolder);
//   - the root directory and the catalogs-only switch;
//   - one re-entrant lock, held for the whole of every operation except
//     ChangeDirectory and SetCatalogsOnly.
// Memory comes from the module allocation functions (the memory manager once
// it is attached).
//
// Member handles come from one process-wide sequence (1, 2, 3, ... times
// 65536). After 32767 the sequence starts again at 1, and a number whose
// handle is still open is skipped, so a handle is never negative and never
// names two open files.
#include <atomic>
#include <cstdint>

#include "files/file_manager_cache.h"
#include "files/file_manager_catalogs.h"
#include "files/file_manager_directory_stack.h"
#include "files/file_manager_open_files.h"
#include "interfaces/fmg_file_manager.h"
#include "platform/lock.h"

class intIInterfaceManagerClass;

class fmgFileManagerClass : public fmgIFileManagerClass {
 public:
  fmgFileManagerClass();
  ~fmgFileManagerClass();  // Shutdown()
  fmgFileManagerClass(const fmgFileManagerClass&) = delete;
  fmgFileManagerClass& operator=(const fmgFileManagerClass&) = delete;

  int32_t DirectoryExists(const char16_t* path) override;
  void CloseAllCatalogs() override;
  int32_t OpenCatalog(const char16_t* path) override;
  void CloseCatalog(const char16_t* path) override;
  fmgFileHandle OpenFile(const char16_t* name, int32_t mode) override;
  void CloseFile(fmgFileHandle file) override;
  int32_t ReadFile(fmgFileHandle file, void* buffer, uint32_t count) override;
  int32_t SeekFile(fmgFileHandle file, int32_t offset, int32_t origin) override;
  fmgFileHandle CreateFile(const char16_t* name) override;
  int32_t WriteFile(fmgFileHandle file, const void* buffer, uint32_t count) override;
  int32_t FileExists(const char16_t* name, int32_t mode) override;
  int32_t GetFileSize(const char16_t* name, int32_t mode) override;
  void SetRootDirectory(const char16_t* path) override;
  void GetRootDirectory(char16_t* buffer, int32_t capacity) override;
  int32_t PushDirectory() override;
  void PopDirectory() override;
  int32_t ChangeDirectory(const char16_t* path) override;
  void SetCacheDirectory(const char16_t* path) override;
  void GetCacheDirectory(char16_t* buffer, int32_t capacity) override;
  void EnableCacheWrites(int32_t enable) override;
  int32_t WriteCacheFile(const char16_t* name, const void* data, uint32_t count) override;
  void ClearCache() override;
  int32_t VerifyFile(const char16_t* name, int32_t size, uint32_t checksum) override;
  uint32_t GetCheckSum(const char16_t* name, int32_t mode) override;
  void SetCatalogsOnly(int32_t enable) override;
  int32_t CountCatalogFiles(const char16_t* directory, const char16_t* extension) override;
  void ListCatalogFiles(strBufferClass* list, const char16_t* directory, const char16_t* extension,
                        int32_t strip) override;
  void DumpCatalog(const char16_t* path, const char16_t* output) override;
  int32_t GetFileDamage(fmgFileHandle file, char16_t* reason, int32_t capacity) override;

  // Back to the state after construction: both switches off, cache
  // directory empty, root directory ".\". Files and catalogs must be closed.
  void Initialise();
  // Closes every open file, then closes and destroys every catalog whatever
  // its use count, and discards the directory stack (the current directory
  // stays as it is).
  void Shutdown();

  // For tests: how many files are open and how many catalogs are loaded or
  // still held by open members.
  int32_t OpenFileCount();
  int32_t CatalogCount();
  int32_t RetiredCatalogCount();

 private:
  // The descriptor of name opened for reading on disk (cache copy first when
  // the cache is on), or -1.
  int32_t OpenDiskFile(const char16_t* name);
  // OpenFile under the lock: the handle, or -1 with *reason set to the
  // system's code of why (missing when nothing of that name was found).
  fmgFileHandle FindAndOpen(const char16_t* name, int32_t mode, int32_t* reason);
  // The catalog holding name (its current member set to it), or null.
  fmgCatalogClass* FindInCatalogs(const char16_t* name);
  // Registers an open descriptor: its handle, or -1 (descriptor closed) with
  // a report.
  fmgFileHandle AddDiskFile(int32_t descriptor);
  // A member handle not in use by an open member.
  fmgFileHandle NextMemberHandle();
  // Whether the disk may be searched in mode, and the catalogs.
  bool SearchesDisk(int32_t mode) const;
  static bool SearchesCatalogs(int32_t mode) { return mode != fmgSearchDisk; }
  // The checksum of the first size bytes of name as OpenFile finds it in
  // mode (size from GetFileSize in the same mode).
  uint32_t ChecksumOf(const char16_t* name, int32_t size, int32_t mode);
  int32_t ReadMember(fmgFileHandleRecord* record, void* buffer, uint32_t count);

  platformLock m_lock;
  fmgOpenFileList m_openFiles;
  fmgCatalogSet m_catalogs;
  fmgDirectoryStack m_directories;
  fmgCacheFolder m_cache;
  char16_t m_szRootDirectory[260];
  std::atomic<int32_t> m_bCatalogsOnly;
};
