// fmgCatalogContent: streamed hashing, comparison and copying of sources.
#include "files/catalog_content.h"

#include <cstring>
#include <new>

#include "files/catalog_index.h"
#include "platform/file.h"

namespace {

// Reads exactly n bytes (fewer only at the end of the file or on an error):
// the bytes obtained.
int32_t ReadFull(int32_t fd, unsigned char* buffer, int32_t n) {
  int32_t done = 0;
  while (done < n) {
    const int32_t got = FileRead(fd, buffer + done, n - done);
    // A short read is continued; the end of the file or an error stops the loop.
    if (got <= 0) break;
    done += got;
  }
  return done;
}

// Compares in 64 bits, so the cast is reached just for values below chunk. With 300000 bytes left
// and chunks of 131072 the results are 131072, 131072 and 37856.
int32_t Chunk(int64_t left, int32_t chunk) { return left < chunk ? static_cast<int32_t>(left) : chunk; }

inline uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Four independent lanes over 8-byte words, so the multiplies overlap.
class ContentHash {
 public:
  ContentHash() {
    const uint64_t seed = fmgCatalogHashSeed();
    for (int i = 0; i < 4; ++i) m_lane[i] = seed + 0x9E3779B97F4A7C15ull * (i + 1);
  }
  // The result depends on how the data is split: the part after the last full 32 bytes takes
  // another path. Callers must pass multiples of 32 except in the last call, as Hash does with its
  // 128 KiB chunks.
  void Add(const unsigned char* data, int32_t n) {
    m_nBytes += static_cast<uint64_t>(n);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
      for (int lane = 0; lane < 4; ++lane) {
        uint64_t word;
        // Words are read in the host's byte order, which is enough for hashes compared within one
        // process.
        std::memcpy(&word, data + i + 8 * lane, 8);
        m_lane[lane] = Rotate((m_lane[lane] ^ word) * 0x87C37B91114253D5ull, 31);
      }
    }
    for (; i < n; ++i) m_lane[i & 3] = Rotate((m_lane[i & 3] ^ data[i]) * 0x4CF5AD432745937Full, 27);
  }
  uint64_t Value() const {
    // Starting from the length makes it part of the hash along with the lanes.
    uint64_t h = m_nBytes;
    for (int lane = 0; lane < 4; ++lane) h = Rotate(h ^ m_lane[lane], 23) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
  }

 private:
  uint64_t m_lane[4];
  uint64_t m_nBytes = 0;
};

}  // namespace

fmgCatalogContent::~fmgCatalogContent() { delete[] m_pBuffer; }

// Allocates on first use and keeps the buffer for later calls; a failed attempt is tried again
// next time.
bool fmgCatalogContent::Ensure() {
  if (m_pBuffer == nullptr) m_pBuffer = new (std::nothrow) unsigned char[2 * static_cast<std::size_t>(kChunk)];
  return m_pBuffer != nullptr;
}

int32_t fmgCatalogContent::Hash(const char16_t* path, int64_t size, uint64_t* hash) {
  if (!Ensure()) return kNoMemory;
  const int32_t fd = FileOpen(path, kOpenRead);
  if (fd < 0) return kFirstUnreadable;
  ContentHash h;
  int64_t left = size;
  while (left > 0) {
    const int32_t n = Chunk(left, kChunk);
    // A short read leaves left above 0, which reports the file unreadable and keeps *hash
    // untouched.
    if (ReadFull(fd, m_pBuffer, n) != n) break;
    h.Add(m_pBuffer, n);
    left -= n;
  }
  FileClose(fd);
  if (left > 0) return kFirstUnreadable;
  *hash = h.Value();
  return 1;
}

int32_t fmgCatalogContent::Compare(const char16_t* a, const char16_t* b, int64_t size) {
  if (!Ensure()) return kNoMemory;
  const int32_t fa = FileOpen(a, kOpenRead);
  if (fa < 0) return kFirstUnreadable;
  const int32_t fb = FileOpen(b, kOpenRead);
  if (fb < 0) {
    FileClose(fa);
    return kSecondUnreadable;
  }
  int32_t result = 1;
  // The second half of the buffer, so both files have a chunk in memory at once.
  unsigned char* bufferB = m_pBuffer + kChunk;
  for (int64_t left = size; left > 0 && result == 1;) {
    const int32_t n = Chunk(left, kChunk);
    if (ReadFull(fa, m_pBuffer, n) != n) {
      result = kFirstUnreadable;
    } else if (ReadFull(fb, bufferB, n) != n) {
      result = kSecondUnreadable;
    } else if (std::memcmp(m_pBuffer, bufferB, n) != 0) {
      // Ends the loop at the first differing chunk. With size 0 nothing is read and the files
      // count as equal.
      result = 0;
    }
    left -= n;
  }
  FileClose(fa);
  FileClose(fb);
  return result;
}

int32_t fmgCatalogContent::Copy(const char16_t* path, int64_t size, int32_t out) {
  if (!Ensure()) return kNoMemory;
  const int32_t fd = FileOpen(path, kOpenRead);
  if (fd < 0) return kFirstUnreadable;
  // The offsets were planned from the earlier size, so a file that has since grown or shrunk is
  // refused before any byte is written.
  int32_t result = FileLength(fd) == size ? 1 : kFirstUnreadable;
  for (int64_t left = size; left > 0 && result == 1;) {
    // With one file to read, both halves of the buffer serve as a single chunk.
    const int32_t n = Chunk(left, 2 * kChunk);
    if (ReadFull(fd, m_pBuffer, n) != n) {
      result = kFirstUnreadable;
    } else if (FileWrite(out, m_pBuffer, n) != n) {
      // Part of the content may already be in the output, so the caller has to discard that file.
      result = kWriteFailed;
    }
    left -= n;
  }
  FileClose(fd);
  return result;
}
