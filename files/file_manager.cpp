/*
 * Finds files by name on disk or as members of loaded catalogs and serves both kinds through one
 * integer handle. A lookup tries the cache copy, then the root directory, then the catalogs; the
 * mode and the catalogs-only switch leave out steps. Opening puts a record in the open-file list,
 * and later calls find it by handle and branch on its pCatalog, which is null for a disk file. The
 * lock is re-entrant because operations call one another while holding it, as the checksum
 * functions do with open, read and close.
 */
#include "files/file_manager.h"

#include <limits>
#include <new>

#include "files/catalog.h"
#include "files/crc32.h"
#include "glue/messages.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/system_error.h"
#include "util/file_system.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

// Capacity in characters, terminator included. The header declares m_szRootDirectory with a
// literal 260 and CopyString is told this value for it, so the two must change together.
constexpr int32_t kPathChars = 260;
// Member handles are the sequence shifted left by 16 bits; up to this
// number they stay positive.
constexpr int32_t kLastSequence = 32767;
// The checksum reads a file in pieces of at most this many bytes.
constexpr int32_t kChecksumChunk = 256 * 1024;

// Requests are unsigned but the read and write calls take a signed count. A request of 3000000000
// bytes becomes 2147483647 instead of turning negative, so one call may transfer less than was
// asked.
int32_t ClampCount(uint32_t count) {
  return count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(count);
}

// The process-wide member sequence; every file manager draws from it.
std::atomic<int32_t> s_nMemberSequence{1};
// Set once the sequence has started again at 1: from then on a number may
// still be in use.
std::atomic<bool> s_bSequenceWrapped{false};

}  // namespace

fmgFileManagerClass::fmgFileManagerClass() : m_szRootDirectory{u'.', u'\\', 0}, m_bCatalogsOnly(0) {}

fmgFileManagerClass::~fmgFileManagerClass() { Shutdown(); }

// The member sequence is left alone here: it belongs to the whole process, and another manager may
// still have handles drawn from it.
void fmgFileManagerClass::Initialise() {
  platformLockGuard hold(m_lock);
  Shutdown();
  m_cache.Reset();
  CopyString(m_szRootDirectory, u".\\", kPathChars);
  m_bCatalogsOnly.store(0);
}

void fmgFileManagerClass::Shutdown() {
  platformLockGuard hold(m_lock);
  // Open files go before the catalogs, because closing a member needs its catalog to be there
  // still. TakeFirst removes each record from the list, which is what ends the loop.
  while (fmgFileHandleRecord* record = m_openFiles.TakeFirst()) {
    if (record->pCatalog == nullptr) {
      FileClose(record->nHandle);
      delete record;
    } else {
      // The catalog pointer is copied out first, since the record is given up to CloseMember and
      // must not be read afterwards. Only disk records are deleted here.
      fmgCatalogClass* catalog = record->pCatalog;
      catalog->CloseMember(record);
      m_catalogs.MemberClosed(catalog);
    }
  }
  m_catalogs.DestroyAll();
  m_directories.Clear();
}

int32_t fmgFileManagerClass::OpenFileCount() {
  platformLockGuard hold(m_lock);
  return m_openFiles.Count();
}

int32_t fmgFileManagerClass::CatalogCount() {
  platformLockGuard hold(m_lock);
  return m_catalogs.Count();
}

int32_t fmgFileManagerClass::RetiredCatalogCount() {
  platformLockGuard hold(m_lock);
  return m_catalogs.RetiredCount();
}

// ---------------------------------------------------------------- lookups

bool fmgFileManagerClass::SearchesDisk(int32_t mode) const {
  // SetCatalogsOnly writes this switch without the lock, hence the atomic. While it is on, mode
  // fmgSearchDisk searches nothing at all: the disk is refused here and the catalogs by
  // SearchesCatalogs.
  return mode != fmgSearchCatalogs && m_bCatalogsOnly.load(std::memory_order_relaxed) == 0;
}

int32_t fmgFileManagerClass::OpenDiskFile(const char16_t* name) {
  if (m_cache.IsEnabled()) {
    const int32_t copy = m_cache.OpenCopy(name);
    if (copy >= 0) return copy;
  }
  // A cache copy that does not open is passed over silently. This attempt comes last, so the error
  // that FindAndOpen picks up afterwards concerns the root path and not the cache.
  char16_t path[kPathChars];
  MakePath(m_szRootDirectory, name, path, kPathChars);
  return FileOpen(path, kOpenRead);
}

