#pragma once
// appIApplicationShellClass ("APP"): what belongs to the process rather than
// to any module: the message pump and the quit request, the activation
// state, the program's name and folders, the windowed flag and the main
// window's placement, the foreground, the mouse cursor, the screen size, the
// processor count, the window and instance handles, the application GUID,
// and callbacks that see window messages before the window procedure does.
//
// One static object implements it; it is published under "APP" with a null
// owner. Every operation may be called from any thread. Operations marked
// "locked" hold the object's re-entrant lock for the whole call; the others
// read or write one field without it, or hold the lock only while they read
// and write the object's fields. The lock is never held while code outside
// the object runs: message callbacks, window procedures (PumpMessages'
// dispatch, and the messages the window calls send), module code.
//
// The window operations (appSetForeground to RestoreWindow, ShowMouseCursor)
// act on the main window g_hWnd of the shell.
//
// Texts are UTF-16. The folder and name getters return pointers into the
// object, valid for the life of the process. Folder fields hold 260
// characters and the pending text 1024, terminator included; longer texts
// given to the setters are cut and always terminated.
//
// The order of the operations is part of the module contract: new operations
// are only ever appended.
#include <cstdint>

#include <kestrova/interfaces/kv_types.h>

// A screen rectangle, laid out as the Win32 RECT: right and bottom are one
// past the last pixel.
struct appRectangle {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(appRectangle) == 16, "a rectangle is four 32-bit values");

// Sees a window message before its window procedure: the message's wParam
// and lParam, with the width of Win32 WPARAM and LPARAM. The result is
// ignored.
using MessageCallback = void (*)(uintptr_t wParam, intptr_t lParam);

class appIApplicationShellClass {
 public:
  // Takes the waiting messages of the main window one by one (each
  // removed from the queue), offers each to the message callbacks registered
  // for its id (in the order added), then dispatches it to its window
  // procedure; no key translation. Stops when none is waiting or after
  // WM_QUIT. 0 when WM_QUIT was seen or a quit was requested, else 1.
  virtual int32_t PumpMessages() = 0;
  // Locked. Sets the quit request; it is never cleared, so every later
  // PumpMessages returns 0.
  virtual void RequestQuit() = 0;
  // The last value given to SetActive while the main window existed.
  virtual int32_t IsActive() = 0;
  // Only while the main window exists (otherwise nothing changes):
  // nonzero: appSetForeground(0), and ShowMouseCursor(0) in full-screen;
  // 0: MinimizeWindow when it was active in full-screen, then
  // ShowMouseCursor(1). Then stores the flag.
  virtual void SetActive(int32_t active) = 0;
  // The program's file name without folder and extension.
  virtual const char16_t* GetProgramName() = 0;
  // The process's current directory at start.
  virtual const char16_t* GetStartDirectory() = 0;
  // The per-user application-data folder (empty when the platform has none).
  virtual const char16_t* GetLocalDataDirectory() = 0;
  // The per-user folder for saved games (empty when the platform has none).
  virtual const char16_t* GetUserDirectory() = 0;
  // The all-users application-data folder (empty when the platform has none).
  virtual const char16_t* GetCommonDataDirectory() = 0;
  // Copies path into the local root (null gives an empty text).
  virtual void SetLocalDataDirectory(const char16_t* path) = 0;
  // Copies path into the user root (null gives an empty text).
  virtual void SetUserDirectory(const char16_t* path) = 0;
  // Stores the windowed flag: 1 windowed, 0 full-screen (0 at start).
  virtual void SetWindowed(int32_t windowed) = 0;
  // The windowed flag.
  virtual int32_t IsWindowed() = 0;
  // Only while the main window exists. Makes it the foreground
  // window with the keyboard focus (attaching this thread's input to the
  // foreground window's thread for the change); with show nonzero, shows it
  // normally when windowed, maximised in full-screen, and paints it at once.
  virtual void appSetForeground(int32_t show) = 0;
  // Moves and sizes the main window, top-most, shown, frame
  // recalculated. The remembered rectangle is not changed.
  virtual void SetWindowRectangle(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  // Locked. The main window's current screen rectangle (untouched when there
  // is no window or rectangle is null).
  virtual void GetWindowRectangle(appRectangle* rectangle) = 0;
  // Minimises the main window.
  virtual void MinimizeWindow() = 0;
  // Places the main window top-most at the rectangle remembered after its
  // creation, then appSetForeground(1).
  virtual void RestoreWindow() = 0;
  // The primary screen's width and height (a null pointer is not written).
  virtual void GetScreenSize(int32_t* width, int32_t* height) = 0;
  // Locked. Nonzero: the cursor current at start is set again and the
  // cursor display count raised until it is 0 or more. 0: the count is
  // lowered until it is below 0.
  virtual void ShowMouseCursor(int32_t show) = 0;
  // Processors of the machine (1 until known).
  virtual int32_t GetProcessorCount() = 0;
  // Locked. Copies text (null gives an empty text), then sets the
  // pending-text flag: once a thread sees the flag, the whole text is there.
  virtual void SetPendingText(const char16_t* text) = 0;
  // The pending-text flag (any thread).
  virtual int32_t HasPendingText() = 0;
  // The main window, null until it exists.
  virtual kvWindowHandle GetWindowHandle() = 0;
  // The program's instance, null until the main window exists.
  virtual kvInstanceHandle GetInstanceHandle() = 0;
  // The application GUID (16 bytes), null until the main window exists.
  virtual const kvGuid* GetApplicationGuid() = 0;
  // Do nothing.
  virtual void ReservedA() = 0;
  virtual void ReservedB() = 0;
  // Locked. Appends the pair (messageId, callback). A pair already present
  // is not added again (a note "Duplicate message callback! MsgID = %d").
  // When memory runs out nothing is added and nothing is reported.
  virtual void AddMessageCallback(uint32_t messageId, MessageCallback callback) = 0;
  // Locked. Removes the first equal pair, if any; the list is freed when it
  // holds no pair any more.
  virtual void RemoveMessageCallback(uint32_t messageId, MessageCallback callback) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(appIApplicationShellClass) == sizeof(void*));
