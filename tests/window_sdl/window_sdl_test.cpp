// The SDL face of the POSIX window layer on a real display: the window as
// the display shows it, and the display's events as the messages a window
// procedure gets. Keys and pointer moves come from xdotool through the X
// server; the close button's request is the event SDL makes of it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/sdl_window.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "tests/support/xdotool.h"

namespace {

struct Got {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

std::vector<Got>& Seen() {
  static std::vector<Got> seen;
  return seen;
}

intptr_t Recorder(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Seen().push_back({message, wParam, lParam});
  if (message == kWmClose) return 0;  // kept: the test destroys the window
  return WinDefWindowProc(window, message, wParam, lParam);
}

using sandbox::Xdotool;

// Pumps the window's messages for up to ms, until one is message.
bool PumpUntil(platformWindow window, uint32_t message, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool found = false;
  while (!found && std::chrono::steady_clock::now() < end) {
    platformMessage m;
    while (WinPeekMessage(window, &m)) {
      WinDispatchMessage(m);
      found = found || m.message == message;
    }
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return found;
}

std::vector<Got> Taken(std::initializer_list<uint32_t> messages) {
  std::vector<Got> out;
  for (const Got& g : Seen()) {
    for (uint32_t m : messages) {
      if (g.message == m) out.push_back(g);
    }
  }
  return out;
}

class SdlWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platformWindowClass c{};
    c.name = u"kvSdlTest";
    c.procedure = Recorder;
    c.instance = WinProgramInstance();
    WinRegisterClass(c);
  }
  void SetUp() override {
    ASSERT_EQ(WinIsHeadless(), 0) << "KESTROVA_VIDEO=sdl and a display are needed";
    m_window = WinCreateWindow(0, u"kvSdlTest", u"Kestrova SDL test \u00e9", kWsPopup | kWsVisible, 40, 30, 320,
                               200, WinProgramInstance());
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(PumpUntil(m_window, kWmSetFocus)) << "the new window never got the focus";
    Seen().clear();
  }
  void TearDown() override {
    WinDestroyWindow(m_window);
    platformMessage m;
    while (WinPeekMessage(nullptr, &m)) WinDispatchMessage(m);
    Seen().clear();
  }
  // The window's X id, as xdotool names windows.
  std::u16string XId() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(WinSdlWindow(m_window), &info) || info.subsystem != SDL_SYSWM_X11) return u"";
    const std::string digits = std::to_string(info.info.x11.window);
    return std::u16string(digits.begin(), digits.end());
  }
  platformWindow m_window = nullptr;
};

}  // namespace