// The result is a catalog whose current member is the one found. OpenCurrentMember and MemberSize
// work on that member, so they must follow under the same hold of the lock, before another lookup
// moves it.
fmgCatalogClass* fmgFileManagerClass::FindInCatalogs(const char16_t* name) {
  // A catalog compares names in upper case and folds the request itself.
  char16_t extension[kPathChars];
  GetExtension(name, extension, kPathChars);
  return m_catalogs.FindMember(name, extension);
}

// Takes over the descriptor: it ends up in the list or closed. The descriptor itself serves as the
// handle, while member handles are multiples of 65536 starting at 65536, so both kinds can share
// one list as long as descriptors stay below that.
fmgFileHandle fmgFileManagerClass::AddDiskFile(int32_t descriptor) {
  auto* record = new (std::nothrow) fmgFileHandleRecord{nullptr, descriptor, 0, 0, 0};
  if (record == nullptr) {
    dbgPrintError(u"Unable to allocate memory for file handle!");
    FileClose(descriptor);
    return fmgNoFile;
  }
  if (!m_openFiles.Add(record)) {
    dbgPrintError(u"Unable to add file handle list!");
    delete record;
    FileClose(descriptor);
    return fmgNoFile;
  }
  return descriptor;
}

fmgFileHandle fmgFileManagerClass::NextMemberHandle() {
  // With fewer than kLastSequence members open a free number is always found.
  for (int32_t tries = 0; tries < kLastSequence; ++tries) {
    int32_t sequence = s_nMemberSequence.load();
    int32_t next = 0;
    // Managers have separate locks but share this sequence, so the step is a compare-and-swap.
    // When it fails, sequence is reloaded with the current value and next is worked out again.
    do {
      next = sequence >= kLastSequence ? 1 : sequence + 1;
    } while (!s_nMemberSequence.compare_exchange_weak(sequence, next));
    // next is 1 exactly when 32767 has just been taken, so the flag is up before any number is
    // given out a second time.
    if (next == 1) s_bSequenceWrapped.store(true);
    // Sequence 1 gives 65536 and 32767 gives 2147418112; 32768 would set the sign bit. The shift
    // is done unsigned for that reason.
    const fmgFileHandle handle = static_cast<fmgFileHandle>(static_cast<uint32_t>(sequence) << 16);
    // Until the sequence wraps, each number is new and the search of the list is spared.
    // Afterwards a number still open in this manager's list is passed over and the next one tried.
    if (!s_bSequenceWrapped.load() || m_openFiles.Find(handle) == nullptr) return handle;
  }
  return fmgNoFile;
}

// ---------------------------------------------------------------- catalogs

void fmgFileManagerClass::CloseAllCatalogs() {
  platformLockGuard hold(m_lock);
  m_catalogs.CloseAll();
}

int32_t fmgFileManagerClass::OpenCatalog(const char16_t* path) {
  platformLockGuard hold(m_lock);
  return m_catalogs.Open(path);
}

void fmgFileManagerClass::CloseCatalog(const char16_t* path) {
  platformLockGuard hold(m_lock);
  m_catalogs.Close(path);
}

int32_t fmgFileManagerClass::CountCatalogFiles(const char16_t* directory, const char16_t* extension) {
  platformLockGuard hold(m_lock);
  char16_t upperDirectory[kPathChars];
  char16_t upperExtension[kPathChars];
  CopyString(upperDirectory, directory, kPathChars);
  CopyString(upperExtension, extension, kPathChars);
  // Counting and listing are given names already in upper case, unlike FindMember, which gets the
  // request as it came. MakeUpper changes its argument in place, hence the local copies.
  MakeUpper(upperDirectory);
  MakeUpper(upperExtension);
  return m_catalogs.CountMembers(upperDirectory, upperExtension);
}

void fmgFileManagerClass::ListCatalogFiles(strBufferClass* list, const char16_t* directory,
                                           const char16_t* extension, int32_t strip) {
  if (list == nullptr) return;
  platformLockGuard hold(m_lock);
  char16_t upperDirectory[kPathChars];
  char16_t upperExtension[kPathChars];
  CopyString(upperDirectory, directory, kPathChars);
  CopyString(upperExtension, extension, kPathChars);
  MakeUpper(upperDirectory);
  MakeUpper(upperExtension);
  m_catalogs.ListMembers(list, upperDirectory, upperExtension, strip);
}

