#pragma once
// Helpers for the catalog tests: a fresh folder per test, a recorder of
// reported messages, a memory manager that fails on demand, and a writer of
// catalog files byte by byte (so that tests can build damaged ones).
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

namespace cattest {

// A folder under the system's temporary folder, removed at the end. Paths
// come in the system's own form (backslashes; "\tmp\..." on POSIX).
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = std::filesystem::temp_directory_path() /
             ("kestrova-cat-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_root);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::u16string Path(const std::u16string& below = u"") const {
    std::u16string path = m_root.u16string();
    for (char16_t& c : path) {
      if (c == u'/') c = u'\\';
    }
    if (!below.empty()) path += u"\\" + below;
    return path;
  }
  // The native path of a file below the folder ("a\\b" with backslashes).
  std::filesystem::path Native(const std::u16string& below = u"") const {
    std::u16string rel = below;
    for (char16_t& c : rel) {
      if (c == u'\\') c = u'/';
    }
    return rel.empty() ? m_root : m_root / std::filesystem::path(rel);
  }
  void Write(const std::u16string& below, const std::string& bytes) const {
    const auto path = Native(below);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const std::u16string& below) const {
    std::ifstream in(Native(below), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path m_root;
};

template <class T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <class U>
  MallocAllocator(const MallocAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  bool operator==(const MallocAllocator<U>&) const { return true; }
};

// Records every reported message while it exists (installed as g_pDebug).
// Its own storage comes from malloc, so that it never disturbs a test that
// counts the blocks of the memory manager.
class MessageRecorder final : public dbgIDebugClass {
 public:
  MessageRecorder() : m_previous(g_pDebug) { g_pDebug = this; }
  ~MessageRecorder() { g_pDebug = m_previous; }
  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t) override {}
  void WriteMessage(int32_t kind, const char16_t*, const char16_t* text) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_kinds.push_back(kind);
    m_texts.emplace_back(text != nullptr ? text : u"");
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<std::string> texts;
    for (const auto& t : m_texts) texts.push_back(WideToUtf8(t.c_str()));
    return texts;
  }
  std::vector<int32_t> Kinds() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return std::vector<int32_t>(m_kinds.begin(), m_kinds.end());
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_texts.clear();
    m_kinds.clear();
  }

 private:
  dbgIDebugClass* m_previous;
  using Text = std::basic_string<char16_t, std::char_traits<char16_t>, MallocAllocator<char16_t>>;
  std::mutex m_mutex;
  std::vector<Text, MallocAllocator<Text>> m_texts;
  std::vector<int32_t, MallocAllocator<int32_t>> m_kinds;
};

// Serves blocks from malloc and fails the allocation numbered n (1 is the
// first after FailAt). Installed as g_pMemoryManager between Attach and
// Detach. Lives for the whole program (the glue may ask it about blocks
// later): use Instance().
class FailingMemory final : public memIMemoryManagerClass {
 public:
  static FailingMemory& Instance() {
    static FailingMemory* memory = new (std::malloc(sizeof(FailingMemory))) FailingMemory;
    return *memory;
  }
  void Attach() { g_pMemoryManager = this; }
  void Detach() { g_pMemoryManager = nullptr; }
  // Fails allocation number n (counting from 1 after this call); 0 never.
  void FailAt(int64_t n) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls = 0;
    m_failAt = n;
    m_failed = false;
    m_largest = 0;
  }
  bool Failed() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_failed;
  }
  int64_t Calls() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_calls;
  }
  std::size_t Live() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_live.size();
  }
  // The largest block asked for since FailAt.
  uint32_t Largest() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_largest;
  }

  void* Allocate(uint32_t size, int32_t, int32_t, const char16_t*) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    const int64_t call = ++m_calls;
    if (size > m_largest) m_largest = size;
    if ((m_failAt != 0 && call == m_failAt) || size == 0) {
      m_failed = m_failed || size != 0;
      return nullptr;
    }
    void* block = std::malloc(size);
    if (block != nullptr) m_live.insert(block);
    return block;
  }
  void Free(void* block) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (block != nullptr && m_live.erase(block) != 0) std::free(block);
  }
  void ReservedA(intptr_t) override {}
  void CompactMemory() override {}
  void ReservedB(int32_t) override {}
  int32_t OwnsBlock(const void* block) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_live.count(const_cast<void*>(block)) != 0 ? 1 : 0;
  }

 private:
  std::mutex m_mutex;
  int64_t m_calls = 0;
  int64_t m_failAt = 0;
  bool m_failed = false;
  uint32_t m_largest = 0;
  std::set<void*, std::less<void*>, MallocAllocator<void*>> m_live;
};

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