// The window is on the display with the title, place and size asked for,
// shown, and the monitors are the display's.
TEST_F(SdlWindow, AppearsWithItsTitleAndSize) {
  SDL_Window* sdl = WinSdlWindow(m_window);
  ASSERT_NE(sdl, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Kestrova SDL test \xc3\xa9");
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  SDL_GetWindowPosition(sdl, &x, &y);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN, 0u);
  EXPECT_EQ(WinGetFocus(), m_window);
  // The X server knows it by its title.
  EXPECT_EQ(Xdotool({u"search", u"--name", u"Kestrova SDL test"}), 0);

  SDL_Rect display{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  EXPECT_EQ(WinSystemMetric(kSmCxScreen), display.w);
  EXPECT_EQ(WinSystemMetric(kSmCyScreen), display.h);
  platformMonitorInfo info{};
  ASSERT_EQ(WinMonitorFromRect({0, 0, 10, 10}, &info), 1);
  EXPECT_EQ(info.primary, 1);
  EXPECT_EQ(info.monitor.right - info.monitor.left, display.w);

  // A handle of no SDL window has none; a destroyed one neither.
  EXPECT_EQ(WinSdlWindow(nullptr), nullptr);
  EXPECT_EQ(WinSdlWindow(reinterpret_cast<platformWindow>(0x10010)), nullptr);
  platformWindow gone = WinCreateWindow(0, u"kvSdlTest", u"gone", 0, 0, 0, 10, 10, WinProgramInstance());
  ASSERT_NE(gone, nullptr);
  EXPECT_NE(WinSdlWindow(gone), nullptr);
  WinDestroyWindow(gone);
  EXPECT_EQ(WinSdlWindow(gone), nullptr);
}

// Keys typed on the display reach the procedure as Win32 sends them:
// WM_KEYDOWN with the virtual key and key data, WM_CHAR where the key
// types one, WM_KEYUP with the previous-state and transition bits.
TEST_F(SdlWindow, KeysArriveAsKeyMessages) {
  struct Key {
    const char16_t* name;  // xdotool's
    uintptr_t virtualKey;
    uint32_t scanCode;
    bool extended;
    uintptr_t typed;       // WM_CHAR, 0 for none
  };
  const Key keys[] = {
      {u"Escape", 0x1B, 0x01, false, 0x1B}, {u"Return", 0x0D, 0x1C, false, 0x0D},
      {u"a", 'A', 0x1E, false, 'a'},        {u"Left", 0x25, 0x4B, true, 0},
      {u"F12", 0x7B, 0x58, false, 0},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(std::string(k.name, k.name + std::char_traits<char16_t>::length(k.name)));
    Seen().clear();
    ASSERT_EQ(Xdotool({u"key", u"--window", XId(), k.name}), 0);
    ASSERT_TRUE(PumpUntil(m_window, kWmKeyUp));
    const std::vector<Got> got = Taken({kWmKeyDown, kWmChar, kWmKeyUp});
    ASSERT_EQ(got.size(), k.typed != 0 ? 3u : 2u);
    EXPECT_EQ(got[0].message, kWmKeyDown);
    EXPECT_EQ(got[0].wParam, k.virtualKey);
    const uint32_t down = static_cast<uint32_t>(got[0].lParam);
    EXPECT_EQ(down & 0xFFFFu, 1u);
    EXPECT_EQ((down >> 16) & 0xFFu, k.scanCode);
    EXPECT_EQ((down >> 24) & 1u, k.extended ? 1u : 0u);
    EXPECT_EQ(down >> 30, 0u);
    if (k.typed != 0) {
      EXPECT_EQ(got[1].message, kWmChar);
      EXPECT_EQ(got[1].wParam, k.typed);
    }
    EXPECT_EQ(got.back().message, kWmKeyUp);
    EXPECT_EQ(got.back().wParam, k.virtualKey);
    EXPECT_EQ(static_cast<uint32_t>(got.back().lParam) >> 30, 3u);
  }
}

// The pointer in the client area: WM_SETCURSOR (the window, HTCLIENT and the
// mouse message) before WM_MOUSEMOVE at client coordinates, and a click as
// WM_LBUTTONDOWN with MK_LBUTTON, then WM_LBUTTONUP.
TEST_F(SdlWindow, PointerArrivesAsMouseMessages) {
  // From somewhere else first: a pointer already there would not move.
  ASSERT_EQ(Xdotool({u"mousemove", u"--window", XId(), u"5", u"5"}), 0);
  PumpUntil(m_window, kWmMouseMove, 500);
  Seen().clear();
  ASSERT_EQ(Xdotool({u"mousemove", u"--window", XId(), u"25", u"17"}), 0);
  ASSERT_TRUE(PumpUntil(m_window, kWmMouseMove));
  std::vector<Got> got = Taken({kWmSetCursor, kWmMouseMove});
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].message, kWmSetCursor);
  EXPECT_EQ(got[0].wParam, reinterpret_cast<uintptr_t>(m_window));
  EXPECT_EQ(got[0].lParam, static_cast<intptr_t>(kHtClient | kWmMouseMove << 16));
  EXPECT_EQ(got.back().message, kWmMouseMove);
  EXPECT_EQ(got.back().lParam, static_cast<intptr_t>(25 | 17 << 16));

  Seen().clear();
  ASSERT_EQ(Xdotool({u"click", u"--window", XId(), u"1"}), 0);
  ASSERT_TRUE(PumpUntil(m_window, kWmLButtonUp));
  got = Taken({kWmLButtonDown, kWmLButtonUp});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, kWmLButtonDown);
  EXPECT_EQ(got[0].wParam & kMkLButton, kMkLButton);
  EXPECT_EQ(got[1].message, kWmLButtonUp);
  EXPECT_EQ(got[1].wParam & kMkLButton, 0u);
}

