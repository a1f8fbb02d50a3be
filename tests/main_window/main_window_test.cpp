// The main window in-process, over a real core: the monitor it covers and
// the lines it logs, and its window procedure's table with modules that
// record the activation notices they get.
//
// While a core is up the glue puts every allocation into the core's private
// heap, which the stop destroys; so the tests note what they see in fixed
// storage and check it once the core is down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_system.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "interfaces/app_application_shell.h"
#include "interfaces/dbg_debug.h"
#include "interfaces/game_modules.h"
#include "interfaces/int_interface_manager.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/core_startup.h"
#include "shell/main_window.h"
#include "shell/run_loop.h"
#include "shell/shell_settings.h"

namespace {

// The notices the fake modules got, in order: tag letter and value (-1 for
// "NET" OnDeactivate).
struct Notice {
  char module;  // 'I', 'D', 'G', 'N'
  int32_t value;
  bool operator==(const Notice&) const = default;
};

struct Notices {
  Notice items[64];
  int32_t count = 0;
  void Add(char module, int32_t value) {
    if (count < 64) items[count++] = Notice{module, value};
  }
  std::vector<Notice> Vector() const { return std::vector<Notice>(items, items + count); }
};

Notices g_notices;

std::ostream& operator<<(std::ostream& out, const Notice& n) { return out << n.module << n.value; }

class FakeInput final : public inpIInputManagerClass {
 public:
  void SetActive(int32_t active) override { g_notices.Add('I', active); }
};
class FakeDisplay final : public dspIDisplayManagerClass {
 public:
  void SetActive(int32_t active) override { g_notices.Add('D', active); }
};
class FakeGraphics final : public gfxIGraphicsEngineClass {
 public:
  void SetActive(int32_t active) override { g_notices.Add('G', active); }
};
class FakeNetwork final : public netINetworkLayerClass {
 public:
  void OnDeactivate() override { g_notices.Add('N', -1); }
};

FakeInput s_input;
FakeDisplay s_display;
FakeGraphics s_graphics;
FakeNetwork s_network;

void RegisterFakes() {
  g_pInterfaceManager->RegisterInterface(kInputManagerTag, static_cast<inpIInputManagerClass*>(&s_input), nullptr);
  g_pInterfaceManager->RegisterInterface(kDisplayManagerTag, static_cast<dspIDisplayManagerClass*>(&s_display), nullptr);
  g_pInterfaceManager->RegisterInterface(kGraphicsEngineTag, static_cast<gfxIGraphicsEngineClass*>(&s_graphics), nullptr);
  g_pInterfaceManager->RegisterInterface(kNetworkLayerTag, static_cast<netINetworkLayerClass*>(&s_network), nullptr);
}

void UnregisterFakes() {
  for (const char16_t* tag : {kInputManagerTag, kDisplayManagerTag, kGraphicsEngineTag, kNetworkLayerTag}) {
    g_pInterfaceManager->UnregisterInterface(tag);
  }
}

// The window's end as the program's exit sequence takes it down.
void DestroyMainWindow() {
  g_nMainWindowClosing = 1;
  WinDestroyWindow(g_hWnd);
  g_hWnd = nullptr;  // the next test's core starts without a window
}

class TempFolder {
 public:
  TempFolder() {
    static int serial = 0;
    m_path = std::filesystem::temp_directory_path() /
             ("kestrova-window-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
              std::to_string(serial++));
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The texts of the log lines in folder\debug.out.
std::vector<std::string> LogTexts(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::ifstream in(folder / "debug.out", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(": ", 24);
    if (colon != std::string::npos) out.push_back(line.substr(colon + 2));
  }
  return out;
}

std::string RectText(const platformRect& r) {
  return "[(" + std::to_string(r.left) + "," + std::to_string(r.top) + "),(" + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + ")]";
}

}  // namespace

// The window covers the whole monitor that the requested rectangle overlaps
// most (the primary one for an empty rectangle at the origin), and says so
// in three lines. With KESTROVA_MONITORS the POSIX stand-in has a second
// monitor to the right of the first; Windows has whatever monitors it has,
// and the expectation comes from the platform's own monitor look-up.
TEST(MainWindow, CoversTheChosenMonitorAndLogsIt) {
  SysSetEnvironment(u"KESTROVA_MONITORS", u"1920x1080,1280x1024");
  struct Case {
    platformRect requested;  // left, top, right, bottom from the [Window] settings
  };
  const Case cases[] = {{{0, 0, 0, 0}}, {{2000, 100, 2800, 700}}, {{1800, 0, 2100, 500}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(RectText(c.requested));
    TempFolder folder;
    platformMonitorInfo expected{};
    const bool described = WinMonitorFromRect(c.requested, &expected) != 0;

    ASSERT_TRUE(InitializeCore());
    GetDebugObject().SetLogDirectory(folder.Path().u16string().c_str());
    g_pDebug->SetOutputLevel(4);
    ShellSettings& settings = ProcessShellSettings();
    settings.nWindowPosX = c.requested.left;
    settings.nWindowPosY = c.requested.top;
    settings.nWindowWidth = c.requested.right - c.requested.left;
    settings.nWindowHeight = c.requested.bottom - c.requested.top;
    const int32_t created = CreateMainWindow(WinProgramInstance(), kSwShowNormal);
    platformRect window{};
    WinGetWindowRect(g_hWnd, &window);
    const int32_t topMost = WinIsTopMost(g_hWnd);
    const kvWindowHandle shellWindow = g_pApplicationShell->GetWindowHandle();
    const kvWindowHandle mainWindow = g_hWnd;
    const kvGuid guid = g_ApplicationGuid;
    const bool guidHanded = g_pApplicationShell->GetApplicationGuid() == &g_ApplicationGuid;
    DestroyMainWindow();
    ShutdownCore();
    settings = ShellSettings{};

    EXPECT_EQ(created, 1);
    EXPECT_EQ(shellWindow, mainWindow);
    EXPECT_TRUE(guidHanded);
    EXPECT_EQ(std::memcmp(&guid, &kApplicationGuid, sizeof guid), 0);
    EXPECT_EQ(topMost, 1);
    const std::vector<std::string> log = LogTexts(folder.Path());
    const std::string locating = "locating monitor for RECT" + RectText(c.requested) + "...";
    ASSERT_FALSE(log.empty());
    const std::string backend = "window backend: " + WideToUtf8(WinBackendName());
    EXPECT_NE(std::find(log.begin(), log.end(), backend), log.end()) << backend;
    size_t at = 0;
    while (at < log.size() && log[at] != locating) ++at;
    ASSERT_LT(at, log.size()) << locating;
    ASSERT_TRUE(described);
    ASSERT_LT(at + 2, log.size());
    EXPECT_EQ(log[at + 1], "mi.rcMonitor=" + RectText(expected.monitor) + "...");
    EXPECT_EQ(log[at + 2], "mi.rcWork   =" + RectText(expected.work) + "...");
    EXPECT_EQ(RectText(window), RectText(expected.monitor));
  }
  SysSetEnvironment(u"KESTROVA_MONITORS", nullptr);
}

// The rectangle of the [Window] settings: the sums exact where they fit in
// 32 bits, held at the limit where they would not (never wrapped round).
TEST(MainWindow, RequestedRectangleHoldsItsEdgesInRange) {
  constexpr int32_t kMax = INT32_MAX;
  constexpr int32_t kMin = INT32_MIN;
  struct Case {
    int32_t x, y, width, height;
    platformRect expected;
  };
  const Case cases[] = {
      {0, 0, 0, 0, {0, 0, 0, 0}},
      {2000, 100, 800, 600, {2000, 100, 2800, 700}},
      {-1280, -50, 1280, 1024, {-1280, -50, 0, 974}},
      {100, 100, -300, -200, {100, 100, -200, -100}},
      {kMax - 10, kMax - 10, 10, 10, {kMax - 10, kMax - 10, kMax, kMax}},
      {kMax, kMax, kMax, kMax, {kMax, kMax, kMax, kMax}},
      {kMax - 10, 0, 11, 1080, {kMax - 10, 0, kMax, 1080}},
      {1920, 0, kMax, kMax, {1920, 0, kMax, kMax}},
      {kMin, kMin, -1, kMin, {kMin, kMin, kMin, kMin}},
      {kMin, 0, kMax, 10, {kMin, 0, -1, 10}},
      {kMax, 0, kMin, 10, {kMax, 0, -1, 10}},
  };
  for (const Case& c : cases) {
    ShellSettings settings;
    settings.nWindowPosX = c.x;
    settings.nWindowPosY = c.y;
    settings.nWindowWidth = c.width;
    settings.nWindowHeight = c.height;
    const platformRect got = RequestedWindowRectangle(settings);
    EXPECT_EQ(RectText(got), RectText(c.expected))
        << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
}

// The settings at the ends of the range make the rectangle at the far edge
// of the coordinates, which overlaps no monitor: the window covers the
// primary one and the log names the rectangle as it was held.
TEST(MainWindow, ExtremeSettingsGiveThePrimaryMonitor) {
  SysSetEnvironment(u"KESTROVA_MONITORS", u"1920x1080,1280x1024");
  struct Case {
    int32_t x, y, width, height;
  };
  const Case cases[] = {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x));
    TempFolder folder;
    ShellSettings& settings = ProcessShellSettings();
    settings.nWindowPosX = c.x;
    settings.nWindowPosY = c.y;
    settings.nWindowWidth = c.width;
    settings.nWindowHeight = c.height;
    const platformRect requested = RequestedWindowRectangle(settings);
    platformMonitorInfo primary{};
    const bool described = WinMonitorFromRect(platformRect{0, 0, 1, 1}, &primary) != 0;

    ASSERT_TRUE(InitializeCore());
    GetDebugObject().SetLogDirectory(folder.Path().u16string().c_str());
    g_pDebug->SetOutputLevel(4);
    const int32_t created = CreateMainWindow(WinProgramInstance(), kSwShowNormal);
    platformRect window{};
    WinGetWindowRect(g_hWnd, &window);
    DestroyMainWindow();
    ShutdownCore();
    settings = ShellSettings{};

    EXPECT_EQ(created, 1);
    ASSERT_TRUE(described);
    EXPECT_EQ(primary.primary, 1);
    EXPECT_EQ(RectText(window), RectText(primary.monitor));
    const std::vector<std::string> log = LogTexts(folder.Path());
    const std::string locating = "locating monitor for RECT" + RectText(requested) + "...";
    EXPECT_NE(std::find(log.begin(), log.end(), locating), log.end()) << locating;
    EXPECT_NE(std::find(log.begin(), log.end(), "mi.rcMonitor=" + RectText(primary.monitor) + "..."), log.end());
  }
  SysSetEnvironment(u"KESTROVA_MONITORS", nullptr);
}

// The window procedure: activation and focus reach "APP" and the modules
// (the low word of WM_ACTIVATE, WM_ACTIVATEAPP's value, 0 for a lost focus;
// "NET" only for 0), the full-screen system commands compared whole, the
// cursor kept hidden, the close turned into the quit request, and nothing
// at all once the closing flag is set.
TEST(MainWindow, ProcedureTable) {
  struct Step {
    const char* name;
    int32_t windowed;
    uint32_t message;
    uintptr_t wParam;
  };
  const Step steps[] = {
      {"click activation", 1, kWmActivate, 0x00010002u},
      {"deactivation", 1, kWmActivate, kWaInactive},
      {"application active", 1, kWmActivateApp, 1},
      {"focus lost", 1, kWmKillFocus, 0},
      {"application inactive", 1, kWmActivateApp, 0},
      {"cursor in full-screen", 0, kWmSetCursor, 0},
      {"window menu", 0, kWmSysCommand, kScKeyMenu},
      {"monitor power", 0, kWmSysCommand, kScMonitorPower},
      {"maximise", 0, kWmSysCommand, kScMaximize},
      {"maximise, low bits set", 0, kWmSysCommand, kScMaximize | 2u},
      {"maximise when windowed", 1, kWmSysCommand, kScMaximize},
      {"closing: activation", 1, kWmActivate, kWaActive},
  };
  constexpr int32_t kSteps = static_cast<int32_t>(sizeof(steps) / sizeof(steps[0]));
  struct Seen {
    intptr_t result = -7;
    Notices notices;
    int32_t maximised = -1;
    int32_t active = -1;
  };
  static Seen seen[kSteps];
  static Notices beforeWindow;
  int32_t created = 0;
  int32_t pumpBeforeClose = -1;
  int32_t pumpAfterClose = -1;
  int32_t windowAfterClose = -1;

  ASSERT_TRUE(InitializeCore());
  RegisterFakes();
  g_notices = Notices{};
  NotifyActivation(2);  // no window yet: nothing at all
  beforeWindow = g_notices;
  created = CreateMainWindow(WinProgramInstance(), kSwShowNormal);
  for (int32_t i = 0; i < kSteps && created; ++i) {
    const Step& s = steps[i];
    SetWindowed(s.windowed);
    WinShowWindow(g_hWnd, kSwRestore);
    if (std::string(s.name).rfind("closing", 0) == 0) g_nMainWindowClosing = 1;
    const int32_t activeBefore = IsActive();
    g_notices = Notices{};
    seen[i].result = WinSendMessage(g_hWnd, s.message, s.wParam, 0);
    seen[i].notices = g_notices;
    seen[i].maximised = WinIsMaximized(g_hWnd);
    seen[i].active = IsActive() == activeBefore ? -2 : IsActive();  // -2: unchanged
    g_nMainWindowClosing = 0;
  }
  SetWindowed(0);
  pumpBeforeClose = PumpMessages();
  WinSendMessage(g_hWnd, kWmClose, 0, 0);
  pumpAfterClose = PumpMessages();
  windowAfterClose = WinIsWindow(g_hWnd);
  UnregisterFakes();
  DestroyMainWindow();
  ShutdownCore();

  ASSERT_EQ(created, 1);
  EXPECT_EQ(beforeWindow.count, 0);
  using N = Notice;
  const std::vector<std::vector<Notice>> expected = {
      {N{'I', 2}, N{'D', 2}, N{'G', 2}},
      {N{'I', 0}, N{'D', 0}, N{'G', 0}, N{'N', -1}},
      {N{'I', 1}, N{'D', 1}, N{'G', 1}},
      {N{'I', 0}, N{'D', 0}, N{'G', 0}, N{'N', -1}},
      {N{'I', 0}, N{'D', 0}, N{'G', 0}, N{'N', -1}},
      {}, {}, {}, {}, {}, {}, {},
  };
  const intptr_t handled = 0;
  for (int32_t i = 0; i < kSteps; ++i) {
    SCOPED_TRACE(steps[i].name);
    // The platform may add notices of its own before the shell's (a
    // deactivation that minimises the window, for instance): the shell's
    // own are the last ones.
    std::vector<Notice> got = seen[i].notices.Vector();
    const std::vector<Notice>& want = expected[i];
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<Notice>(got.end() - static_cast<ptrdiff_t>(want.size()), got.end()), want);
    if (want.empty()) {
      EXPECT_TRUE(got.empty());
    }
  }
  // Activation results are 0 and reach "APP" with the value passed on.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(seen[i].result, handled) << steps[i].name;
  EXPECT_EQ(seen[0].active, 2);
  EXPECT_EQ(seen[2].active, 1);
  // The cursor message is handled in full-screen.
  EXPECT_EQ(seen[5].result, 1);
  // The listed commands are dropped; one with other low bits is not listed
  // and gets the default processing, as does every command when windowed.
  EXPECT_EQ(seen[6].result, handled);
  EXPECT_EQ(seen[7].result, handled);
  EXPECT_EQ(seen[8].maximised, 0);
  EXPECT_EQ(seen[9].maximised, 1);
  EXPECT_EQ(seen[10].maximised, 1);
  // Once closing, nothing reaches "APP" either.
  EXPECT_EQ(seen[11].active, -2);
  // The close sets the quit request before the default processing destroys
  // the window.
  EXPECT_EQ(pumpBeforeClose, 1);
  EXPECT_EQ(pumpAfterClose, 0);
  EXPECT_EQ(windowAfterClose, 0);
}

// A window that cannot be created: 0, no window, and the cursor hidden all
// the same.
TEST(MainWindow, FailedCreation) {
  ASSERT_TRUE(InitializeCore());
  SetMainWindowCreationFailureForTesting(true);
  ShowMouseCursor(1);
  const int32_t before = WinShowCursor(1) - 1;
  WinShowCursor(0);
  const int32_t created = CreateMainWindow(WinProgramInstance(), kSwShowNormal);
  const kvWindowHandle window = g_hWnd;
  const int32_t after = WinShowCursor(1) - 1;
  WinShowCursor(0);
  SetMainWindowCreationFailureForTesting(false);
  ShowMouseCursor(1);
  ShutdownCore();

  EXPECT_EQ(created, 0);
  EXPECT_EQ(window, nullptr);
  EXPECT_GE(before, 0);
  EXPECT_LT(after, 0);
}

// Real focus changes on a real window system (Win32, SDL): another window of
// the program taking the focus reaches NotifyActivation with 0 through the
// platform's own messages, and the full-screen window minimises itself;
// given the focus back, the application is active again. The headless
// stand-in sends no focus messages of its own (the table above covers it).
TEST(MainWindow, FocusChangesReachTheShellAndMinimiseTheFullScreenWindow) {
  if (WinIsHeadless()) GTEST_SKIP() << "the headless stand-in has no focus changes of its own";
  static Notices lost;
  static Notices back;
  int32_t created = 0;
  int32_t minimisedAfterLoss = -1;
  int32_t activeAfterLoss = -1;
  int32_t activeAfterReturn = -1;
  // Pumps until done, then a little longer for what the change brings with
  // it (SDL on X11 reports focus changes some 200 ms late).
  const auto pumpUntil = [](const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 50; ++i) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };

