#pragma once
// fmgDirectoryStack: the file manager's stack of saved current directories.
//
// Entries are strings from DupString, owned by the stack while they are on
// it. Storage is taken at the first push with room for 8 entries and doubles
// when full as long as the doubled capacity stays below 32767, so the stack
// holds at most 16,384 entries. New slots are zeroed. No locking: the file
// manager serialises access.
#include <cstdint>

class fmgDirectoryStack {
 public:
  static constexpr int32_t kInitialCapacity = 8;
  static constexpr int32_t kCapacityBound = 32767;  // a capacity must stay below this
  static constexpr int32_t kMaxEntries = 16384;

  fmgDirectoryStack() = default;
  ~fmgDirectoryStack();  // Clear()
  fmgDirectoryStack(const fmgDirectoryStack&) = delete;
  fmgDirectoryStack& operator=(const fmgDirectoryStack&) = delete;

  // Puts entry on top and takes ownership: 1. 0 when the stack is full or its
  // storage cannot grow; the entry then stays the caller's.
  int32_t Push(char16_t* entry);
  // Takes the top entry off and hands it to the caller (FreeString it);
  // null when the stack is empty.
  char16_t* Pop();
  // Frees every entry and the storage.
  void Clear();

  int32_t Count() const { return m_nCount; }
  int32_t Capacity() const { return m_nCapacity; }

 private:
  int32_t Grow();

  char16_t** m_ppEntries = nullptr;
  int32_t m_nCount = 0;
  int32_t m_nCapacity = 0;
};
