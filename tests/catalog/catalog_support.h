#pragma once
// Helpers for the catalog tests: a fresh folder per test, a recorder of
// reported messages and a memory manager that fails on demand (all three
// from tests/support), and a writer of catalog files byte by byte (so that
// tests can build damaged ones).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "interfaces/mem_memory_manager.h"
#include "platform/text.h"
#include "tests/support/fake_memory_manager.h"
#include "tests/support/recording_debug.h"
#include "tests/support/temp_folder.h"

namespace cattest {

using ::TempFolder;

using MessageRecorder = RecordMessages;

// The memory manager of the tests that make allocations fail; it lives for
// the whole program (the glue may ask it about blocks later).
inline FakeMemoryManager& FailingMemory() {
  static FakeMemoryManager& memory = NewImmortalFake();
  return memory;
}

// Little-endian bytes of a catalog file.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    m_data.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& I32(int64_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return U8(u).U8(u >> 8).U8(u >> 16).U8(u >> 24);
  }
  // UTF-16LE text, with the terminator when terminate.
  Bytes& Wide(const std::u16string& text, bool terminate = true) {
    for (char16_t c : text) U16(c);
    if (terminate) U16(0);
    return *this;
  }
  Bytes& Narrow(const std::string& text, bool terminate = true) {
    for (char c : text) U8(static_cast<uint8_t>(c));
    if (terminate) U8(0);
    return *this;
  }
  Bytes& Raw(const std::string& bytes) {
    m_data += bytes;
    return *this;
  }
  std::size_t Size() const { return m_data.size(); }
  const std::string& Data() const { return m_data; }

 private:
  std::string m_data;
};

struct Member {
  std::u16string name;
  std::string data;
};

// A well-formed version 1 catalog of members (shared contents are not
// folded: each member's data follows in order), with the extensions given.
inline std::string VersionOne(const std::vector<Member>& members, const std::vector<std::u16string>& extensions) {
  int64_t table = 24;
  for (const Member& m : members) table += 12 + 2 * (m.name.size() + 1);
  for (const std::u16string& e : extensions) table += 4 + 2 * (e.size() + 1);
  Bytes b;
  b.Wide(u"CAT").U16(1).U16(0).I32(static_cast<int64_t>(members.size())).I32(static_cast<int64_t>(extensions.size()));
  int64_t data = 0;
  for (const Member& m : members) data += static_cast<int64_t>(m.data.size());
  b.I32(data);
  int64_t offset = table;
  for (const Member& m : members) {
    b.I32(offset).I32(static_cast<int64_t>(m.data.size())).I32(2 * static_cast<int64_t>(m.name.size() + 1)).Wide(m.name);
    offset += static_cast<int64_t>(m.data.size());
  }
  for (const std::u16string& e : extensions) b.I32(2 * static_cast<int64_t>(e.size() + 1)).Wide(e);
  for (const Member& m : members) b.Raw(m.data);
  return b.Data();
}

}  // namespace cattest
