#pragma once
// Top-level windows, their message queue, monitors and the mouse cursor.
//
// Win32: the real calls (RegisterClassExW, CreateWindowExW, PeekMessageW,
// DispatchMessageW, SetWindowPos, MonitorFromRect, ShowCursor, ...). Message
// ids, show commands, styles and flags below are the Win32 values on both
// backends, so portable code names them the same way everywhere.
//
// POSIX: a table of window records, deterministic and observable through the
// same functions (visibility, minimised and maximised state, rectangle,
// top-most, foreground, focus, cursor, display count), with one of two faces
// chosen at the first call (WinBackendName):
//   - SDL: each window is a real SDL window on the display (X11 or Wayland),
//     kept in the state of its record, and SDL's events become messages:
//     focus changes WM_ACTIVATEAPP / WM_ACTIVATE / WM_SETFOCUS or
//     WM_ACTIVATE / WM_KILLFOCUS / WM_ACTIVATEAPP (the focus and foreground
//     follow), the close button WM_CLOSE, exposure WM_PAINT, moves and sizes
//     from outside WM_MOVE / WM_SIZE (the record follows), keys WM_KEYDOWN /
//     WM_KEYUP with Win32 virtual-key codes and key-data layout and WM_CHAR
//     (typed text, and Enter, Escape, Tab and Backspace as TranslateMessage
//     gives them), the pointer WM_SETCURSOR (client area) before
//     WM_MOUSEMOVE, the button messages with MK_ flags and client
//     coordinates, and WM_MOUSEWHEEL with the delta (120 a notch) in the
//     high word and the pointer's screen coordinates. The monitors are SDL's displays; the pointer shows
//     while the display count is 0 or more and a cursor is set. Events are
//     taken by WinPeekMessage on the thread that opened the display; windows
//     are to be created and used there. SDL's own SIGINT handling is off.
//   - headless (no display, or KESTROVA_VIDEO=headless): the records are all
//     there is, with the rules below.
// Every rule below holds for both faces except where it says "stand-in";
// the monitors below are the headless ones.
//   - Windows are records in a process-wide table; a handle is never reused,
//     so a stale handle names no window. One process-wide queue holds the
//     posted messages in order; WinPeekMessage takes the first one for the
//     window asked for (any window of the process for null).
//   - A posted WM_QUIT is kept as a quit flag, as Windows does: the peek
//     returns it (with a null window, whatever window was asked for) once no
//     other posted message for that window waits.
//   - A window whose contents are invalid (after it is shown, moved or
//     sized) gets WM_PAINT from the peek once nothing else waits, and from
//     WinUpdateWindow at once; the default procedure validates it.
//   - Sent messages: WM_CREATE from WinCreateWindow, WM_PAINT from
//     WinUpdateWindow, WM_DESTROY then WM_NCDESTROY from WinDestroyWindow,
//     and whatever WinSendMessage sends, all on the calling thread. The
//     headless stand-in sends no activation, focus or cursor messages of its
//     own: tests post or send those.
//   - Showing a window normally or maximised, or making it the foreground,
//     makes it the foreground window with the focus; minimising or hiding it
//     leaves no foreground window and no focus (another program has them).
//     A minimised window reads (-32000, -32000, -31840, -31972), as on
//     Windows; a maximised one covers the whole monitor it lies on most.
//     Restoring or showing normally a window minimised from the maximised
//     state maximises it again. WinSetWindowPos moves and sizes neither a
//     minimised window (it keeps its place) nor the rectangle a maximised
//     one is restored to (it moves the maximised window, which stays
//     maximised), as Windows does. WinSetFocus on a window activates it.
//   - Monitors: one of 1920 x 1080 unless KESTROVA_SCREEN=WIDTHxHEIGHT, or
//     several side by side from KESTROVA_MONITORS=WxH,WxH,... (the first is
//     primary at (0, 0), each next one starts at the right edge of the one
//     before; KESTROVA_SCREEN is then ignored). The primary monitor's work
//     area lacks a 40-pixel bar at its bottom (where a taskbar sits); other
//     monitors' work areas are their full rectangles. Read at every call.
//     A malformed value gives the default screen, and a warning on standard
//     error the first time it is read.
//   - Termination requests (platform/termination.h): while a window exists,
//     the peek takes a pending request and posts WM_CLOSE to the oldest
//     window; a request made before the first window waits for it.
//   - The cursor is a token: WinGetCursor returns the one last set (an arrow
//     at start); the display count starts at 0.
//   - Input attachment only counts attached pairs (WinAttachedInputCount).
//   - Any thread may call any function; window procedures run on the thread
//     that sends or dispatches, without the stand-in's lock held, so they may
//     call back into this layer.
#include <cstdint>

