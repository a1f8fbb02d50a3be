#pragma once
// A debug object that records what reaches it, for tests of the messages a
// service reports. Attach it to g_pDebug for the duration of a test.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"

class RecordingDebug final : public dbgIDebugClass {
 public:
  struct Line {
    int32_t kind;
    std::u16string text;
  };

  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t) override {}
  void WriteMessage(int32_t kind, const char16_t*, const char16_t* text) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lines.push_back({kind, text != nullptr ? text : u""});
  }

  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<Line> m_lines;
};

// Attaches a RecordingDebug to g_pDebug for a scope.
class RecordMessages {
 public:
  RecordMessages() : m_previous(g_pDebug) { g_pDebug = &m_debug; }
  ~RecordMessages() { g_pDebug = m_previous; }
  RecordMessages(const RecordMessages&) = delete;
  RecordMessages& operator=(const RecordMessages&) = delete;
  std::vector<RecordingDebug::Line> Lines() { return m_debug.Lines(); }

 private:
  RecordingDebug m_debug;
  dbgIDebugClass* m_previous;
};
