#pragma once
// What the application shell tests share: a window class registered once per
// program, a window that records the messages its procedure gets (in one
// event list with the message callbacks, so tests see who came first), and a
// fixture that makes a fresh shell object the glue's g_pApplicationShell
// with the window as g_hWnd.
//
// The window procedure does what the main window does with WM_CLOSE: it
// requests the quit on g_pApplicationShell, then lets the default procedure
// destroy the window. Everything else goes to the default procedure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "glue/module_variables.h"
#include "interfaces/app_application_shell.h"
#include "platform/window.h"
#include "shell/application_shell.h"

namespace apptest {

// One thing that happened: who ("proc", or a callback's name), the message
// and its parameters.
struct Event {
  std::string who;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const Event& other) const {
    return who == other.who && message == other.message && wParam == other.wParam && lParam == other.lParam;
  }
};

inline std::mutex& EventMutex() {
  static std::mutex mutex;
  return mutex;
}
inline std::vector<Event>& EventList() {
  static std::vector<Event> events;
  return events;
}
inline void Record(const std::string& who, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> hold(EventMutex());
  EventList().push_back({who, message, wParam, lParam});
}
// The callbacks' events and the procedure's for messages from kWmUser on
// (the platform's own traffic, such as Win32's WM_NCCREATE or
// WM_GETMINMAXINFO, left out), then cleared.
inline std::vector<Event> TakeUserEvents() {
  std::lock_guard<std::mutex> hold(EventMutex());
  std::vector<Event> out;
  for (const Event& e : EventList()) {
    if (e.who != "proc" || e.message >= kWmUser) out.push_back(e);
  }
  EventList().clear();
  return out;
}
// How many times the procedure got message since the last clear.
inline int CountProc(uint32_t message) {
  std::lock_guard<std::mutex> hold(EventMutex());
  int n = 0;
  for (const Event& e : EventList()) n += e.who == "proc" && e.message == message ? 1 : 0;
  return n;
}
inline void ClearEvents() {
  std::lock_guard<std::mutex> hold(EventMutex());
  EventList().clear();
}

inline intptr_t RecordingProc(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Record("proc", message, wParam, lParam);
  if (message == kWmClose && g_pApplicationShell != nullptr) g_pApplicationShell->RequestQuit();
  return WinDefWindowProc(window, message, wParam, lParam);
}

inline const char16_t* TestClassName() {
  static const char16_t* name = [] {
    platformWindowClass wc = {};
    wc.name = u"kestrovaAppTestClass";
    wc.style = kCsHRedraw | kCsVRedraw;
    wc.procedure = RecordingProc;
    wc.instance = WinProgramInstance();
    wc.blackBackground = 1;
    EXPECT_NE(WinRegisterClass(wc), 0);
    return wc.name;
  }();
  return name;
}

// A visible top-most pop-up window of the test class.
inline platformWindow NewWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  return WinCreateWindow(kWsExTopMost, TestClassName(), u"Kestrova test", kWsPopup | kWsVisible, x, y,
                         width, height, WinProgramInstance());
}

// Takes and dispatches every waiting message of window (none left for the
// next test).
inline void Drain(platformWindow window) {
  platformMessage message;
  for (int i = 0; i < 10000 && WinPeekMessage(window, &message); ++i) WinDispatchMessage(message);
}

// The cursor display count (raised and lowered again).
inline int32_t CursorCount() {
  const int32_t raised = WinShowCursor(1);
  WinShowCursor(0);
  return raised - 1;
}

// Sets an environment variable for the rest of the program ("" unsets it
// for the folder and screen rules, which skip empty values).
inline void SetEnvironment(const std::string& name, const std::string& value) {
  static std::deque<std::string> texts;
  texts.push_back(name + "=" + value);
  putenv(texts.back().data());
}

// A fresh shell object as g_pApplicationShell and a window as g_hWnd (the
// window's handles given to the object as the main window gives them).
class ShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_shell = std::make_unique<appApplicationShellClass>();
    m_previousShell = g_pApplicationShell;
    g_pApplicationShell = m_shell.get();
    m_window = NewWindow(100, 50, 640, 480);
    ASSERT_NE(m_window, nullptr);
    g_hWnd = m_window;
    m_shell->SetWindowHandles(m_window, WinProgramInstance(), &g_ApplicationGuid);
    Drain(m_window);
    ClearEvents();
  }
  void TearDown() override {
    Drain(m_window);
    // A test may end with WM_QUIT waiting (posted but not taken).
    platformMessage message;
    while (WinPeekMessage(nullptr, &message)) WinDispatchMessage(message);
    WinDestroyWindow(m_window);
    g_hWnd = nullptr;
    g_pApplicationShell = m_previousShell;
    m_shell.reset();
    ClearEvents();
  }

  appApplicationShellClass& Shell() { return *m_shell; }
  platformWindow Window() const { return m_window; }

 private:
  std::unique_ptr<appApplicationShellClass> m_shell;
  appIApplicationShellClass* m_previousShell = nullptr;
  platformWindow m_window = nullptr;
};

}  // namespace apptest
