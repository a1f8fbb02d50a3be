/*
 * Grows an array of string pointers on demand and hands the newest out first. Push, Pop and Clear
 * share the count, which is also the next free slot.
 */
#include "files/file_manager_directory_stack.h"

#include <new>

#include "util/wide_string.h"

fmgDirectoryStack::~fmgDirectoryStack() { Clear(); }

int32_t fmgDirectoryStack::Grow() {
  const int32_t capacity = m_nCapacity == 0 ? kInitialCapacity : m_nCapacity * 2;
  // Capacities run 8, 16 and so on to 16,384; the next doubling, 32,768, is refused and the old
  // array stays intact.
  if (capacity >= kCapacityBound) return 0;
  char16_t** entries = new (std::nothrow) char16_t*[capacity]();
  if (entries == nullptr) return 0;
  // Only the pointers move; the strings keep their owner.
  for (int32_t i = 0; i < m_nCount; ++i) entries[i] = m_ppEntries[i];
  delete[] m_ppEntries;
  m_ppEntries = entries;
  m_nCapacity = capacity;
  return 1;
}

int32_t fmgDirectoryStack::Push(char16_t* entry) {
  if (m_nCount == m_nCapacity && !Grow()) return 0;
  m_ppEntries[m_nCount++] = entry;
  return 1;
}

char16_t* fmgDirectoryStack::Pop() {
  if (m_nCount == 0) return nullptr;
  char16_t* entry = m_ppEntries[--m_nCount];
  m_ppEntries[m_nCount] = nullptr;
  return entry;
}

void fmgDirectoryStack::Clear() {
  for (int32_t i = 0; i < m_nCount; ++i) FreeString(&m_ppEntries[i]);
  delete[] m_ppEntries;
  m_ppEntries = nullptr;
  m_nCount = 0;
  m_nCapacity = 0;
}