// The close button and a termination signal both reach the procedure as
// WM_CLOSE; the window stays until its procedure lets it go.
TEST_F(SdlWindow, CloseButtonAndSignalArriveAsClose) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(WinSdlWindow(m_window));
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  ASSERT_TRUE(PumpUntil(m_window, kWmClose));
  EXPECT_EQ(Taken({kWmClose}).size(), 1u);

  Seen().clear();
  TerminationSignalsInstall();  // as the program's entry does
  std::raise(SIGTERM);
  const bool closed = PumpUntil(m_window, kWmClose);
  TerminationSignalsRestore();
  ASSERT_TRUE(closed);
  EXPECT_EQ(Taken({kWmClose}).size(), 1u);
  EXPECT_EQ(WinIsWindow(m_window), 1);
}

// The focus leaving for another window and coming back: WM_ACTIVATE
// (WA_INACTIVE) and WM_KILLFOCUS, then WM_ACTIVATE (WA_ACTIVE) and
// WM_SETFOCUS; the focus and foreground follow. (A window manager may add
// changes of its own on the way: the last word counts.)
TEST_F(SdlWindow, FocusChangesArriveAsActivation) {
  // The last WM_ACTIVATE's state and whether WM_SETFOCUS came after the last
  // WM_KILLFOCUS, once the changes have settled.
  const auto settled = [this](uint32_t until, uintptr_t* activation, bool* focused) {
    EXPECT_TRUE(PumpUntil(m_window, until));
    PumpUntil(m_window, kWmUser, 400);  // whatever follows (nothing posts kWmUser)
    *activation = 99;
    *focused = false;
    for (const Got& g : Seen()) {
      if (g.message == kWmActivate) *activation = g.wParam & 0xFFFFu;
      if (g.message == kWmSetFocus || g.message == kWmKillFocus) *focused = g.message == kWmSetFocus;
    }
  };
  platformWindow other = WinCreateWindow(0, u"kvSdlTest", u"other", kWsPopup | kWsVisible, 400, 300, 100, 100,
                                         WinProgramInstance());
  ASSERT_NE(other, nullptr);
  uintptr_t activation = 0;
  bool focused = true;
  settled(kWmKillFocus, &activation, &focused);
  EXPECT_EQ(activation, kWaInactive);
  EXPECT_FALSE(focused);
  EXPECT_EQ(WinGetFocus(), other);

  Seen().clear();
  WinSetFocus(m_window);
  settled(kWmSetFocus, &activation, &focused);
  EXPECT_EQ(activation, kWaActive);
  EXPECT_TRUE(focused);
  EXPECT_EQ(WinGetFocus(), m_window);
  EXPECT_EQ(WinGetForegroundWindow(), m_window);
  WinDestroyWindow(other);
}

// Moved from outside (here by xdotool), the window reports WM_MOVE with its
// new place, and its rectangle follows.
TEST_F(SdlWindow, MovedFromOutsideTheRecordFollows) {
  ASSERT_EQ(Xdotool({u"windowmove", XId(), u"90", u"70"}), 0);
  ASSERT_TRUE(PumpUntil(m_window, kWmMove));
  const std::vector<Got> got = Taken({kWmMove});
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().lParam, static_cast<intptr_t>(90 | 70 << 16));
  platformRect r{};
  ASSERT_EQ(WinGetWindowRect(m_window, &r), 1);
  EXPECT_EQ(r.left, 90);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 200);
}
