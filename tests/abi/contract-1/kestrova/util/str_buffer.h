#pragma once
// strBufferClass: a fixed-capacity block of packed UTF-16 strings.
//
// The block holds strings one after another, each with its terminator; the
// room after the write position is zero-filled. The capacity is fixed by
// Allocate: the buffer never grows and never frees single strings. Pointers
// into it stay valid until Reset, Free, another Allocate or destruction.
// No locking: the owner serialises access. The field order is part of the
// module contract (INI documents embed a buffer).
#include <cstddef>
#include <cstdint>

class strBufferClass {
 public:
  strBufferClass();   // all fields zero
  ~strBufferClass();  // frees the block
  strBufferClass(const strBufferClass&) = delete;
  strBufferClass& operator=(const strBufferClass&) = delete;

  // Frees an earlier block, then allocates and zero-fills n + 1 characters;
  // write position and current at its start. Returns 0 (and leaves no block)
  // when memory runs out or n < 0, else 1.
  int32_t Allocate(int32_t n);
  // Allocate without the zero-fill, for a caller that writes the start of
  // the block itself at once (a file read into it): until its ZeroFrom, the
  // rest of the block is undefined and nothing else may use the buffer.
  int32_t AllocateUnfilled(int32_t n);
  // Zero-fills the block from the byte at `from` (inside the block, or its
  // end) to its end.
  void ZeroFrom(const void* from);
  void Free();
  // Zero-fills the whole block; write position and current back to its start.
  void Reset();
  // Appends text and its terminator: 0 and no change when used + length + 1
  // exceeds the capacity; else current = the appended copy, 1.
  int32_t AppendText(const char16_t* text);
  char16_t* Current() const;
  // Moves current past the current string and its terminator (never past
  // the end of the block).
  void Next();
  void Rewind();
  // Walks from the start, string by string while HasMore, until current
  // reaches pos: 1 when reached, 0 otherwise.
  int32_t SeekTo(const char16_t* pos);
  // 1 when there is a block and current is before the write position.
  int32_t HasMore() const;
  char16_t* WritePosition() const;
  // Moves the write position forward by n characters the caller has filled;
  // at most to the end of the block, nothing for n <= 0.
  void Advance(int32_t n);
  int32_t UsedChars() const;  // 0 without a block
  int32_t FreeChars() const;  // capacity - used; 0 without a block

  char16_t* m_pBase;
  char16_t* m_pWrite;
  char16_t* m_pCurrent;
  int32_t m_nCapacity;
};

// The layout modules see, 32-bit Windows and 64-bit Linux: changing it makes
// a new module contract (interfaces/abi_contract.h).
static_assert(sizeof(strBufferClass) == (sizeof(void*) == 4 ? 16 : 32));
static_assert(offsetof(strBufferClass, m_pWrite) == sizeof(void*) && offsetof(strBufferClass, m_pCurrent) == 2 * sizeof(void*));
static_assert(offsetof(strBufferClass, m_nCapacity) == 3 * sizeof(void*));
