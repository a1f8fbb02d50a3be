#pragma once
// The lookup structures of a loaded catalog (internal to files/catalog*.cpp).
//
// The name index answers exactly what the classic index of this format
// answers: a plain binary search tree into which the records are inserted in
// a fixed order that balances a sorted table (fmgCatalogInsertionOrder).
// Such a tree finds a name whenever it is stored, and among records of equal
// names it finds the one it inserted first. A hash table filled in the same
// insertion order, keeping the first record of each name, gives the same
// answers in constant time whatever the order of the names, where the tree
// degrades to a list on a shuffled or adversarial table.
//
// The hashes are seeded once per process, so a crafted catalog cannot choose
// names that all collide.
#include <cstdint>
#include <cstring>
#include <new>

// The process's hash seed (fixed after the first call).
uint64_t fmgCatalogHashSeed();

// Hash of length characters at text (8 bytes per step).
uint32_t fmgCatalogHashName(const char16_t* text, int32_t length);

// Hash of a text taken from its last character towards its first, so that
// the hashes of all tails of one text come out one character at a time:
//   fmgCatalogTailHash h; for (i = length; i-- > 0;) { h.Add(text[i]); use h.Value(); }
// gives, at each step, the hash of the tail text[i .. length).
class fmgCatalogTailHash {
 public:
  fmgCatalogTailHash() : m_state(fmgCatalogHashSeed()) {}
  void Add(char16_t c) { m_state = (m_state ^ c) * 0x100000001B3ull; }
  uint32_t Value() const { return static_cast<uint32_t>(m_state ^ (m_state >> 29)); }
  static uint32_t Of(const char16_t* text, int32_t length) {
    fmgCatalogTailHash h;
    for (int32_t i = length; i-- > 0;) h.Add(text[i]);
    return h.Value();
  }

 private:
  uint64_t m_state;
};

// Calls visit(index) for every index in [0, n) once, in the insertion order
// of the classic name tree: step = n / 2; while step > 1, the multiples
// step, 2 step, ... below n not yet visited, then step /= 2; finally every
// index not yet visited, in order. For n = 10: 5 2 4 6 8 0 1 3 7 9.
// false (nothing visited) when its scratch memory cannot be had.
template <class Visit>
bool fmgCatalogInsertionOrder(int32_t n, Visit visit) {
  if (n <= 0) return true;
  unsigned char* seen = new (std::nothrow) unsigned char[(n + 7) / 8];
  if (seen == nullptr) return false;
  std::memset(seen, 0, (n + 7) / 8);
  auto mark = [seen](int32_t i) {
    const unsigned char bit = static_cast<unsigned char>(1u << (i & 7));
    if (seen[i >> 3] & bit) return false;
    seen[i >> 3] |= bit;
    return true;
  };
  for (int32_t step = n / 2; step > 1; step /= 2) {
    for (int32_t i = step; i < n; i += step) {
      if (mark(i)) visit(i);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (mark(i)) visit(i);
  }
  delete[] seen;
  return true;
}

// An open-addressing table from texts to small values (>= 0). It holds the
// hash and the value; the texts stay with the caller, who answers equality
// for a value through the equal functor. Sized once, at most half full.
class fmgCatalogNameTable {
 public:
  fmgCatalogNameTable() = default;
  ~fmgCatalogNameTable() { delete[] m_pSlots; }
  fmgCatalogNameTable(const fmgCatalogNameTable&) = delete;
  fmgCatalogNameTable& operator=(const fmgCatalogNameTable&) = delete;

  // Room for count entries; false when memory runs out.
  bool Create(int32_t count) {
    Clear();
    uint32_t slots = 16;
    while (slots < static_cast<uint32_t>(count) * 2u) slots *= 2;
    m_pSlots = new (std::nothrow) Slot[slots];
    if (m_pSlots == nullptr) return false;
    for (uint32_t i = 0; i < slots; ++i) m_pSlots[i].value = -1;
    m_nMask = slots - 1;
    return true;
  }

  void Clear() {
    delete[] m_pSlots;
    m_pSlots = nullptr;
    m_nMask = 0;
  }

  // Adds value under its text unless an equal text is there already: the
  // value that stays (the earlier one, or value). equal(v) tells whether the
  // text of v equals the new text. Never more entries than Create allowed.
  template <class Equal>
  int32_t InsertFirst(uint32_t hash, int32_t value, Equal equal) {
    for (uint32_t i = hash & m_nMask;; i = (i + 1) & m_nMask) {
      Slot& slot = m_pSlots[i];
      if (slot.value < 0) {
        slot.hash = hash;
        slot.value = value;
        return value;
      }
      if (slot.hash == hash && equal(slot.value)) return slot.value;
    }
  }

  // The value stored under the text with this hash for which equal(v)
  // holds, or -1.
  template <class Equal>
  int32_t Find(uint32_t hash, Equal equal) const {
    if (m_pSlots == nullptr) return -1;
    for (uint32_t i = hash & m_nMask;; i = (i + 1) & m_nMask) {
      const Slot& slot = m_pSlots[i];
      if (slot.value < 0) return -1;
      if (slot.hash == hash && equal(slot.value)) return slot.value;
    }
  }

  bool IsCreated() const { return m_pSlots != nullptr; }
  void Swap(fmgCatalogNameTable& other) {
    Slot* slots = m_pSlots;
    m_pSlots = other.m_pSlots;
    other.m_pSlots = slots;
    const uint32_t mask = m_nMask;
    m_nMask = other.m_nMask;
    other.m_nMask = mask;
  }

 private:
  struct Slot {
    uint32_t hash;
    int32_t value;
  };
  Slot* m_pSlots = nullptr;
  uint32_t m_nMask = 0;
};
