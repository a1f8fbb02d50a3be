#pragma once
// fmgCatalogContent: the builder's streamed work on source contents (internal
// to files/catalog_builder.cpp): hashing a file, comparing two files, and
// copying a file into the catalog, each through a fixed buffer taken once,
// so no content is ever held whole.
#include <cstdint>

class fmgCatalogContent {
 public:
  // What Compare and Copy report besides success.
  enum Result : int32_t {
    kFirstUnreadable = -1,   // the first (or only) file could not be read in full
    kSecondUnreadable = -2,  // the second file could not be read in full
    kNoMemory = -3,          // the buffer could not be had
    kWriteFailed = -4,       // the output refused bytes
  };

  fmgCatalogContent() = default;
  ~fmgCatalogContent();
  fmgCatalogContent(const fmgCatalogContent&) = delete;
  fmgCatalogContent& operator=(const fmgCatalogContent&) = delete;

  // The seeded 64-bit hash of the first size bytes of path: 1, or a Result.
  // A file shorter than size is unreadable.
  int32_t Hash(const char16_t* path, int64_t size, uint64_t* hash);
  // 1 when the first size bytes of a and b are equal, 0 when they differ, or
  // a Result.
  int32_t Compare(const char16_t* a, const char16_t* b, int64_t size);
  // Appends the content of path, which must be exactly size bytes long, to
  // the descriptor out: 1, or a Result.
  int32_t Copy(const char16_t* path, int64_t size, int32_t out);

 private:
  static constexpr int32_t kChunk = 128 * 1024;
  bool Ensure();
  unsigned char* m_pBuffer = nullptr;  // two chunks
};