void fmgFileManagerClass::DumpCatalog(const char16_t* path, const char16_t* output) {
  platformLockGuard hold(m_lock);
  fmgCatalogClass* catalog = m_catalogs.FindByPath(path);
  // Remembers whether this call loaded the catalog. One that was already loaded is left open, and
  // one opened only for the listing is closed again, so the use count ends where it began.
  bool openedHere = false;
  if (catalog == nullptr) {
    if (!m_catalogs.Open(path)) return;
    openedHere = true;
    catalog = m_catalogs.FindByPath(path);
  }
  if (catalog != nullptr) catalog->WriteListing(output);
  if (openedHere) m_catalogs.Close(path);
}

int32_t fmgFileManagerClass::GetFileDamage(fmgFileHandle file, char16_t* reason, int32_t capacity) {
  // Cleared before any lookup, so that a caller who gets 0 finds an empty text and not old
  // contents. A null reason or a capacity of 0 is accepted and just drops the text.
  if (reason != nullptr && capacity > 0) reason[0] = u'\0';
  platformLockGuard hold(m_lock);
  const fmgFileHandleRecord* record = m_openFiles.Find(file);
  // An unknown handle and a disk file both answer 0, because only catalog members have damage
  // records to consult.
  if (record == nullptr || record->pCatalog == nullptr) return 0;
  const fmgCatalogClass* catalog = record->pCatalog;
  char16_t why[kPathChars];
  if (catalog->DataDamage(record->nStart, record->nSize, why, kPathChars) == 0) return 0;
  if (reason != nullptr && capacity > 0) FormatString(reason, capacity, u"%s: %s", catalog->Path(), why);
  return 1;
}

// ---------------------------------------------------------------- files

fmgFileHandle fmgFileManagerClass::OpenFile(const char16_t* name, int32_t mode) {
  // Missing is the starting value because a search that skips the disk sets no error of its own.
  // FindAndOpen then also takes the file as not unreadable and reports it as not found.
  int32_t reason = SystemErrorMissing();
  fmgFileHandle handle = fmgNoFile;
  {
    platformLockGuard hold(m_lock);
    handle = FindAndOpen(name, mode, &reason);
  }
  // Left for the caller after the reports and the lock, which may change it.
  if (handle == fmgNoFile) SystemSetLastError(reason);
  return handle;
}

fmgFileHandle fmgFileManagerClass::FindAndOpen(const char16_t* name, int32_t mode, int32_t* reason) {
  if (IsEmpty(name)) return fmgNoFile;
  if (SearchesDisk(mode)) {
    const int32_t descriptor = OpenDiskFile(name);
    if (descriptor >= 0) {
      const fmgFileHandle handle = AddDiskFile(descriptor);
      // The disk file was found but could not be registered. The search ends here without turning
      // to the catalogs, which could hold different contents under the same name.
      if (handle == fmgNoFile) *reason = SystemErrorNoMemory();
      return handle;
    }
    *reason = SystemLastError();
  }
  // A disk file that is there but cannot be opened is said to be so, also
  // when a catalog's copy is read in its stead.
  const bool unreadable = !FileErrorIsMissing(*reason);
  if (unreadable) dbgPrintError(u"Unable to read file %s (%s)!", name, SystemErrorText(*reason).c_str());
  if (!SearchesCatalogs(mode)) return fmgNoFile;
  if (fmgCatalogClass* catalog = FindInCatalogs(name)) {
    // The handle is drawn between the lookup and OpenCurrentMember; this leaves the catalog's
    // current member untouched, as that call needs.
    const fmgFileHandle handle = NextMemberHandle();
    fmgFileHandleRecord* record = handle != fmgNoFile ? catalog->OpenCurrentMember(handle) : nullptr;
    if (record != nullptr) {
      if (m_openFiles.Add(record)) return record->nHandle;
      dbgPrintError(u"Unable to add file handle list!");
      catalog->CloseMember(record);
    }
    *reason = SystemErrorNoMemory();
  }
  if (!unreadable) dbgPrintError(u"File %s not found!", name);
  return fmgNoFile;
}

