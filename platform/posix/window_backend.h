#pragma once
// What the POSIX window table (window.cpp) asks of the backend that gives
// its windows a face: none at all (window_headless.cpp) or real SDL windows
// on a display (window_sdl.cpp). window_select.cpp picks one per process.
//
// The table keeps every record and rule of platform/window.h; a backend
// mirrors the records onto its own windows and reports what happened to
// them (focus, close button, keys, exposure, moves by the user) through the
// sink. Every call comes with the table's lock held, on the thread that
// calls into platform/window.h.
#include <cstdint>
#include <vector>

#include "platform/system_allocator.h"
#include "platform/window.h"

using MonitorInfoList = std::vector<platformMonitorInfo, platformSystemAllocator<platformMonitorInfo>>;

// The placement the table wants a window to have.
struct posixWindowState {
  platformRect normal;  // while neither minimised nor maximised
  platformRect zoomed;  // while maximised
  bool visible;
  bool minimized;
  bool maximized;
  bool topMost;
};

// What a backend reports about its windows, by handle value.
class posixWindowSink {
 public:
  // Queues a message for the window (dropped for a window no longer there).
  virtual void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // The window's contents must be painted again.
  virtual void Invalidate(uintptr_t window) = 0;
  // The window got (gained) or lost the keyboard focus and the activation.
  virtual void Focused(uintptr_t window, bool gained) = 0;
  // The window was moved or sized from outside to rect.
  virtual void Placed(uintptr_t window, const platformRect& rect) = 0;
  // The window was minimised, maximised or restored from outside.
  virtual void StateChanged(uintptr_t window, bool minimized, bool maximized) = 0;

 protected:
  ~posixWindowSink() = default;
};

class posixWindowBackend {
 public:
  // For the log: "headless" or "SDL (<video driver>)".
  virtual const char16_t* Name() = 0;
  // Makes the native window of a new record: the handle value to use (the
  // proposed one or one of the backend's own, never reused), 0 on failure.
  virtual uintptr_t Create(uintptr_t proposed, const char16_t* title, uint32_t style, uint32_t exStyle,
                           const posixWindowState& state) = 0;
  virtual void Destroy(uintptr_t window) = 0;
  // Brings the native window to state; activate: also raise it and give it
  // the input focus.
  virtual void Apply(uintptr_t window, const posixWindowState& state, bool activate) = 0;
  // Shows (visible) or hides the pointer over the program's windows.
  virtual void ShowPointer(bool visible) = 0;
  // The monitors, the primary one first: false when the backend has none of
  // its own (the table's configured stand-in monitors are used).
  virtual bool Monitors(MonitorInfoList* out) = 0;
  // Takes the backend's pending events and reports them to sink.
  virtual void Pump(posixWindowSink& sink) = 0;

 protected:
  ~posixWindowBackend() = default;
};

// The backend of this process, chosen at the first call (window_select.cpp).
posixWindowBackend& PosixWindowBackend();
// The headless backend and the SDL one (null when no display opens; *why
// then says what failed).
posixWindowBackend& PosixHeadlessBackend();
posixWindowBackend* PosixSdlBackend(const char** why);
