#pragma once
// Writing files at untrusted relative paths below one folder, so that no
// symbolic link (Win32: reparse point) is ever followed or created, also
// while another process swaps folders for links during the writing.
//
// POSIX: the destination is held open, and every path is walked from it one
// component at a time with openat(O_NOFOLLOW | O_DIRECTORY), the file made
// with openat(O_CREAT | O_EXCL | O_NOFOLLOW) in the folder reached, so a
// link that appears at any moment is refused, never passed through. A
// component that does not exist with its exact spelling is matched without
// regard to ASCII case, as platform/path_resolve.h does (each folder is read
// once per tree and remembered).
// Win32: every folder on the way is opened without following a reparse point
// (FILE_FLAG_OPEN_REPARSE_POINT), refused when its handle shows one, and kept
// open without delete sharing until the file is finished, so none of them
// can be renamed or replaced meanwhile.
//
// Relative paths are backslash-separated plain components (no "", "." or
// "..": callers check names first; such a path is refused as kTreeBadName).
// Failures leave the system's code as platform/system_error.h says. The
// test seam of platform/file_faults.h counts the file's creation (also of a
// temporary) as a create and the replacing rename as a rename.
// Not thread-safe; one object per thread.
#include <cstdint>
#include <memory>

enum platformTreeResult : int32_t {
  kTreeOk = 0,
  kTreeBadName = 1,      // an empty, "." or ".." component, or a name too long
  kTreeLinkInPath = 2,   // a link, reparse point or non-folder stands where a folder is needed
  kTreeNotAFile = 3,     // a folder, link, device ... stands at the file's own name
  kTreeExists = 4,       // a file is there and replacing was not asked for
  kTreeSystemError = 5,  // the system refused (see SystemLastError)
};

class platformSafeTree {
 public:
  platformSafeTree();
  ~platformSafeTree();  // abandons an unfinished file, closes the folders
  platformSafeTree(const platformSafeTree&) = delete;
  platformSafeTree& operator=(const platformSafeTree&) = delete;

  // Opens root, an existing folder (the caller chose it, so links in its own
  // path are followed): 1, or 0 with the system's reason.
  int32_t Open(const char16_t* root);

  // Starts the file at relative below the root, creating missing folders on
  // the way. A new file is created at its name; with replace nonzero and a
  // regular file already there, the data goes to a new temporary file beside
  // it, which Finish renames over it. On kTreeOk *fd is a descriptor for
  // FileWrite (do not close it: Finish or Abandon does). One file at a time.
  int32_t Create(const char16_t* relative, int32_t replace, int32_t* fd);
  // Closes the file and, when replacing, renames the temporary over the old
  // file: 1, or 0 with the system's reason and the new data removed (an old
  // file stays as it was).
  int32_t Finish();
  // Closes and removes the file begun (or its temporary); an old file stays.
  void Abandon();

  struct State;

 private:
  std::unique_ptr<State> m_state;
};
