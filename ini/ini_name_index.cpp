#include "ini/ini_name_index.h"

#include <new>

#include "util/cursor_list.h"
#include "util/wide_string.h"

namespace {

const char16_t* NameOf(const CursorListNode* node) {
  return *static_cast<char16_t* const*>(node->pItem);
}

}  // namespace

iniNameIndex::~iniNameIndex() { delete[] m_slots; }

void iniNameIndex::Reset() {
  m_count = 0;
  m_usable = true;
  if (++m_generation == 0) {  // wrapped: every slot must read as free
    for (uint32_t i = 0; i < m_capacity; ++i) m_slots[i].generation = 0;
    m_generation = 1;
  }
}

uint32_t iniNameIndex::Hash(const char16_t* name) {
  // Two characters to a step (the second is read only after the first was
  // not the terminator), multiplied in as FNV-1a does. Each character has
  // its 0x20 bit set, which is what folding A-Z to a-z does to a character,
  // so names equal without regard to case hash alike. A multiplication only
  // carries upwards, so the final mix brings the high half of the word down
  // into the bits the table uses.
  uint32_t hash = 2166136261u;
  for (;; name += 2) {
    const uint32_t first = name[0];
    if (first == 0) break;
    const uint32_t second = name[1];
    hash = (hash ^ (first | second << 16 | 0x00200020u)) * 16777619u;
    if (second == 0) break;
  }
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  return hash;
}

const iniNameIndex::Slot* iniNameIndex::FindSlot(const char16_t* name, uint32_t hash) const {
  const uint32_t mask = m_capacity - 1;
  const auto tag = static_cast<uint16_t>(hash >> 16);
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.generation != m_generation) return nullptr;
    if (slot.tag == tag && EqualStrings(slot.entry.name, name, 0)) return &slot;
  }
}

const iniNameIndex::Entry* iniNameIndex::FindEntry(const char16_t* name) const {
  if (IsEmpty(name) || m_count == 0) return nullptr;
  const Slot* slot = FindSlot(name, Hash(name));
  return slot != nullptr ? &slot->entry : nullptr;
}

CursorListNode* iniNameIndex::Find(const char16_t* name, int32_t* index) const {
  const Entry* entry = FindEntry(name);
  if (entry == nullptr) return nullptr;
  if (index != nullptr) *index = entry->index;
  return entry->node;
}

CursorListNode* iniNameIndex::Find(const char16_t* name, uint32_t hash, int32_t* index) const {
  if (IsEmpty(name) || m_count == 0) return nullptr;
  const Slot* slot = FindSlot(name, hash);
  if (slot == nullptr) return nullptr;
  if (index != nullptr) *index = slot->entry.index;
  return slot->entry.node;
}

bool iniNameIndex::Grow() {
  const uint32_t capacity = m_capacity == 0 ? 64 : m_capacity * 2;
  if (capacity == 0 || capacity > (1u << 28)) return false;
  Slot* slots = new (std::nothrow) Slot[capacity];
  if (slots == nullptr) return false;
  for (uint32_t i = 0; i < capacity; ++i) slots[i].generation = 0;
  const uint32_t mask = capacity - 1;
  for (uint32_t i = 0; i < m_capacity; ++i) {
    const Slot& slot = m_slots[i];
    if (slot.generation != m_generation) continue;
    uint32_t at = Hash(slot.entry.name) & mask;
    while (slots[at].generation == m_generation) at = (at + 1) & mask;
    slots[at] = slot;
  }
  delete[] m_slots;
  m_slots = slots;
  m_capacity = capacity;
  return true;
}

void iniNameIndex::Insert(CursorListNode* node, int32_t index) {
  if (!m_usable || node == nullptr) return;
  const char16_t* name = NameOf(node);
  if (IsEmpty(name)) return;
  Insert(node, index, Hash(name));
}

void iniNameIndex::Insert(CursorListNode* node, int32_t index, uint32_t hash) {
  if (!m_usable || node == nullptr) return;
  const char16_t* name = NameOf(node);
  if (IsEmpty(name)) return;
  if ((m_count + 1) * 2 > m_capacity && !Grow()) {
    m_usable = false;
    return;
  }
  const uint32_t mask = m_capacity - 1;
  uint32_t at = hash & mask;
  while (m_slots[at].generation == m_generation) at = (at + 1) & mask;
  m_slots[at] = Slot{Entry{node, node->pItem, name, index}, static_cast<uint16_t>(hash >> 16), m_generation};
  ++m_count;
}
