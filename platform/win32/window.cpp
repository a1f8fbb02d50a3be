// Windows, messages, monitors and the cursor on Win32: the real calls.
//
// Window procedures of this layer are plain functions; the classes
// registered here all use one Win32 procedure that finds the class's
// procedure by its atom in a small table and calls it.
#include "platform/window.h"

#include <windows.h>

#include <atomic>

#include "platform/lock.h"

namespace {

static_assert(sizeof(platformRect) == sizeof(RECT), "platformRect is laid out as RECT");

HWND ToHwnd(platformWindow window) { return reinterpret_cast<HWND>(window); }
platformWindow FromHwnd(HWND window) { return reinterpret_cast<platformWindow>(window); }
const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Registered classes. A slot is published by storing its atom after its
// procedure; registration and unregistration are serialised, lookups (every
// message) read without a lock. A slot whose atom is 0 is free.
struct ClassEntry {
  std::atomic<uint16_t> atom;
  // Not atomic itself: the release store of atom that follows its write, paired with the acquire
  // load in FindProcedure, makes it visible to readers.
  platformWindowProc procedure;
};
// Registration fails once all slots are taken, even though Windows would accept more classes.
constexpr int kMaxClasses = 16;
ClassEntry s_classes[kMaxClasses];
// Held by WinRegisterClass and WinUnregisterClass, the only writers of the table.
platformLock s_classLock;

// Atom 0 is turned away first because it would match a free slot, whose procedure may be null or
// left over from an earlier class.
platformWindowProc FindProcedure(uint16_t atom) {
  if (atom == 0) return nullptr;
  for (ClassEntry& entry : s_classes) {
    if (entry.atom.load(std::memory_order_acquire) == atom) return entry.procedure;
  }
  return nullptr;
}

// Windows calls this for every class registered here. The window's class atom leads to the
// portable procedure, which therefore needs neither the Win32 calling convention nor its types.
LRESULT CALLBACK ClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto atom = static_cast<uint16_t>(GetClassWord(window, GCW_ATOM));
  if (platformWindowProc procedure = FindProcedure(atom)) {
    return static_cast<LRESULT>(procedure(FromHwnd(window), message, wParam, lParam));
  }
  // A window whose class has no slot in the table still gets the default behaviour.
  return DefWindowProcW(window, message, wParam, lParam);
}

void ToRect(const RECT& in, platformRect* out) {
  out->left = in.left;
  out->top = in.top;
  out->right = in.right;
  out->bottom = in.bottom;
}

}  // namespace

int32_t WinIsHeadless() { return 0; }

const char16_t* WinBackendName() { return u"win32"; }

const char16_t* WinBackendProblem() { return u""; }


platformInstance WinProgramInstance() {
  return reinterpret_cast<platformInstance>(GetModuleHandleW(nullptr));
}

// The lock is held from the search for a slot to the store of its atom, otherwise two threads
// could pick the same free slot.
uint16_t WinRegisterClass(const platformWindowClass& windowClass) {
  if (windowClass.procedure == nullptr || windowClass.name == nullptr) return 0;
  platformLockGuard hold(s_classLock);
  ClassEntry* slot = nullptr;
  for (ClassEntry& entry : s_classes) {
    // Relaxed is enough here, since the lock already orders this read after earlier writes to the
    // table.
    if (entry.atom.load(std::memory_order_relaxed) == 0) {
      slot = &entry;
      break;
    }
  }
  if (slot == nullptr) return 0;
  // Readers skip the slot while its atom is 0, so the procedure can be set before Windows knows
  // the class.
  slot->procedure = windowClass.procedure;

  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(windowClass.instance);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = windowClass.style;
  wc.lpfnWndProc = ClassWindowProc;
  wc.hInstance = instance;
  if (windowClass.iconResource != 0) {
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(windowClass.iconResource));
    // LoadIconW gives the icon in the system's large size; the small one is loaded separately at
    // the small-icon size, so Windows need not scale the large one down.
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(windowClass.iconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  }
  // With no class cursor, default handling does not put one back whenever the mouse moves, and the
  // cursor chosen through WinSetCursor stays.
  wc.hCursor = nullptr;
  wc.hbrBackground =
      windowClass.blackBackground ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)) : nullptr;
  wc.lpszMenuName = W(windowClass.menuName);
  wc.lpszClassName = W(windowClass.name);
  const ATOM atom = RegisterClassExW(&wc);
  // When registration fails the atom is 0, so this store leaves the slot free for the next
  // attempt.
  slot->atom.store(atom, std::memory_order_release);
  return atom;
}