  ASSERT_TRUE(InitializeCore());
  RegisterFakes();
  SetWindowed(0);
  created = CreateMainWindow(WinProgramInstance(), kSwShowNormal);
  platformWindow other = nullptr;
  if (created) {
    NotifyActivation(1);  // as the run loop starts (the window's own activation came before g_hWnd)
    pumpUntil([] { return IsActive() != 0 && WinGetFocus() == g_hWnd; });
    platformWindowClass c{};
    c.name = u"kvOtherWindow";
    c.procedure = WinDefWindowProc;
    c.instance = WinProgramInstance();
    WinRegisterClass(c);
    g_notices = Notices{};
    other = WinCreateWindow(0, u"kvOtherWindow", u"other", kWsPopup | kWsVisible, 10, 10, 200, 100,
                            WinProgramInstance());
    WinSetFocus(other);
    pumpUntil([] { return IsActive() == 0; });
    lost = g_notices;
    minimisedAfterLoss = WinIsMinimized(g_hWnd);
    activeAfterLoss = IsActive();

    g_notices = Notices{};
    WinShowWindow(g_hWnd, kSwRestore);
    WinSetFocus(g_hWnd);
    pumpUntil([] { return IsActive() != 0; });
    back = g_notices;
    activeAfterReturn = IsActive();
  }
  if (other != nullptr) WinDestroyWindow(other);
  UnregisterFakes();
  DestroyMainWindow();
  WinUnregisterClass(u"kvOtherWindow", WinProgramInstance());
  ShutdownCore();

  ASSERT_EQ(created, 1);
  ASSERT_NE(other, nullptr);
  using N = Notice;
  const std::vector<Notice> got = lost.Vector();
  for (const Notice& n : {N{'I', 0}, N{'D', 0}, N{'G', 0}, N{'N', -1}}) {
    EXPECT_NE(std::find(got.begin(), got.end(), n), got.end()) << n;
  }
  EXPECT_EQ(activeAfterLoss, 0);
  EXPECT_EQ(minimisedAfterLoss, 1);
  const std::vector<Notice> returned = back.Vector();
  EXPECT_NE(std::find(returned.begin(), returned.end(), N{'I', 1}), returned.end());
  EXPECT_EQ(activeAfterReturn, 1);
}
