#pragma once
// A debug object that records what reaches it, for tests of the messages a
// service reports. Its storage comes from malloc, so it never disturbs a
// test that counts or fails the memory manager's blocks, and it may be
// written from many threads. RecordMessages attaches one to g_pDebug for a
// scope.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "platform/text.h"
#include "tests/support/malloc_allocator.h"

class RecordingDebug : public dbgIDebugClass {
 public:
  struct Line {
    int32_t kind;
    std::u16string owner;
    std::u16string text;  // "" for a null text
    const char16_t* ownerAddress;  // the owner as handed (null stays null)
  };

  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t) override {}
  void WriteMessage(int32_t kind, const char16_t* owner, const char16_t* text) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lines.push_back(
        {kind, MallocText(owner != nullptr ? owner : u""), MallocText(text != nullptr ? text : u""), owner});
  }

  // Every line so far, in order.
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<Line> out;
    for (const Stored& line : m_lines) {
      out.push_back({line.kind, std::u16string(line.owner.begin(), line.owner.end()),
                     std::u16string(line.text.begin(), line.text.end()), line.ownerAddress});
    }
    return out;
  }
  // Every line so far; then they are forgotten.
  std::vector<Line> Take() {
    std::vector<Line> out = Lines();
    Clear();
    return out;
  }
  // The texts of one kind, in order.
  std::vector<std::u16string> Texts(int32_t kind) {
    std::vector<std::u16string> out;
    for (const Line& line : Lines()) {
      if (line.kind == kind) out.push_back(line.text);
    }
    return out;
  }
  // Every text, in UTF-8, in order.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const Line& line : Lines()) out.push_back(WideToUtf8(line.text.c_str()));
    return out;
  }
  std::vector<int32_t> Kinds() {
    std::vector<int32_t> out;
    for (const Line& line : Lines()) out.push_back(line.kind);
    return out;
  }
  // The lines of one kind.
  int32_t Count(int32_t kind) {
    std::lock_guard<std::mutex> hold(m_mutex);
    int32_t count = 0;
    for (const Stored& line : m_lines) count += line.kind == kind ? 1 : 0;
    return count;
  }
  bool Empty() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_lines.empty();
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lines.clear();
  }

 private:
  struct Stored {
    int32_t kind;
    MallocText owner;
    MallocText text;
    const char16_t* ownerAddress;
  };
  std::mutex m_mutex;
  MallocVector<Stored> m_lines;
};

// A RecordingDebug attached to g_pDebug for a scope (the previous debug
// object comes back at its end).
class RecordMessages : public RecordingDebug {
 public:
  RecordMessages() : m_previous(g_pDebug) { g_pDebug = this; }
  ~RecordMessages() { g_pDebug = m_previous; }
  RecordMessages(const RecordMessages&) = delete;
  RecordMessages& operator=(const RecordMessages&) = delete;

 private:
  dbgIDebugClass* m_previous;
};