struct HWND__;
struct HINSTANCE__;
struct HICON__;

using platformWindow = HWND__*;       // same type as kvWindowHandle
using platformInstance = HINSTANCE__*; // same type as kvInstanceHandle
using platformCursor = HICON__*;      // a cursor handle (HCURSOR)

// A window procedure: (window, message, wParam, lParam) → result.
using platformWindowProc = intptr_t (*)(platformWindow window, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam);

// A screen rectangle; right and bottom are one past the last pixel.
struct platformRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// A message taken from the queue.
struct platformMessage {
  platformWindow window;  // null for a thread message (WM_QUIT)
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;          // Win32: the message time; POSIX: 0
  int32_t x, y;           // Win32: the cursor position when posted; POSIX: 0
};

// Message ids.
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmMove = 0x0003;
inline constexpr uint32_t kWmSize = 0x0005;
inline constexpr uint32_t kWmActivate = 0x0006;
inline constexpr uint32_t kWmSetFocus = 0x0007;
inline constexpr uint32_t kWmKillFocus = 0x0008;
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmActivateApp = 0x001C;
inline constexpr uint32_t kWmSetCursor = 0x0020;
inline constexpr uint32_t kWmNcDestroy = 0x0082;
inline constexpr uint32_t kWmKeyDown = 0x0100;
inline constexpr uint32_t kWmKeyUp = 0x0101;
inline constexpr uint32_t kWmChar = 0x0102;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kWmMouseMove = 0x0200;
inline constexpr uint32_t kWmLButtonDown = 0x0201;
inline constexpr uint32_t kWmLButtonUp = 0x0202;
inline constexpr uint32_t kWmRButtonDown = 0x0204;
inline constexpr uint32_t kWmRButtonUp = 0x0205;
inline constexpr uint32_t kWmMButtonDown = 0x0207;
inline constexpr uint32_t kWmMButtonUp = 0x0208;
inline constexpr uint32_t kWmMouseWheel = 0x020A;
inline constexpr uint32_t kWmExitSizeMove = 0x0232;
inline constexpr uint32_t kWmUser = 0x0400;

// WM_ACTIVATE low words.
inline constexpr uint32_t kWaInactive = 0;
inline constexpr uint32_t kWaActive = 1;
inline constexpr uint32_t kWaClickActive = 2;

// WM_SIZE kinds (wParam).
inline constexpr uint32_t kSizeRestored = 0;
inline constexpr uint32_t kSizeMinimized = 1;
inline constexpr uint32_t kSizeMaximized = 2;

// Mouse message wParam bits (MK_...).
inline constexpr uint32_t kMkLButton = 0x0001;
inline constexpr uint32_t kMkRButton = 0x0002;
inline constexpr uint32_t kMkShift = 0x0004;
inline constexpr uint32_t kMkControl = 0x0008;
inline constexpr uint32_t kMkMButton = 0x0010;

// WM_SETCURSOR hit-test code (low word of lParam) for the client area.
inline constexpr uint32_t kHtClient = 1;

// WM_SYSCOMMAND commands.
inline constexpr uint32_t kScSize = 0xF000;
inline constexpr uint32_t kScMove = 0xF010;
inline constexpr uint32_t kScMinimize = 0xF020;
inline constexpr uint32_t kScMaximize = 0xF030;
inline constexpr uint32_t kScClose = 0xF060;
inline constexpr uint32_t kScKeyMenu = 0xF100;
inline constexpr uint32_t kScRestore = 0xF120;
inline constexpr uint32_t kScMonitorPower = 0xF170;

// Show commands.
inline constexpr int32_t kSwHide = 0;
inline constexpr int32_t kSwShowNormal = 1;
inline constexpr int32_t kSwShowMinimized = 2;
inline constexpr int32_t kSwShowMaximized = 3;
inline constexpr int32_t kSwShowNoActivate = 4;
inline constexpr int32_t kSwShow = 5;
inline constexpr int32_t kSwMinimize = 6;
inline constexpr int32_t kSwShowMinNoActive = 7;
inline constexpr int32_t kSwShowNa = 8;
inline constexpr int32_t kSwRestore = 9;
inline constexpr int32_t kSwShowDefault = 10;