int32_t WinUnregisterClass(const char16_t* name, platformInstance instance) {
  if (name == nullptr) return 0;
  platformLockGuard hold(s_classLock);
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(instance);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  // Looked up before the class is unregistered, because afterwards the name no longer leads to it.
  // The result is kept as the atom to search the table for.
  const ATOM atom = static_cast<ATOM>(GetClassInfoExW(module, W(name), &wc));
  // Windows refuses while a window of the class exists. Returning before the table is touched
  // keeps that window's procedure reachable.
  if (!UnregisterClassW(W(name), module)) return 0;
  for (ClassEntry& entry : s_classes) {
    // A failed lookup gives atom 0, which must not be taken for a match with the free slots.
    if (atom != 0 && entry.atom.load(std::memory_order_relaxed) == atom) {
      entry.atom.store(0, std::memory_order_release);
    }
  }
  return 1;
}

platformWindow WinCreateWindow(uint32_t exStyle, const char16_t* className, const char16_t* title,
                               uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                               platformInstance instance) {
  if (className == nullptr) return nullptr;
  // The class's procedure already runs inside this call, for WM_CREATE among others, before the
  // caller has the handle. The last argument is null, so WM_CREATE carries no creation parameter.
  return FromHwnd(CreateWindowExW(exStyle, W(className), W(title != nullptr ? title : u""), style, x,
                                  y, width, height, nullptr, nullptr,
                                  reinterpret_cast<HINSTANCE>(instance), nullptr));
}

// Windows lets only the thread that created a window destroy it; a call from another thread gives
// 0.
int32_t WinDestroyWindow(platformWindow window) { return DestroyWindow(ToHwnd(window)) ? 1 : 0; }

int32_t WinIsWindow(platformWindow window) {
  return window != nullptr && IsWindow(ToHwnd(window)) ? 1 : 0;
}

intptr_t WinDefWindowProc(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return static_cast<intptr_t>(DefWindowProcW(ToHwnd(window), message, wParam, lParam));
}

// Window procedures may run inside this call even when it returns 0, as Windows delivers messages
// sent from other threads while peeking. out must not be null.
int32_t WinPeekMessage(platformWindow window, platformMessage* out) {
  MSG msg;
  // The two zeros mean no filter on message ids. PM_REMOVE does not take WM_PAINT away: it keeps
  // coming until the window's contents are validated.
  if (!PeekMessageW(&msg, ToHwnd(window), 0, 0, PM_REMOVE)) return 0;
  out->window = FromHwnd(msg.hwnd);
  out->message = msg.message;
  out->wParam = msg.wParam;
  out->lParam = msg.lParam;
  out->time = msg.time;
  out->x = msg.pt.x;
  out->y = msg.pt.y;
  return 1;
}

// Rebuilds the MSG that WinPeekMessage took apart, field by field; DispatchMessageW then reaches
// the procedure through ClassWindowProc.
intptr_t WinDispatchMessage(const platformMessage& message) {
  MSG msg = {};
  msg.hwnd = ToHwnd(message.window);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  msg.time = message.time;
  msg.pt.x = message.x;
  msg.pt.y = message.y;
  return static_cast<intptr_t>(DispatchMessageW(&msg));
}

int32_t WinPostMessage(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PostMessageW(ToHwnd(window), message, wParam, lParam) ? 1 : 0;
}

// For a window of another thread this blocks until that thread has handled the message. A result
// of 0 may also be the procedure's own answer, so it does not prove that the window is gone.
intptr_t WinSendMessage(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!WinIsWindow(window)) return 0;
  return static_cast<intptr_t>(SendMessageW(ToHwnd(window), message, wParam, lParam));
}

void WinPostQuitMessage(int32_t exitCode) { PostQuitMessage(exitCode); }

// The result tells the earlier visibility, not success: showing a hidden window gives 0.
int32_t WinShowWindow(platformWindow window, int32_t command) {
  return ShowWindow(ToHwnd(window), command) ? 1 : 0;
}

int32_t WinUpdateWindow(platformWindow window) { return UpdateWindow(ToHwnd(window)) ? 1 : 0; }

