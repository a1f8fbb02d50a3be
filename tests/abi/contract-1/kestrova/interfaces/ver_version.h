#pragma once
// verIVersionClass ("VER"): the holder of the build record document
// ("BuildVersion.ini"), lent with a count of borrowers, and of the flag that
// tells whether the build changed since the last run.
//
// No locking: used from the main thread. The order of the operations is part
// of the module contract: new operations are only ever appended.
#include <cstdint>

class iniFileClass;

class verIVersionClass {
 public:
  // Counts one borrower and returns the document, creating it first for the
  // file at path (read at once, write-back set, 0xF000 characters of spare
  // text room) when there is none; when one exists, path is not looked at.
  // Null, counting nothing, when no memory was available for it.
  virtual iniFileClass* OpenVersionFile(const char16_t* path) = 0;
  // Writes the document to its file and gives one borrow back; the last
  // borrower's release also destroys it. A file that cannot be written is
  // kept ("Unable to save %s!", dbgPrintWarning), and so is one that was
  // there but could not be read ("File %s could not be read: it is kept as
  // it is, not saved!"). "Unable to release VersionIniFile,
  // reference count already at 0!" (dbgPrintNote) when nobody borrows it.
  virtual void ReleaseVersionFile() = 0;
  // Stores the flag and returns it.
  virtual int32_t SetBuildChanged(int32_t flag) = 0;
  // The flag: 1 until SetBuildChanged stores another.
  virtual int32_t IsBuildChanged() = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(verIVersionClass) == sizeof(void*));