void fmgFileManagerClass::CloseFile(fmgFileHandle file) {
  platformLockGuard hold(m_lock);
  // Take removes the record from the list as it finds it, so a handle that is not in the list is
  // ignored and nothing can reach the record while it is being closed.
  fmgFileHandleRecord* record = m_openFiles.Take(file);
  if (record == nullptr) return;
  if (record->pCatalog == nullptr) {
    FileClose(record->nHandle);
    delete record;
    return;
  }
  fmgCatalogClass* catalog = record->pCatalog;
  catalog->CloseMember(record);
  m_catalogs.MemberClosed(catalog);
}

// nPosition and nStart count from the same origin, so a member does not start at position 0. With
// nStart 1000 and a position of 990, the position is first moved to 1000 and the read goes on from
// there.
int32_t fmgFileManagerClass::ReadMember(fmgFileHandleRecord* record, void* buffer, uint32_t count) {
  fmgCatalogClass* catalog = record->pCatalog;
  // A position before the member (a negative seek) reads from its start.
  if (record->nPosition < record->nStart) catalog->SeekMember(record, 0, fmgSeekStart);
  return catalog->ReadMember(record, buffer, ClampCount(count));
}

int32_t fmgFileManagerClass::ReadFile(fmgFileHandle file, void* buffer, uint32_t count) {
  platformLockGuard hold(m_lock);
  fmgFileHandleRecord* record = m_openFiles.Find(file);
  if (record == nullptr) return 0;
  // The order of these tests decides the answer: an unknown handle or a count of 0 gives 0 even
  // with a null buffer, and only a real request without a buffer gives -1.
  if (count == 0) return 0;
  if (buffer == nullptr) return -1;
  if (record->pCatalog != nullptr) return ReadMember(record, buffer, count);
  return FileRead(record->nHandle, buffer, ClampCount(count));
}

int32_t fmgFileManagerClass::SeekFile(fmgFileHandle file, int32_t offset, int32_t origin) {
  platformLockGuard hold(m_lock);
  fmgFileHandleRecord* record = m_openFiles.Find(file);
  if (record == nullptr) return 0;
  if (record->pCatalog != nullptr) {
    // The range test relies on the origin constants being consecutive from fmgSeekStart to
    // fmgSeekEnd. For disk files the origin is passed on to FileSeek unchecked.
    if (origin < fmgSeekStart || origin > fmgSeekEnd) return -1;
    return record->pCatalog->SeekMember(record, offset, origin);
  }
  // The old position is taken beforehand because the new one is known only after the file has
  // moved. A seek from 100 to 3000000000 is undone by going back to 100, and the caller gets -1.
  const int64_t before = FileSeek(record->nHandle, 0, fmgSeekCurrent);
  const int64_t after = FileSeek(record->nHandle, offset, origin);
  if (after < 0) return -1;
  if (after > std::numeric_limits<int32_t>::max()) {
    // Not expressible as a 32-bit position: stay where the file was.
    if (before >= 0) FileSeek(record->nHandle, before, fmgSeekStart);
    return -1;
  }
  return static_cast<int32_t>(after);
}

// New files go under the root directory, not into the cache. With the cache on, a later OpenFile
// of the same name still tries the cache copy first.
fmgFileHandle fmgFileManagerClass::CreateFile(const char16_t* name) {
  if (IsEmpty(name)) return fmgNoFile;
  platformLockGuard hold(m_lock);
  char16_t path[kPathChars];
  MakePath(m_szRootDirectory, name, path, kPathChars);
  const int32_t descriptor = FileOpen(path, kOpenCreate);
  if (descriptor < 0) {
    dbgPrintError(u"Unable to create file %s!", name);
    return fmgNoFile;
  }
  return AddDiskFile(descriptor);
}

int32_t fmgFileManagerClass::WriteFile(fmgFileHandle file, const void* buffer, uint32_t count) {
  platformLockGuard hold(m_lock);
  fmgFileHandleRecord* record = m_openFiles.Find(file);
  // Catalog members are read-only here: writing to one gives 0, the same as an unknown handle.
  if (record == nullptr || record->pCatalog != nullptr) return 0;
  if (count == 0) return 0;
  if (buffer == nullptr) return -1;
  return FileWrite(record->nHandle, buffer, ClampCount(count));
}

