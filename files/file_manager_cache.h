#pragma once
// fmgCacheFolder: the file manager's cache directory for received files.
//
// While the cache is on, disk lookups try the cache copy first (the request's
// file name in the cache directory, whatever directory the request names)
// and WriteCacheFile stores copies there. No locking: the file manager
// serialises access.
#include <cstdint>

class fmgCacheFolder {
 public:
  fmgCacheFolder();  // off, directory ""

  // Back to the state after construction.
  void Reset();
  // Stores path (an empty one sets ".\"), cut to 259 characters, and creates
  // the directory, one level only, when it cannot be entered.
  void SetDirectory(const char16_t* path);
  // Copies the directory into buffer (capacity characters in all).
  void GetDirectory(char16_t* buffer, int32_t capacity) const;
  void Enable(int32_t enable) { m_bEnabled = enable != 0; }
  bool IsEnabled() const { return m_bEnabled; }

  // The cache copy's path for name: MakePath(directory, file name of name).
  void TargetFor(const char16_t* name, char16_t* out, int32_t size) const;
  // Opens the cache copy of name for reading: its descriptor, or -1 (also
  // while the cache is off).
  int32_t OpenCopy(const char16_t* name) const;
  // Writes count bytes of data as the cache copy of name (see
  // fmgIFileManagerClass::WriteCacheFile). A copy that cannot be written in
  // full is deleted again, so that no cut copy is ever found.
  int32_t Write(const char16_t* name, const void* data, uint32_t count) const;
  // Whether the directory names a folder of its own: not "", "." or ".\"
  // (clearing the current directory would delete the player's files).
  bool NamesOwnFolder() const;
  // Deletes every regular file in the current directory (the caller has
  // entered the cache directory).
  static void DeleteFilesHere();

 private:
  char16_t m_szDirectory[260];
  bool m_bEnabled;
};
