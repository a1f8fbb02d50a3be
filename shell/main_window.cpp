/*
 * Creates the program's main window and handles its messages. CreateMainWindow registers the
 * class, uses the configured rectangle to pick a monitor, covers that monitor with a topmost popup
 * and then passes the handles to the shell object. From then on MainWindowProc turns window
 * messages into activation notices and quit requests, and passes on what it does not finish
 * itself. Both share g_nMainWindowClosing, which switches the special handling off.
 */
#include "shell/main_window.h"

#include <algorithm>
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "interfaces/app_application_shell.h"
#include "shell/application_shell.h"
#include "shell/run_loop.h"
#include "shell/shell_settings.h"

// While non-zero, MainWindowProc leaves each message to the default procedure; CreateMainWindow
// sets it back to 0.
int32_t g_nMainWindowClosing = 0;

namespace {

bool s_failCreationForTesting = false;

// The system commands a full-screen game drops, compared with the whole
// wParam.
bool IsDroppedSystemCommand(uintptr_t command) {
  switch (command) {
    case kScSize:
    case kScMove:
    case kScMaximize:
    case kScKeyMenu:
    case kScMonitorPower:
      return true;
    default:
      return false;
  }
}

// The rectangle the window covers: the full rectangle of the monitor the
// requested one overlaps most, logged; the primary screen without one.
platformRect ChooseMonitorRectangle(const platformRect& requested, int32_t screenWidth,
                                    int32_t screenHeight) {
  dbgPrintInfo(u"locating monitor for RECT[(%d,%d),(%d,%d)]...", requested.left, requested.top,
               requested.right, requested.bottom);
  platformMonitorInfo info{};
  if (WinMonitorFromRect(requested, &info)) {
    dbgPrintInfo(u"mi.rcMonitor=[(%d,%d),(%d,%d)]...", info.monitor.left, info.monitor.top,
                 info.monitor.right, info.monitor.bottom);
    dbgPrintInfo(u"mi.rcWork   =[(%d,%d),(%d,%d)]...", info.work.left, info.work.top,
                 info.work.right, info.work.bottom);
    // The full monitor area, not the work area, so the window also covers the space a taskbar
    // reserves.
    return info.monitor;
  }
  return platformRect{0, 0, screenWidth, screenHeight};
}

// start + extent, held to the 32-bit range.
int32_t EdgeBeyond(int32_t start, int32_t extent) {
  // Added in 64 bits because the 32-bit sum could overflow: start 2147483647 with extent 100 gives
  // 2147483747, which is held to 2147483647.
  const int64_t edge = int64_t{start} + extent;
  return static_cast<int32_t>(std::clamp<int64_t>(edge, INT32_MIN, INT32_MAX));
}

}  // namespace

platformRect RequestedWindowRectangle(const ShellSettings& settings) {
  return platformRect{settings.nWindowPosX, settings.nWindowPosY,
                      EdgeBeyond(settings.nWindowPosX, settings.nWindowWidth),
                      EdgeBeyond(settings.nWindowPosY, settings.nWindowHeight)};
}

void SetMainWindowCreationFailureForTesting(bool fail) { s_failCreationForTesting = fail; }

uint16_t RegisterWindowClass(kvInstanceHandle instance) {
  platformWindowClass windowClass{};
  windowClass.name = kMainWindowClassName;
  windowClass.style = kCsHRedraw | kCsVRedraw;
  windowClass.procedure = MainWindowProc;
  windowClass.instance = instance;
  windowClass.iconResource = kMainWindowIconResource;
  windowClass.blackBackground = 1;
  windowClass.menuName = u"Menu";
  return WinRegisterClass(windowClass);
}

