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
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

// The process's hash seed (fixed after the first call).
uint64_t fmgCatalogHashSeed();

// Hash of length characters at text (8 characters per step).
uint32_t fmgCatalogHashName(const char16_t* text, int32_t length);

// The name hash as a running state, for code that holds a text as blocks of
// eight characters (the loader hashes names while it decodes them). A block
// is two words: characters 0-3 and 4-7, character j in bits 16 (j mod 4) and
// up. The hash of a text is Block of each whole block of eight characters
// from its start, then Finish with the 0 to 7 characters left (the rest of
// the block zero) and the length: exactly fmgCatalogHashName.
class fmgCatalogNameHash {
 public:
  explicit fmgCatalogNameHash(uint64_t seed) : m_a(seed), m_b(Rotate(seed, 32) + 0x9E3779B97F4A7C15ull) {}
  void Block(uint64_t low, uint64_t high) {
    m_a = Rotate((m_a ^ low) * 0x87C37B91114253D5ull, 29);
    m_b = Rotate((m_b ^ high) * 0x4CF5AD432745937Full, 31);
  }
  uint32_t Finish(uint64_t low, uint64_t high, int32_t length) const {
    const uint64_t a = (m_a ^ low) * 0x87C37B91114253D5ull;
    const uint64_t b = (m_b ^ high ^ static_cast<uint64_t>(length)) * 0x4CF5AD432745937Full;
    uint64_t h = a ^ Rotate(b, 27);
    h = (h ^ (h >> 31)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

 private:
  static uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  uint64_t m_a;
  uint64_t m_b;
};

// fmgCatalogHashName with the seed given (fmgCatalogHashSeed()), for loops
// that hash many texts: the same value.
[[gnu::always_inline]] inline uint32_t fmgCatalogHashNameSeeded(uint64_t seed, const char16_t* text, int32_t length) {
  auto word = [](const char16_t* p) {  // four characters, the first lowest
    uint64_t v;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p, sizeof(v));
    } else {
      v = static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 16 | static_cast<uint64_t>(p[2]) << 32 |
          static_cast<uint64_t>(p[3]) << 48;
    }
    return v;
  };
  fmgCatalogNameHash hash(seed);
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) hash.Block(word(text + i), word(text + i + 4));
  // The last 0 to 7 characters, read with loads that end at the text's end
  // (shifted down) where it has four characters or more.
  const int32_t rest = length - i;
  uint64_t low = 0;
  uint64_t high = 0;
  if (rest >= 4) {
    low = word(text + i);
    if (rest > 4) high = word(text + length - 4) >> (16 * (8 - rest));
  } else if (rest > 0 && length >= 4) {
    low = word(text + length - 4) >> (16 * (4 - rest));
  } else {
    for (int32_t j = 0; j < rest; ++j) low |= static_cast<uint64_t>(text[i + j]) << (16 * j);
  }
  return hash.Finish(low, high, length);
}

// Hash of a text taken from its last character towards its first, so that
// the hashes of all tails of one text come out one character at a time:
//   fmgCatalogTailHash h; for (i = length; i-- > 0;) { h.Add(text[i]); use h.Value(); }
// gives, at each step, the hash of the tail text[i .. length).
class fmgCatalogTailHash {
 public:
  fmgCatalogTailHash() : m_state(fmgCatalogHashSeed()) {}
  void Add(char16_t c) { m_state = (m_state ^ c) * 0x100000001B3ull; }
  uint32_t Value() const { return static_cast<uint32_t>((m_state * 0x9E3779B97F4A7C15ull) >> 32); }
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

// The order in which the classic tree inserts index i of n records, as a
// number that sorts like that order: indices first visited at an earlier
// step come first, and within a step (and in the final pass) smaller
// indices come first.
inline int64_t fmgCatalogInsertionRank(int32_t n, int32_t i) {
  int64_t phase = 0;
  for (int32_t step = n / 2; step > 1; step /= 2, ++phase) {
    if (i >= step && i % step == 0) break;
  }
  return phase * 65536 * 32768 + i;
}

// An open-addressing table from texts to record numbers (0 to 65534). A
// slot is four bytes, 16 bits of the text's hash and the number, so that the
// index of a full catalog stays within a core's cache; the texts stay with
// the caller, who answers equality for a number through the equal functor
// and gives a number's hash again through hashOf when the table grows. Kept
// at most three quarters full.
class fmgCatalogNameTable {
 public:
  static constexpr int32_t kMaxValue = 65534;