int32_t fmgFileManagerClass::FileExists(const char16_t* name, int32_t mode) {
  if (IsEmpty(name)) return 0;
  platformLockGuard hold(m_lock);
  if (SearchesDisk(mode)) {
    // Existence is tested by really opening the file, in the same order as OpenFile. A disk file
    // that is there but cannot be opened therefore does not count, and the catalogs are asked
    // next.
    const int32_t descriptor = OpenDiskFile(name);
    if (descriptor >= 0) {
      FileClose(descriptor);
      return 1;
    }
  }
  if (!SearchesCatalogs(mode)) return 0;
  return FindInCatalogs(name) != nullptr ? 1 : 0;
}

// 0 stands for a missing file as well as an empty one, so callers that must tell them apart ask
// FileExists first. -1 means the disk file is there but longer than 2147483647 bytes.
int32_t fmgFileManagerClass::GetFileSize(const char16_t* name, int32_t mode) {
  if (IsEmpty(name)) return 0;
  platformLockGuard hold(m_lock);
  if (SearchesDisk(mode)) {
    const int32_t descriptor = OpenDiskFile(name);
    if (descriptor >= 0) {
      const int64_t length = FileLength(descriptor);
      FileClose(descriptor);
      if (length < 0) return 0;
      return length > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(length);
    }
  }
  if (!SearchesCatalogs(mode)) return 0;
  fmgCatalogClass* catalog = FindInCatalogs(name);
  return catalog != nullptr ? catalog->MemberSize() : 0;
}

// ---------------------------------------------------------------- directories

void fmgFileManagerClass::SetRootDirectory(const char16_t* path) {
  platformLockGuard hold(m_lock);
  // With the relative root ".\" disk lookups follow the process's current directory, so
  // ChangeDirectory and PopDirectory then also change where names are found.
  CopyString(m_szRootDirectory, IsEmpty(path) ? u".\\" : path, kPathChars);
}

void fmgFileManagerClass::GetRootDirectory(char16_t* buffer, int32_t capacity) {
  platformLockGuard hold(m_lock);
  CopyString(buffer, m_szRootDirectory, capacity);
}

int32_t fmgFileManagerClass::PushDirectory() {
  platformLockGuard hold(m_lock);
  char16_t current[kPathChars];
  // An empty entry would send the matching pop nowhere.
  if (!GetCurrentDir(current, kPathChars)) {
    dbgPrintError(u"Error PushDirectory - unable to push directory %s", u"(the current directory cannot be read)");
    return 0;
  }
  char16_t* copy = DupString(current);
  if (copy == nullptr) {
    dbgPrintError(u"Error PushDirectory - unable to allocate memory for %s", current);
    return 0;
  }
  // On success the stack keeps the string until PopDirectory takes it back and frees it; on
  // failure it is still owned here.
  if (!m_directories.Push(copy)) {
    dbgPrintError(u"Error PushDirectory - unable to push directory %s", current);
    FreeString(&copy);
    return 0;
  }
  return 1;
}

void fmgFileManagerClass::PopDirectory() {
  platformLockGuard hold(m_lock);
  char16_t* top = m_directories.Pop();
  if (top == nullptr) return;
  ChangeDirectory(top);
  FreeString(&top);
}

// Touches no member of the class, so it can do without the lock. The current directory it changes
// is shared by the whole process.
int32_t fmgFileManagerClass::ChangeDirectory(const char16_t* path) {
  if (IsEmpty(path)) return 0;
  return FsChangeDir(path);
}

int32_t fmgFileManagerClass::DirectoryExists(const char16_t* path) {
  platformLockGuard hold(m_lock);
  // Without a saved directory to go back to, ask without the stack: DirExists
  // saves and restores a current directory it can read; one that cannot be
  // read is never left, and the answer is whether path is a directory.
  if (!PushDirectory()) {
    char16_t current[kPathChars];
    return GetCurrentDir(current, kPathChars) ? DirExists(path) : FsIsDirectory(path);
  }
  // The test is to enter the directory, so one that exists but cannot be entered gives 0. The pop
  // follows in either case, since the entry pushed above has to come off the stack even when
  // nothing was entered.
  const int32_t exists = ChangeDirectory(path);
  PopDirectory();
  return exists;
}

// ---------------------------------------------------------------- cache