int32_t CreateMainWindow(kvInstanceHandle instance, int32_t showCommand) {
  // Cleared before the window exists, since messages can already reach MainWindowProc during
  // creation.
  g_nMainWindowClosing = 0;
  RegisterWindowClass(instance);
  g_hInstance = instance;
  const int32_t screenWidth = WinSystemMetric(kSmCxScreen);
  const int32_t screenHeight = WinSystemMetric(kSmCyScreen);

  dbgPrintInfo(u"window backend: %s", WinBackendName());
  // An empty text means no problem. The text is passed as an argument, so a percent sign in it is
  // not read as a format.
  if (const char16_t* problem = WinBackendProblem(); problem[0] != u'\0') dbgPrintError(u"%s", problem);

  // The configured rectangle only selects the monitor. A request of (2000,100)-(2800,700) on a
  // monitor spanning (1920,0)-(3840,1080) gives a window at 1920,0 sized 1920 by 1080.
  const platformRect requested = RequestedWindowRectangle(ProcessShellSettings());
  const platformRect area = ChooseMonitorRectangle(requested, screenWidth, screenHeight);

  g_hWnd = s_failCreationForTesting
               ? nullptr
               : WinCreateWindow(kWsExTopMost, kMainWindowClassName, kMainWindowTitle,
                                 kWsPopup | kWsVisible, area.left, area.top,
                                 area.right - area.left, area.bottom - area.top, instance);
  ShowMouseCursor(0);
  if (!g_hWnd) return 0;

  WinSetFocus(g_hWnd);
  WinShowWindow(g_hWnd, showCommand);
  WinSetForegroundWindow(g_hWnd);
  WinUpdateWindow(g_hWnd);

  // The shell object is given a pointer to the GUID, so the value is placed in a global, not a
  // local.
  g_ApplicationGuid = kApplicationGuid;
  appApplicationShellClass& shell = GetApplicationShellObject();
  shell.SetWindowHandles(g_hWnd, g_hInstance, &g_ApplicationGuid);
  shell.StoreWindowRectangle();
  return 1;
}

intptr_t MainWindowProc(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (g_nMainWindowClosing) return WinDefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case kWmActivate:
      dbgPrintInfo(u"processing WM_ACTIVATE message.... wParam = %d", static_cast<int32_t>(wParam));
      // Only the low word holds the activation state; on Windows the high word tells whether the
      // window is minimized. A wParam of 0x10000 thus reports 0, inactive, where the whole value
      // would count as active.
      NotifyActivation(static_cast<int32_t>(wParam & 0xFFFFu));
      return 0;
    case kWmKillFocus:
      dbgPrintInfo(u"processing WM_KILLFOCUS message...");
      NotifyActivation(0);
      return 0;
    case kWmPaint:
      dbgPrintInfo(u"processing WM_PAINT message...");
      break;
    case kWmClose:
      // The quit request is made first, then the message still goes to the default procedure,
      // which on Windows destroys the window.
      if (g_pApplicationShell) g_pApplicationShell->RequestQuit();
      break;
    case kWmActivateApp:
      dbgPrintInfo(u"processing WM_ACTIVATEAPP message... wParam = %d", static_cast<int32_t>(wParam));
      NotifyActivation(static_cast<int32_t>(wParam));
      return 0;
    case kWmSetCursor:
      // Without an attached shell this counts as full screen, and IsWindowed is not asked.
      // Returning 1 ends the cursor handling, so the default procedure cannot set the class cursor
      // again.
      if (g_pApplicationShell && IsWindowed()) break;
      ShowMouseCursor(0);
      return 1;
    case kWmSysCommand:
      if (g_pApplicationShell && IsWindowed()) break;
      // Returning 0 here keeps the command from the default procedure, which would carry it out;
      // other commands still reach it.
      if (IsDroppedSystemCommand(wParam)) return 0;
      break;
    case kWmExitSizeMove:
      dbgPrintInfo(u"processing WM_EXITSIZEMOVE message...");
      break;
    default:
      break;
  }
  return WinDefWindowProc(window, message, wParam, lParam);
}
