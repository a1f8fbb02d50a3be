#pragma once
// The containers behind a loaded catalog (internal to files/catalog*.cpp).
//
// fmgCatalogArray: an ordered array of plain values that grows from 8 by
// doubling while the doubled capacity stays below 65535 (so at most 32,768
// entries), or is reserved at an exact size that it then never exceeds.
// fmgCatalogTextPool: terminated UTF-16 texts packed into chunks that never
// move, so a text's address stays valid until the pool is released.
// Every allocation is a nothrow new through the module allocation functions;
// a failed one is reported to the caller as a refusal, never thrown.
#include <cstdint>
#include <cstring>
#include <new>

template <class T>
class fmgCatalogArray {
 public:
  static constexpr int32_t kGrowthLimit = 65535;

  fmgCatalogArray() = default;
  ~fmgCatalogArray() { delete[] m_pItems; }
  fmgCatalogArray(const fmgCatalogArray&) = delete;
  fmgCatalogArray& operator=(const fmgCatalogArray&) = delete;

  // Fixes the array at exactly `exact` entries (0 <= exact < 65535), of which
  // `initial` (at most exact) are allocated now; the rest is allocated as
  // needed but the array never holds more than `exact`. A negative or larger
  // exact count leaves the growth rule in force. false when memory runs out.
  bool Reserve(int32_t exact, int32_t initial) {
    if (exact >= 0 && exact < kGrowthLimit) {
      m_nLimit = exact;
    } else {
      m_nLimit = kMaxGrown;
    }
    if (initial > m_nLimit) initial = m_nLimit;
    return initial <= m_nCapacity || Resize(initial);
  }

  // Appends value: false (nothing changes) when the array is full or cannot
  // grow.
  bool Append(const T& value) {
    T* slot = AppendSlot();
    if (slot == nullptr) return false;
    *slot = value;
    return true;
  }

  // A new last entry, left for the caller to fill (no copy through a
  // temporary); null, nothing changed, when the array is full or cannot grow.
  T* AppendSlot() {
    if (m_nCount == m_nCapacity) {
      if (m_nCount >= m_nLimit) return nullptr;
      int32_t next = m_nCapacity < 8 ? 8 : m_nCapacity * 2;
      if (next > m_nLimit) next = m_nLimit;
      if (!Resize(next)) return nullptr;
    }
    return &m_pItems[m_nCount++];
  }

  // The entries allocated past the last one, *room of them from the
  // pointer given, for the caller to fill; Extend(n) then makes the first n
  // of them entries (n at most *room).
  T* Spare(int32_t* room) {
    *room = m_nCapacity - m_nCount;
    return m_pItems + m_nCount;
  }
  void Extend(int32_t n) { m_nCount += n; }

  void RemoveLast() {
    if (m_nCount > 0) --m_nCount;
  }

  void Clear() {
    delete[] m_pItems;
    m_pItems = nullptr;
    m_nCount = m_nCapacity = 0;
    m_nLimit = kMaxGrown;
  }

  int32_t Count() const { return m_nCount; }
  T& operator[](int32_t i) { return m_pItems[i]; }
  const T& operator[](int32_t i) const { return m_pItems[i]; }
  T* Data() { return m_pItems; }
  const T* Data() const { return m_pItems; }
  // Removes the entries for which keep is false, keeping the order.
  template <class Keep>
  void Filter(Keep keep) {
    int32_t out = 0;
    for (int32_t i = 0; i < m_nCount; ++i) {
      if (keep(m_pItems[i])) m_pItems[out++] = m_pItems[i];
    }
    m_nCount = out;
  }

 private:
  // The last capacity the doubling rule reaches: 8 * 2^12.
  static constexpr int32_t kMaxGrown = 32768;

  bool Resize(int32_t capacity) {
    if (capacity <= 0 || capacity < m_nCount) return false;
    T* items = new (std::nothrow) T[capacity];
    if (items == nullptr) return false;
    if (m_nCount > 0) std::memcpy(static_cast<void*>(items), m_pItems, sizeof(T) * m_nCount);
    delete[] m_pItems;
    m_pItems = items;
    m_nCapacity = capacity;
    return true;
  }

  T* m_pItems = nullptr;
  int32_t m_nCount = 0;
  int32_t m_nCapacity = 0;
  int32_t m_nLimit = kMaxGrown;
};

class fmgCatalogTextPool {
 public:
  // Longest text (characters, with the terminator) one call may ask for.
  static constexpr int32_t kMaxText = 260;

  fmgCatalogTextPool() = default;
  ~fmgCatalogTextPool() { Clear(); }
  fmgCatalogTextPool(const fmgCatalogTextPool&) = delete;
  fmgCatalogTextPool& operator=(const fmgCatalogTextPool&) = delete;

  // Chunks hold `chars` characters (kMaxText at least, 16384 at most); set
  // before the first Store.
  void SetChunkSize(int64_t chars) {
    if (chars < kMaxText) chars = kMaxText;
    if (chars > kMaxChunk) chars = kMaxChunk;
    m_nChunkChars = static_cast<int32_t>(chars);
  }

  // A terminated copy of the length characters at text; null when memory
  // runs out (or length is not below kMaxText).
  char16_t* Store(const char16_t* text, int32_t length) {
    if (length < 0 || length >= kMaxText) return nullptr;
    if (m_pChunk == nullptr || m_nUsed + length + 1 > m_nChunkChars) {
      if (!NewChunk()) return nullptr;
    }
    char16_t* copy = TextOf(m_pChunk) + m_nUsed;
    if (length > 0) std::memcpy(copy, text, sizeof(char16_t) * length);
    copy[length] = u'\0';
    m_nUsed += length + 1;
    return copy;
  }

  // Room for chars characters at the end of the pool (null when memory runs
  // out); Commit then keeps the first `used` of them (terminator included).
  char16_t* Reserve(int32_t chars) {
    if (chars <= 0 || chars > kMaxText) return nullptr;
    if (m_pChunk == nullptr || m_nUsed + chars > m_nChunkChars) {
      if (!NewChunk()) return nullptr;
    }
    return TextOf(m_pChunk) + m_nUsed;
  }
  void Commit(int32_t used) { m_nUsed += used; }
  // The room left in the current chunk, *room characters from the pointer
  // given (none before the first Store or Reserve), for texts that Commit
  // then keeps.
  char16_t* Spare(int32_t* room) {
    if (m_pChunk == nullptr) {
      *room = 0;
      return nullptr;
    }
    *room = m_nChunkChars - m_nUsed;
    return TextOf(m_pChunk) + m_nUsed;
  }

  void Clear() {
    while (m_pChunk != nullptr) {
      Chunk* next = m_pChunk->next;
      ::operator delete(m_pChunk);
      m_pChunk = next;
    }
    m_nUsed = 0;
  }

 private:
  static constexpr int32_t kMaxChunk = 16384;
  // A chunk is this link followed by m_nChunkChars characters.
  struct Chunk {
    Chunk* next;
  };
  static char16_t* TextOf(Chunk* chunk) { return reinterpret_cast<char16_t*>(chunk + 1); }

  bool NewChunk() {
    const std::size_t bytes = sizeof(Chunk) + sizeof(char16_t) * static_cast<std::size_t>(m_nChunkChars);
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) return false;
    Chunk* chunk = static_cast<Chunk*>(block);
    chunk->next = m_pChunk;
    m_pChunk = chunk;
    m_nUsed = 0;
    return true;
  }

  Chunk* m_pChunk = nullptr;
  int32_t m_nUsed = 0;
  int32_t m_nChunkChars = kMaxText;
};