void fmgFileManagerClass::SetCacheDirectory(const char16_t* path) {
  platformLockGuard hold(m_lock);
  m_cache.SetDirectory(path);
}

void fmgFileManagerClass::GetCacheDirectory(char16_t* buffer, int32_t capacity) {
  platformLockGuard hold(m_lock);
  m_cache.GetDirectory(buffer, capacity);
}

void fmgFileManagerClass::EnableCacheWrites(int32_t enable) {
  platformLockGuard hold(m_lock);
  m_cache.Enable(enable);
}

int32_t fmgFileManagerClass::WriteCacheFile(const char16_t* name, const void* data, uint32_t count) {
  platformLockGuard hold(m_lock);
  return m_cache.Write(name, data, count);
}

void fmgFileManagerClass::ClearCache() {
  platformLockGuard hold(m_lock);
  if (!m_cache.NamesOwnFolder()) return;
  // Without a saved directory the current one could not be restored.
  if (!PushDirectory()) return;
  char16_t directory[kPathChars];
  m_cache.GetDirectory(directory, kPathChars);
  // DeleteFilesHere empties whatever directory is current. Without this condition, a cache
  // directory that cannot be entered would cost the files of the directory the process happens to
  // be in.
  if (ChangeDirectory(directory)) fmgCacheFolder::DeleteFilesHere();
  PopDirectory();
}

// ---------------------------------------------------------------- checksums

uint32_t fmgFileManagerClass::ChecksumOf(const char16_t* name, int32_t size, int32_t mode) {
  // The CRC-32 of no bytes is 0, so an empty file needs no opening.
  if (size == 0) return 0;
  // The file the size was taken from: a disk file and a member of the same
  // name differ.
  const fmgFileHandle file = OpenFile(name, mode);
  if (file == fmgNoFile) {
    dbgPrintError(u"fmgGetCheckSum: unable to open %s!", name);
    return 0;
  }
  // size -1: too large for a 32-bit size; summed to its end.
  const int32_t chunk = (size > 0 && size < kChecksumChunk) ? size : kChecksumChunk;
  auto* buffer = new (std::nothrow) uint8_t[chunk];
  if (buffer == nullptr) {
    CloseFile(file);
    return 0;
  }
  uint32_t crc = 0;
  // For size -1 this is a bound that is not reached in practice, and the loop ends when a read
  // returns 0. A size of 600000 is read as 262144, 262144 and 75712 bytes.
  int64_t remaining = size > 0 ? size : std::numeric_limits<int64_t>::max();
  bool failed = false;
  while (remaining > 0) {
    const int32_t want = remaining < chunk ? static_cast<int32_t>(remaining) : chunk;
    const int32_t got = ReadFile(file, buffer, static_cast<uint32_t>(want));
    if (got < 0) failed = true;
    if (got <= 0) break;
    crc = Crc32Update(crc, buffer, static_cast<size_t>(got));
    // Counts what was really read, so a short read only leads to another round.
    remaining -= got;
  }
  delete[] buffer;
  CloseFile(file);
  // A file that ended (or failed) before its size has no checksum of that size.
  if (failed || (size > 0 && remaining != 0)) return 0;
  return crc;
}

uint32_t fmgFileManagerClass::GetCheckSum(const char16_t* name, int32_t mode) {
  // Held across all three steps, so that no other thread can close a catalog or change the root
  // through this manager between taking the size and reading the bytes.
  platformLockGuard hold(m_lock);
  if (!FileExists(name, mode)) return 0xFFFFFFFFu;
  return ChecksumOf(name, GetFileSize(name, mode), mode);
}

int32_t fmgFileManagerClass::VerifyFile(const char16_t* name, int32_t size, uint32_t checksum) {
  platformLockGuard hold(m_lock);
  if (!FileExists(name, fmgSearchAny)) return 0;
  // The cheap comparison comes first and spares reading a file of the wrong length. A file too
  // large for 32 bits has size -1 here and so fails against any real size.
  if (GetFileSize(name, fmgSearchAny) != size) return 0;
  return ChecksumOf(name, size, fmgSearchAny) == checksum ? 1 : 0;
}

void fmgFileManagerClass::SetCatalogsOnly(int32_t enable) {
  m_bCatalogsOnly.store(enable != 0 ? 1 : 0, std::memory_order_relaxed);
}
