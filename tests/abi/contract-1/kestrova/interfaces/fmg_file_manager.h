#pragma once
// fmgIFileManagerClass ("FMG"): the one object through which the shell and
// every module read and write game files.
//
// A name is looked up in up to three places, in this order:
//   1. the cache directory (only while cache writes are enabled), by the
//      name's file name alone (any directory in the request is ignored);
//   2. the disk, as MakePath(root directory, name);
//   3. the loaded catalogs, first loaded first, by the tail of the name
//      (a member stored as A\B\F.INI answers X\A\B\F.INI; a member stored
//      without a directory answers its base name from any directory).
// Search modes (fmgSearchMode) narrow this: disk only skips 3, catalogs only
// skips 1 and 2. Any other value behaves as fmgSearchAny. While the
// catalogs-only switch is on, 1 and 2 are skipped whatever the mode.
//
// Handles: a disk file's handle is its descriptor (small, >= 0); a catalog
// member's handle is a process-wide sequence number (1, 2, ...) times 65536.
// fmgNoFile (-1) means no file. Operations on a handle that is not open do
// nothing and give 0.
//
// Text is UTF-16, paths use backslashes, path buffers hold 260 characters
// including the terminator; every copy into a caller's buffer is cut to its
// capacity and terminated. Sizes and positions are signed 32-bit. Boolean
// results are 1 (true) or 0 (false).
//
// Threads: every operation runs under the object's re-entrant lock except
// ChangeDirectory and SetCatalogsOnly. The process's current directory is
// global: DirectoryExists and ClearCache change it for their duration.
//
// Failures are reported through dbgPrintError with the texts quoted below;
// no report stops an operation beyond the failure it names.
//
// The order of the operations is part of the module contract: new operations
// are only ever appended.
#include <cstdint>

class strBufferClass;

// An open file of the file manager, fmgNoFile for none.
using fmgFileHandle = int32_t;
inline constexpr fmgFileHandle fmgNoFile = -1;

// Where OpenFile, FileExists, GetFileSize and GetCheckSum look.
enum fmgSearchMode : int32_t {
  fmgSearchAny = 0,       // cache (when on), disk, then the catalogs
  fmgSearchDisk = 1,      // cache (when on) and disk only
  fmgSearchCatalogs = 2,  // the catalogs only
};

// SeekFile origins.
enum fmgSeekOrigin : int32_t {
  fmgSeekStart = 0,
  fmgSeekCurrent = 1,
  fmgSeekEnd = 2,
};

class fmgIFileManagerClass {
 public:
  // 1 when path can be made the current directory. Saves and restores the
  // current directory around the test (PushDirectory, ChangeDirectory,
  // PopDirectory); when it cannot be saved, the current directory is never
  // left (a current directory that cannot be read: 1 when path names a
  // directory).
  virtual int32_t DirectoryExists(const char16_t* path) = 0;

  // Closes every loaded catalog whatever its use count and empties the
  // catalog list. A catalog with members still open is no longer searched;
  // its open handles stay valid and it is freed with the last of them.
  virtual void CloseAllCatalogs() = 0;

  // Loads the catalog at path, or counts one more use when a catalog with
  // the same path text (compared without regard to case, no normalisation:
  // ".\A.cat" and "A.cat" are two catalogs) is loaded. 1 on success. 0 with
  // "Unable to allocate memory for catalog file %s!", "Error opening catalog
  // file %s!" (after the loader's own report) or "Unable to append catalog
  // %s to the catalog list!".
  virtual int32_t OpenCatalog(const char16_t* path) = 0;

  // Drops one use of the catalog with this path text; at zero it is closed
  // and leaves the list (see CloseAllCatalogs for open members). An unknown
  // path does nothing.
  virtual void CloseCatalog(const char16_t* path) = 0;

  // Opens name for reading where mode says (disk first, then catalogs). An
  // empty name gives fmgNoFile silently. When the catalogs were searched and
  // did not hold it: "File %s not found!" (the name as passed); a miss in
  // fmgSearchDisk mode gives fmgNoFile without a report. A disk file that
  // is there but cannot be opened (refused access, another process's lock
  // or share mode, a folder at that name) is reported in every mode, with
  // the system's reason, instead of "File %s not found!": "Unable to read
  // file %s (%s)!"; the catalogs are still searched. Also "Unable to
  // allocate memory for file handle!" and "Unable to add file handle list!".
  // With fmgNoFile the calling thread's last system error (SystemLastError
  // of platform/system_error.h) is the reason: one FileErrorIsMissing
  // (platform/file.h) calls missing when nothing of that name was found,
  // the disk's reason when a disk file is there that could not be opened.
  virtual fmgFileHandle OpenFile(const char16_t* name, int32_t mode) = 0;

  // Closes the file (a disk descriptor is closed; a member gives its catalog
  // one open member back). A handle that is not open does nothing.
  virtual void CloseFile(fmgFileHandle file) = 0;

  // Reads up to count bytes at the file's position into buffer: bytes read,
  // 0 at the end (a member never reads past its own end, nor before its
  // start), -1 on error (a null buffer too), 0 for a count of 0 or a handle
  // that is not open. At most 2^31 - 1 bytes are read in one call.
  virtual int32_t ReadFile(fmgFileHandle file, void* buffer, uint32_t count) = 0;

  // Moves the position (origin 0 start, 1 current, 2 end; fmgSeekOrigin).
  // Disk file: the new position from the file's start; -1 on error or when
  // it would not fit in 31 bits (the position then stays). Member:
  // the new position as an absolute offset in the catalog file (member start
  // + position in the member); origin 2 counts from the member's end. Member
  // positions are not bounded here; reads are clamped to the member.
  // 0 for a handle that is not open.
  virtual int32_t SeekFile(fmgFileHandle file, int32_t offset, int32_t origin) = 0;