// Class styles.
inline constexpr uint32_t kCsVRedraw = 0x0001;
inline constexpr uint32_t kCsHRedraw = 0x0002;

// Window styles and extended styles.
inline constexpr uint32_t kWsPopup = 0x80000000u;
inline constexpr uint32_t kWsVisible = 0x10000000u;
inline constexpr uint32_t kWsExTopMost = 0x00000008u;

// WinSetWindowPos: where the window goes in the z-order.
enum platformZOrder : int32_t {
  kZOrderTop = 0,         // HWND_TOP
  kZOrderBottom = 1,      // HWND_BOTTOM
  kZOrderTopMost = -1,    // HWND_TOPMOST
  kZOrderNoTopMost = -2,  // HWND_NOTOPMOST
};
// WinSetWindowPos flags.
inline constexpr uint32_t kSwpNoSize = 0x0001;
inline constexpr uint32_t kSwpNoMove = 0x0002;
inline constexpr uint32_t kSwpNoZOrder = 0x0004;
inline constexpr uint32_t kSwpNoActivate = 0x0010;
inline constexpr uint32_t kSwpFrameChanged = 0x0020;
inline constexpr uint32_t kSwpShowWindow = 0x0040;
inline constexpr uint32_t kSwpHideWindow = 0x0080;

// WinSystemMetric indices.
inline constexpr int32_t kSmCxScreen = 0;
inline constexpr int32_t kSmCyScreen = 1;
inline constexpr int32_t kSmXVirtualScreen = 76;
inline constexpr int32_t kSmYVirtualScreen = 77;
inline constexpr int32_t kSmCxVirtualScreen = 78;
inline constexpr int32_t kSmCyVirtualScreen = 79;
inline constexpr int32_t kSmCMonitors = 80;

// A window class to register.
struct platformWindowClass {
  const char16_t* name;
  uint32_t style;                  // kCs... bits
  platformWindowProc procedure;    // required
  platformInstance instance;       // the program's (WinProgramInstance)
  int32_t iconResource;            // icon resource id of the program for the large and small icon; 0: none
  int32_t blackBackground;         // nonzero: the stock black brush; 0: no background brush
  const char16_t* menuName;        // null: none
};

// A monitor and its rectangles.
struct platformMonitorInfo {
  platformRect monitor;  // the full rectangle
  platformRect work;     // the work area
  int32_t primary;       // 1 for the primary monitor
};

// 1 for the headless POSIX stand-in, 0 for real windows (Win32, SDL).
int32_t WinIsHeadless();
// The backend that gives the windows their face, for the log: u"win32",
// u"headless" or u"SDL (<video driver>)". POSIX: chosen once per process at
// the first call of this layer, from KESTROVA_VIDEO: "headless" takes the
// stand-in; "sdl" insists on SDL; unset (or anything else) takes SDL when
// DISPLAY or WAYLAND_DISPLAY is set and SDL's video starts, else headless.
const char16_t* WinBackendName();
// Empty, or why KESTROVA_VIDEO=sdl opened no display (nothing is written
// here: the caller reports it); every WinCreateWindow then fails. Win32:
// empty.
const char16_t* WinBackendProblem();
// (The SDL window of a handle, for modules that draw: platform/sdl_window.h.)

// --- Classes and windows -----------------------------------------------

// The program's instance handle (GetModuleHandleW(null); POSIX: a fixed
// non-null token).
platformInstance WinProgramInstance();
// Registers a class: its atom, 0 on failure (no procedure, no name, a name
// already registered, or, on Win32, more than 16 classes registered here).
uint16_t WinRegisterClass(const platformWindowClass& windowClass);
// Unregisters a class with no window left: 1, else 0.
int32_t WinUnregisterClass(const char16_t* name, platformInstance instance);
// Creates a top-level window of a registered class: the handle, null on
// failure (unknown class, or -1 from the procedure's WM_CREATE). A window
// created with kWsVisible is shown and activated (the foreground window with
// the focus).
platformWindow WinCreateWindow(uint32_t exStyle, const char16_t* className, const char16_t* title,
                               uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                               platformInstance instance);