  fmgCatalogNameTable() = default;
  ~fmgCatalogNameTable() { delete[] m_pSlots; }
  fmgCatalogNameTable(const fmgCatalogNameTable&) = delete;
  fmgCatalogNameTable& operator=(const fmgCatalogNameTable&) = delete;

  // An empty table with room for count entries before it grows; false when
  // memory runs out.
  bool Create(int32_t count) {
    Clear();
    return Allocate(SlotsFor(count), [](int32_t) { return 0u; });
  }

  void Clear() {
    delete[] m_pSlots;
    m_pSlots = nullptr;
    m_nSlots = 0;
    m_nCount = 0;
  }

  // Adds value under its text unless an equal text is there already (equal(v)
  // tells whether the text of v equals the new one). The result points at
  // the number stored under the text: value itself when it was added
  // (*added true), or the earlier one, which the caller may replace with
  // SetValue. -1 when the table had to grow and could not.
  template <class Equal, class HashOf>
  int32_t Insert(uint32_t hash, int32_t value, Equal equal, HashOf hashOf, bool* added, uint32_t* slotOut = nullptr) {
    *added = false;
    if (value < 0 || value > kMaxValue) return -1;
    if (m_pSlots == nullptr || static_cast<uint32_t>(m_nCount + 1) * 4u > m_nSlots * 3u) {
      if (!Allocate(SlotsFor(m_nCount + 1 > 8 ? (m_nCount + 1) * 2 : 8), hashOf)) return -1;
    }
    const uint16_t tag = Tag(hash);
    for (uint32_t i = Home(hash);; i = Next(i)) {
      Slot& slot = m_pSlots[i];
      if (slot.value == kEmpty) {
        slot.tag = tag;
        slot.value = static_cast<uint16_t>(value);
        ++m_nCount;
        *added = true;
        if (slotOut != nullptr) *slotOut = i;
        return value;
      }
      if (slot.tag == tag && equal(slot.value)) {
        if (slotOut != nullptr) *slotOut = i;
        return slot.value;
      }
    }
  }

  // Inserts the values 0 to n - 1 (n at most kMaxValue + 1), value v under
  // hashes[v], in that order, with what Insert would do for each: a value
  // whose text is new is added; where equal(stored, v) finds its text
  // stored already, v replaces the stored value when keep(stored, v) says
  // so. The table grows once first, to hold them all. false (the table as
  // it was) when memory runs out.
  template <class Equal, class Keep, class HashOf>
  bool InsertAll(const uint32_t* hashes, int32_t n, Equal equal, Keep keep, HashOf hashOf) {
    if (n <= 0) return true;
    if (n > kMaxValue + 1) return false;
    if (m_pSlots == nullptr || static_cast<uint32_t>(m_nCount + n) * 4u > m_nSlots * 3u) {
      if (!Allocate(SlotsFor(m_nCount + n), hashOf)) return false;
    }
    // The home slots of the next few values, fetched ahead: the table is
    // larger than a cache, and the hashes come in no useful order.
    constexpr int32_t kAhead = 32;
    uint32_t homes[kAhead];
    for (int32_t v = 0; v < n && v < kAhead; ++v) {
      homes[v] = Home(hashes[v]);
      __builtin_prefetch(m_pSlots + homes[v], 1);
    }
    for (int32_t v = 0; v < n; ++v) {
      uint32_t i = homes[v % kAhead];
      if (v + kAhead < n) {
        homes[v % kAhead] = Home(hashes[v + kAhead]);
        __builtin_prefetch(m_pSlots + homes[v % kAhead], 1);
      }
      const uint16_t tag = Tag(hashes[v]);
      for (;; i = Next(i)) {
        Slot& slot = m_pSlots[i];
        if (slot.value == kEmpty) {
          slot.tag = tag;
          slot.value = static_cast<uint16_t>(v);
          ++m_nCount;
          break;
        }
        if (slot.tag == tag && equal(slot.value, v)) {
          if (keep(slot.value, v)) slot.value = static_cast<uint16_t>(v);
          break;
        }
      }
    }
    return true;
  }