  // Creates or truncates the disk file MakePath(root directory, name), write
  // only, refusing other openers while it is open. fmgNoFile for an empty
  // name, or with "Unable to create file %s!". Never inside a catalog or the
  // cache directory.
  virtual fmgFileHandle CreateFile(const char16_t* name) = 0;

  // Writes count bytes from buffer to a disk file: bytes written, -1 on
  // error. 0 for a member (read only) or a handle that is not open.
  virtual int32_t WriteFile(fmgFileHandle file, const void* buffer, uint32_t count) = 0;

  // 1 when name can be opened for reading where mode says. No reports.
  virtual int32_t FileExists(const char16_t* name, int32_t mode) = 0;

  // Size in bytes of the file OpenFile would find; 0 when absent, -1 for a
  // disk file of 2 GiB or more (its size does not fit). No reports.
  virtual int32_t GetFileSize(const char16_t* name, int32_t mode) = 0;

  // Sets the directory that disk names are resolved against; an empty path
  // sets ".\". Cut to 259 characters; neither tested nor created.
  virtual void SetRootDirectory(const char16_t* path) = 0;

  // Copies the root directory into buffer (capacity characters in all).
  virtual void GetRootDirectory(char16_t* buffer, int32_t capacity) = 0;

  // Saves the process's current directory on the directory stack (at most
  // 16,384 entries). 0, pushing nothing, with "Error PushDirectory - unable
  // to allocate memory for %s" or "Error PushDirectory - unable to push
  // directory %s" (also when the current directory cannot be read, or is
  // longer than 259 characters: "(the current directory cannot be read)").
  virtual int32_t PushDirectory() = 0;

  // Makes the top entry of the directory stack current again and removes it.
  // An empty stack: nothing changes.
  virtual void PopDirectory() = 0;

  // Changes the process's current directory: 1 on success, 0 on failure or
  // for an empty path. Takes no lock.
  virtual int32_t ChangeDirectory(const char16_t* path) = 0;

  // Sets the cache directory (an empty path sets ".\") and creates it, one
  // level only, when it cannot be entered.
  virtual void SetCacheDirectory(const char16_t* path) = 0;

  // Copies the cache directory into buffer (capacity characters in all).
  virtual void GetCacheDirectory(char16_t* buffer, int32_t capacity) = 0;

  // Nonzero turns the cache on: lookups try the cache directory first and
  // WriteCacheFile works.
  virtual void EnableCacheWrites(int32_t enable) = 0;

  // Writes count bytes of data to the file named by the file name of name in
  // the cache directory (created or truncated). 0, doing nothing, unless the
  // cache is on, count > 0, data is given and name is not empty; 0 with
  // "Unable to create cache file %s!" (the full target path) or when not
  // every byte could be written. 1 on success.
  virtual int32_t WriteCacheFile(const char16_t* name, const void* data, uint32_t count) = 0;

  // Deletes every regular file directly in the cache directory (not its
  // subdirectories). The current directory is unchanged afterwards; nothing
  // is deleted when the cache directory cannot be entered or the current
  // directory cannot be saved.
  virtual void ClearCache() = 0;

  // 1 when name exists (mode fmgSearchAny), its size equals size and its
  // CRC-32 equals checksum.
  virtual int32_t VerifyFile(const char16_t* name, int32_t size, uint32_t checksum) = 0;

  // The standard CRC-32 (reflected polynomial 0xEDB88320, initial value
  // 0xFFFFFFFF, final complement) of the file OpenFile would find with
  // fmgSearchAny; 0xFFFFFFFF when it is absent where mode says; 0 for an
  // empty file; 0 with "fmgGetCheckSum: unable to open %s!" when it cannot
  // be opened, and 0 when it cannot be read in full or no read buffer can be
  // had. The sum covers GetFileSize(name, mode) bytes (a disk file of 2 GiB
  // or more: all of it), read in pieces of bounded size.
  virtual uint32_t GetCheckSum(const char16_t* name, int32_t mode) = 0;

  // Nonzero: lookups never touch the disk. Takes no lock.
  virtual void SetCatalogsOnly(int32_t enable) = 0;

  // Number of members, summed over the loaded catalogs, stored directly in
  // directory (compared whole, without regard to case) with extension
  // (without its dot). Disk files are not counted.
  virtual int32_t CountCatalogFiles(const char16_t* directory, const char16_t* extension) = 0;

  // Appends to list the file names of the members CountCatalogFiles counts,
  // catalogs in load order, members in record order; without their
  // extensions when strip is nonzero. A name that does not fit in the list's
  // remaining room is skipped. list is the caller's; null does nothing.
  virtual void ListCatalogFiles(strBufferClass* list, const char16_t* directory,
                                const char16_t* extension, int32_t strip) = 0;

  // Writes the text listing of the catalog at path to the file output,
  // loading the catalog for the dump (and closing it after) when it is not
  // loaded.
  virtual void DumpCatalog(const char16_t* path, const char16_t* output) = 0;

  // Appended after DumpCatalog. Whether the open file is a damaged catalog
  // member: one whose record places its data outside the catalog file or
  // inside the catalog's own table, or gives it a negative size (the rule
  // kestrova-cat verify applies). 1 for such a member, with the catalog's
  // path, ": " and why copied into reason (capacity characters, cut and
  // terminated; null writes nothing), for instance "Data.cat: lies in the
  // catalog's table (which ends at byte 96)". 0, reason "", for any other
  // member, a disk file or a handle that is not open. No reports.
  virtual int32_t GetFileDamage(fmgFileHandle file, char16_t* reason, int32_t capacity) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(fmgIFileManagerClass) == sizeof(void*));
