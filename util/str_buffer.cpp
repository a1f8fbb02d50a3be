// strBufferClass: one zero-filled block of packed UTF-16 strings.
#include "util/str_buffer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "util/wide_string.h"

// Two positions move through one block: the write position, moved by AppendText or by Advance
// after the caller has filled the room itself, and current, which reads with Rewind, HasMore and
// Next. AppendText also sets current, so a walk over the strings has to start with Rewind. Without
// a block all three pointers are null and the capacity is 0, and the methods then do nothing or
// return 0 or null.
strBufferClass::strBufferClass()
    : m_pBase(nullptr), m_pWrite(nullptr), m_pCurrent(nullptr), m_nCapacity(0) {}

strBufferClass::~strBufferClass() { Free(); }

int32_t strBufferClass::Allocate(int32_t n) {
  if (AllocateUnfilled(n) == 0) return 0;
  std::memset(m_pBase, 0, static_cast<size_t>(m_nCapacity) * sizeof(char16_t));
  return 1;
}

int32_t strBufferClass::AllocateUnfilled(int32_t n) {
  Free();
  // INT32_MAX is refused because n + 1 has to fit the 32-bit capacity.
  if (n < 0 || n == INT32_MAX) return 0;
  const size_t capacity = static_cast<size_t>(n) + 1;
  if (capacity > SIZE_MAX / sizeof(char16_t)) return 0;
  m_pBase = new (std::nothrow) char16_t[capacity];
  if (m_pBase == nullptr) return 0;
  m_nCapacity = static_cast<int32_t>(capacity);
  m_pWrite = m_pCurrent = m_pBase;
  return 1;
}

// Works in bytes, not characters, so a fill that ended halfway through a character gets its other
// half cleared too.
void strBufferClass::ZeroFrom(const void* from) {
  if (m_pBase == nullptr) return;
  auto* const first = static_cast<unsigned char*>(const_cast<void*>(from));
  auto* const end = reinterpret_cast<unsigned char*>(m_pBase + m_nCapacity);
  if (first < end) std::memset(first, 0, static_cast<size_t>(end - first));
}

void strBufferClass::Free() {
  delete[] m_pBase;
  m_pBase = m_pWrite = m_pCurrent = nullptr;
  m_nCapacity = 0;
}

void strBufferClass::Reset() {
  if (m_pBase == nullptr) return;
  std::memset(m_pBase, 0, static_cast<size_t>(m_nCapacity) * sizeof(char16_t));
  m_pWrite = m_pCurrent = m_pBase;
}

int32_t strBufferClass::AppendText(const char16_t* text) {
  const int64_t length = StringLength(text);
  // Summed in 64 bits so a huge length cannot wrap. With capacity 11 and 6 used, "abcd" needs 5
  // and just fits. Without a block even "" fails here (1 > 0), which keeps the null write position
  // from being written.
  if (static_cast<int64_t>(UsedChars()) + length + 1 > m_nCapacity) return 0;
  m_pCurrent = m_pWrite;
  if (length > 0) std::memcpy(m_pWrite, text, static_cast<size_t>(length) * sizeof(char16_t));
  m_pWrite[length] = 0;
  m_pWrite += length + 1;
  return 1;
}

char16_t* strBufferClass::Current() const { return m_pCurrent; }

void strBufferClass::Next() {
  if (m_pCurrent == nullptr) return;
  // Bounded by the block: text the caller placed with Advance may fill it.
  const char16_t* end = m_pBase + m_nCapacity;
  while (m_pCurrent < end && *m_pCurrent != 0) ++m_pCurrent;
  // At the end of the block there is no terminator to step over.
  if (m_pCurrent < end) ++m_pCurrent;
}

void strBufferClass::Rewind() { m_pCurrent = m_pBase; }

// Only string starts are compared, so a pos inside a string is not found; a failed search leaves
// current where HasMore is 0.
int32_t strBufferClass::SeekTo(const char16_t* pos) {
  Rewind();
  while (HasMore()) {
    if (m_pCurrent == pos) return 1;
    Next();
  }
  return 0;
}

int32_t strBufferClass::HasMore() const { return m_pBase != nullptr && m_pCurrent < m_pWrite; }

char16_t* strBufferClass::WritePosition() const { return m_pWrite; }

void strBufferClass::Advance(int32_t n) {
  if (m_pBase == nullptr || n <= 0) return;
  const int32_t room = FreeChars();
  m_pWrite += n < room ? n : room;
}

int32_t strBufferClass::UsedChars() const {
  if (m_pBase == nullptr) return 0;
  return static_cast<int32_t>(m_pWrite - m_pBase);
}

int32_t strBufferClass::FreeChars() const {
  if (m_pBase == nullptr) return 0;
  return m_nCapacity - UsedChars();
}