  // Starts fetching the slot where a text of this hash would go, for an
  // Insert or Find soon after. The table must not grow in between for the
  // hint to help; it is only a hint.
  void Prefetch(uint32_t hash) const {
    if (m_pSlots != nullptr) __builtin_prefetch(m_pSlots + Home(hash), 1);
  }

  // Replaces the number in a slot Insert reported (same text).
  void SetValue(uint32_t slot, int32_t value) { m_pSlots[slot].value = static_cast<uint16_t>(value); }

  // Insert, keeping the earlier value: the value that stays, or -1 when
  // memory ran out.
  template <class Equal, class HashOf>
  int32_t InsertFirst(uint32_t hash, int32_t value, Equal equal, HashOf hashOf) {
    bool added;
    return Insert(hash, value, equal, hashOf, &added);
  }

  // The number stored under the text with this hash for which equal(v)
  // holds, or -1.
  template <class Equal>
  int32_t Find(uint32_t hash, Equal equal) const {
    if (m_pSlots == nullptr) return -1;
    const uint16_t tag = Tag(hash);
    for (uint32_t i = Home(hash);; i = Next(i)) {
      const Slot& slot = m_pSlots[i];
      if (slot.value == kEmpty) return -1;
      if (slot.tag == tag && equal(slot.value)) return slot.value;
    }
  }

  bool IsCreated() const { return m_pSlots != nullptr; }
  int32_t Count() const { return m_nCount; }

 private:
  static constexpr uint16_t kEmpty = 0xFFFF;
  struct Slot {
    uint16_t tag;
    uint16_t value;
  };

  // Twice the count: a new text's probe ends after 1.5 slots on average
  // while the table fills (2.5 at three quarters full).
  static uint32_t SlotsFor(int32_t count) {
    const uint32_t slots = 2 * static_cast<uint32_t>(count) + 1;
    return slots < 16 ? 16 : slots;
  }
  static uint16_t Tag(uint32_t hash) { return static_cast<uint16_t>(hash); }
  uint32_t Home(uint32_t hash) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(hash) * m_nSlots) >> 32);
  }
  uint32_t Next(uint32_t i) const { return i + 1 == m_nSlots ? 0 : i + 1; }

  // Moves the entries into a table of `slots` slots.
  template <class HashOf>
  bool Allocate(uint32_t slots, HashOf hashOf) {
    Slot* fresh = new (std::nothrow) Slot[slots];
    if (fresh == nullptr) return false;
    std::memset(static_cast<void*>(fresh), 0xFF, sizeof(Slot) * slots);  // every value kEmpty
    Slot* old = m_pSlots;
    const uint32_t oldSlots = m_nSlots;
    m_pSlots = fresh;
    m_nSlots = slots;
    for (uint32_t i = 0; i < oldSlots; ++i) {
      if (old[i].value == kEmpty) continue;
      uint32_t j = Home(hashOf(old[i].value));
      while (fresh[j].value != kEmpty) j = Next(j);
      fresh[j] = old[i];
    }
    delete[] old;
    return true;
  }

  Slot* m_pSlots = nullptr;
  uint32_t m_nSlots = 0;
  int32_t m_nCount = 0;
};
