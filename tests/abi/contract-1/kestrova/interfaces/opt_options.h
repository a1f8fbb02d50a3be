#pragma once
// optIOptionsClass ("OPT"): the holder of the options document, which it
// lends to the shell and the modules with a count of borrowers.
//
// The document is an iniFileClass (ini/ini_file.h) owned by the holder. A
// borrower gets it with AcquireOptions and gives it back with ReleaseOptions
// (the file is not written) or SaveAndReleaseOptions (the file is written).
// After the last successful SaveAndReleaseOptions, and after LoadOptions, the
// holder holds a new document: borrowers must acquire it again.
//
// No locking: used from the main thread. The order of the operations is part
// of the module contract: new operations are only ever appended.
#include <cstdint>

class iniFileClass;

class optIOptionsClass {
 public:
  // Destroys the present document (callers make sure nobody borrows it) and
  // creates one for the file at path: read at once, 0xF000 characters of
  // spare text room, write-back set unless default writes are suppressed.
  // The document, or null when no memory was available for it. The borrower
  // count is not changed.
  virtual iniFileClass* LoadOptions(const char16_t* path) = 0;
  // Empties the document and reads its file again; nothing without one.
  virtual void ReloadOptions() = 0;
  // Stores the document in *options and counts one borrower: 1. Without a
  // document: 0, *options untouched.
  virtual int32_t AcquireOptions(iniFileClass** options) = 0;
  // Gives one borrow back without writing. *options is set to null in every
  // case. "Invalid pOptionsIniFile!!" (dbgPrintError) when *options is not
  // the held document, which is released all the same; "Unable to release
  // OptionIniFile, reference count already at 0!" (dbgPrintNote) when nobody
  // borrows it.
  virtual void ReleaseOptions(iniFileClass** options) = 0;
  // Gives one borrow back and writes the document to its file: 1 when
  // written. After a write that leaves no borrower, the document is
  // replaced by one read from the file just written. 0 (and the same two
  // reports as ReleaseOptions) when nobody borrows it, without a document,
  // or when the file cannot be written (the document is kept). A document
  // whose file is there but could not be read is never written over it: 0,
  // the document kept, with "File %s could not be read: it is kept as it is,
  // not saved!" (dbgPrintWarning). *options is set to null in every case.
  virtual int32_t SaveAndReleaseOptions(iniFileClass** options) = 0;
  // Nonzero suppresses the write-back of defaults: documents created from
  // then on, and the present one, no longer store the defaults of reads that
  // miss. Returns the previous flag.
  virtual int32_t SuppressDefaultWrites(int32_t flag) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(optIOptionsClass) == sizeof(void*));