// Destroys a window: 1, or 0 when it does not exist. Its queued messages are
// dropped; the foreground and focus leave it.
int32_t WinDestroyWindow(platformWindow window);
// 1 when the handle names an existing window.
int32_t WinIsWindow(platformWindow window);
// The default window procedure. POSIX: WM_CLOSE destroys the window;
// WM_PAINT validates it; WM_SYSCOMMAND minimises (SC_MINIMIZE), maximises
// (SC_MAXIMIZE), restores (SC_RESTORE) or closes (SC_CLOSE, a WM_CLOSE
// sent); everything else gives 0.
intptr_t WinDefWindowProc(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// --- Messages ----------------------------------------------------------

// Takes the next message for window (null: for any window of this thread
// and the thread's own messages; POSIX: of the process) off the queue: 1
// with *out filled, 0 when none waits or window does not exist. WM_QUIT is
// returned whatever window is asked for, once no posted message for it
// waits. No key translation.
int32_t WinPeekMessage(platformWindow window, platformMessage* out);
// Calls the procedure of the message's window with it: the procedure's
// result, 0 when the message has no (existing) window.
intptr_t WinDispatchMessage(const platformMessage& message);
// Queues a message for window: 1, 0 when the window does not exist.
int32_t WinPostMessage(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Calls the window's procedure at once (POSIX: on this thread): its result,
// 0 when the window does not exist.
intptr_t WinSendMessage(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts WM_QUIT with the exit code to this thread's queue.
void WinPostQuitMessage(int32_t exitCode);

// --- Placement and state -----------------------------------------------

// Shows, hides, minimises, maximises or restores (kSw...): 1 when the window
// was visible before, else 0.
int32_t WinShowWindow(platformWindow window, int32_t command);
// Paints a window with invalid contents at once (WM_PAINT sent): 1, 0 when
// the window does not exist.
int32_t WinUpdateWindow(platformWindow window);
// Moves, sizes, re-orders, shows or hides (kSwp... flags): 1, 0 when the
// window does not exist.
int32_t WinSetWindowPos(platformWindow window, platformZOrder order, int32_t x, int32_t y,
                        int32_t width, int32_t height, uint32_t flags);
// The window's screen rectangle: 1, or 0 (*out untouched) when the window
// does not exist.
int32_t WinGetWindowRect(platformWindow window, platformRect* out);
int32_t WinIsVisible(platformWindow window);
int32_t WinIsMinimized(platformWindow window);
int32_t WinIsMaximized(platformWindow window);
int32_t WinIsTopMost(platformWindow window);

// --- Foreground, focus and input -----------------------------------------

platformWindow WinGetForegroundWindow();
// 1 when the window became the foreground window.
int32_t WinSetForegroundWindow(platformWindow window);
platformWindow WinGetFocus();
// Gives window the keyboard focus: the window that had it (null for none).
platformWindow WinSetFocus(platformWindow window);
// The calling thread's id (POSIX: a small number per thread, never 0).
uint32_t WinCurrentThreadId();
// The id of the thread that created the window, 0 when it does not exist.
uint32_t WinWindowThreadId(platformWindow window);
// Attaches (attach nonzero) or detaches the input of thread from to thread
// to: 1 on success. Fails for a thread with itself and for id 0.
int32_t WinAttachThreadInput(uint32_t from, uint32_t to, int32_t attach);
// POSIX only (0 on Win32): input attachments now in force.
int32_t WinAttachedInputCount();

// --- Screen and monitors -----------------------------------------------

// GetSystemMetrics for the kSm... indices above (0 for others on POSIX).
int32_t WinSystemMetric(int32_t index);
// The monitor that rect overlaps most, or the primary one when it overlaps
// none: 1 with *out filled, 0 when no monitor or description can be had.
int32_t WinMonitorFromRect(const platformRect& rect, platformMonitorInfo* out);

// --- Cursor --------------------------------------------------------------

// The current cursor.
platformCursor WinGetCursor();
// Makes cursor current (null: none): the previous one.
platformCursor WinSetCursor(platformCursor cursor);
// Raises (show nonzero) or lowers the cursor display count by one: the new
// count. The cursor shows while the count is 0 or more.
int32_t WinShowCursor(int32_t show);