int32_t WinSetWindowPos(platformWindow window, platformZOrder order, int32_t x, int32_t y,
                        int32_t width, int32_t height, uint32_t flags) {
  // Widened as a signed value first, so that -1 becomes the all-ones handle HWND_TOPMOST in a
  // 64-bit program too, and not 0xFFFFFFFF.
  const HWND after = reinterpret_cast<HWND>(static_cast<intptr_t>(order));
  return SetWindowPos(ToHwnd(window), after, x, y, width, height, flags) ? 1 : 0;
}

int32_t WinGetWindowRect(platformWindow window, platformRect* out) {
  RECT rect;
  // Read into a local first, so a failed call leaves the caller's rectangle as it was.
  if (out == nullptr || !GetWindowRect(ToHwnd(window), &rect)) return 0;
  ToRect(rect, out);
  return 1;
}

int32_t WinIsVisible(platformWindow window) { return IsWindowVisible(ToHwnd(window)) ? 1 : 0; }
int32_t WinIsMinimized(platformWindow window) { return IsIconic(ToHwnd(window)) ? 1 : 0; }
int32_t WinIsMaximized(platformWindow window) { return IsZoomed(ToHwnd(window)) ? 1 : 0; }

int32_t WinIsTopMost(platformWindow window) {
  if (!WinIsWindow(window)) return 0;
  // Reads the live style bit, so it follows later changes through WinSetWindowPos with
  // kZOrderTopMost or kZOrderNoTopMost.
  return (GetWindowLongW(ToHwnd(window), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0 ? 1 : 0;
}

platformWindow WinGetForegroundWindow() { return FromHwnd(GetForegroundWindow()); }

// Windows may refuse this to a program that does not hold the foreground, so the result needs
// checking.
int32_t WinSetForegroundWindow(platformWindow window) {
  return SetForegroundWindow(ToHwnd(window)) ? 1 : 0;
}

// Sees only the calling thread's input state: null when the focus lies in a window of another
// thread whose input is not attached.
platformWindow WinGetFocus() { return FromHwnd(GetFocus()); }

// Null can mean failure as well as no earlier focus. The window must belong to the calling thread
// or to one attached to its input.
platformWindow WinSetFocus(platformWindow window) { return FromHwnd(SetFocus(ToHwnd(window))); }

uint32_t WinCurrentThreadId() { return GetCurrentThreadId(); }

uint32_t WinWindowThreadId(platformWindow window) {
  if (window == nullptr) return 0;
  return GetWindowThreadProcessId(ToHwnd(window), nullptr);
}

// While attached, the two threads share their input state, including the focus. Detaching takes
// the same pair of ids with attach 0.
int32_t WinAttachThreadInput(uint32_t from, uint32_t to, int32_t attach) {
  if (from == 0 || to == 0 || from == to) return 0;
  return AttachThreadInput(from, to, attach ? TRUE : FALSE) ? 1 : 0;
}

int32_t WinAttachedInputCount() { return 0; }

int32_t WinSystemMetric(int32_t index) { return GetSystemMetrics(index); }

int32_t WinMonitorFromRect(const platformRect& rect, platformMonitorInfo* out) {
  if (out == nullptr) return 0;
  const RECT r = {rect.left, rect.top, rect.right, rect.bottom};
  // An empty rectangle overlaps no monitor, so it gets the primary one, as
  // on POSIX; the system may instead take the monitor at its corner, and
  // reckon with a corner one past it, beyond the range at the end of the
  // coordinates.
  const bool empty = r.right <= r.left || r.bottom <= r.top;
  const HMONITOR monitor = empty ? MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)
                                 : MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY);
  if (monitor == nullptr) return 0;
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return 0;
  ToRect(info.rcMonitor, &out->monitor);
  ToRect(info.rcWork, &out->work);
  out->primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? 1 : 0;
  return 1;
}

platformCursor WinGetCursor() { return reinterpret_cast<platformCursor>(GetCursor()); }

platformCursor WinSetCursor(platformCursor cursor) {
  return reinterpret_cast<platformCursor>(SetCursor(reinterpret_cast<HCURSOR>(cursor)));
}

// Gives the new count, not success: hiding from 0 gives -1, and hiding again gives -2, after which
// two calls to show are needed before the cursor returns.
int32_t WinShowCursor(int32_t show) { return ShowCursor(show ? TRUE : FALSE); }
