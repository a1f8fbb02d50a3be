#pragma once
// A hash index of the names in a CursorList, used while a file is read so
// that the first-wins test of every new section and key costs one probe
// instead of a search of the whole list. It answers exactly as the list's
// Find does: names compared without regard to case (A-Z only), an empty
// name never found, the first node of a name wins. Not part of the module
// contract; the document's lists stay the only record.
#include <cstdint>

struct CursorListNode;

class iniNameIndex {
 public:
  iniNameIndex() = default;
  ~iniNameIndex();
  iniNameIndex(const iniNameIndex&) = delete;
  iniNameIndex& operator=(const iniNameIndex&) = delete;

  // Forgets every name (constant time). A index that ran out of memory is
  // usable again.
  void Reset();
  // False after an insertion failed for lack of memory: the caller then
  // searches the list itself until the next Reset.
  bool Usable() const { return m_usable; }
  // What was recorded of a node when it was inserted.
  struct Entry {
    CursorListNode* node;
    const void* item;      // the node's item then
    const char16_t* name;  // the item's name then
    int32_t index;         // the node's list position
  };
  // The entry first inserted under a name equal to name; null when there is
  // none or name is empty. Names are compared as inserted: the nodes and
  // items are not read, so a caller can check them against the entry with
  // loads that do not wait for each other.
  const Entry* FindEntry(const char16_t* name) const;
  // The node of FindEntry, with its list index; null when there is none.
  CursorListNode* Find(const char16_t* name, int32_t* index) const;
  // Records node (whose item's first field is its name) at list position
  // index. Call only for a name Find did not find.
  void Insert(CursorListNode* node, int32_t index);

  // The same two with the name's Hash given, for a caller that tests a
  // name and then inserts it (one hash instead of two).
  static uint32_t Hash(const char16_t* name);
  CursorListNode* Find(const char16_t* name, uint32_t hash, int32_t* index) const;
  void Insert(CursorListNode* node, int32_t index, uint32_t hash);

 private:
  // An entry with the high half of its name's hash (the low bits chose
  // where it lies) and the generation that marks it in use: 32 bytes with
  // 64-bit pointers, 20 with 32-bit ones.
  struct Slot {
    Entry entry;
    uint16_t tag;         // Hash >> 16
    uint16_t generation;  // the slot is in use when it equals m_generation
  };
  const Slot* FindSlot(const char16_t* name, uint32_t hash) const;
  bool Grow();

  Slot* m_slots = nullptr;
  uint32_t m_capacity = 0;  // a power of two, or 0
  uint32_t m_count = 0;
  uint16_t m_generation = 1;
  bool m_usable = true;
};
