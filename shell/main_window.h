#pragma once
// The game's one top-level window: a borderless, top-most pop-up over one
// whole monitor, of the class "hvWindowClass" with the program's icon
// (resource 101), and its window procedure.
//
// The procedure turns activation and focus changes into NotifyActivation
// (shell/run_loop.h), keeps the cursor hidden and drops the system commands
// that would move, size, maximise, open the window menu or blank the
// monitor while the game is full-screen, and turns a close into the shell's
// quit request. Once the closing flag is set (the program's exit sequence,
// just before it destroys the window) every message gets the default
// processing only, so nothing reaches a module any more.
//
// Main thread only: the window is created by the main thread and its
// procedure runs there, from PumpMessages or when the platform sends a
// message.
#include <cstdint>

#include "interfaces/kv_types.h"
#include "platform/window.h"
#include "shell/shell_settings.h"

inline constexpr char16_t kMainWindowClassName[] = u"hvWindowClass";
inline constexpr char16_t kMainWindowTitle[] = u"Kestrova";
inline constexpr int32_t kMainWindowIconResource = 101;

// The application GUID of the game, the same in every run:
// {6A3C1E52-9B0D-4F7A-8C21-5E4D7B9A0F36}.
inline constexpr kvGuid kApplicationGuid = {
    0x6A3C1E52u, 0x9B0Du, 0x4F7Au, {0x8C, 0x21, 0x5E, 0x4D, 0x7B, 0x9A, 0x0F, 0x36}};

// The closing flag: 0 at start, 1 from the exit sequence on.
extern int32_t g_nMainWindowClosing;

// Registers "hvWindowClass": CS_HREDRAW | CS_VREDRAW, MainWindowProc, icon
// resource 101 as the large and small icon, no cursor, the stock black
// brush, menu name "Menu". The class atom; 0 when registration failed
// (already registered in this process, for instance), which is not
// reported: a creation without the class fails.
uint16_t RegisterWindowClass(kvInstanceHandle instance);

// The rectangle the [Window] settings ask for: left WindowPosX, top
// WindowPosY, right and bottom the sums with WindowWidth and WindowHeight.
// A sum beyond the 32-bit range is held at its limit, so an extreme
// position or size asks for a rectangle at the far edge of the coordinates
// (which overlaps no monitor) instead of overflowing; sums in range are
// exact.
platformRect RequestedWindowRectangle(const ShellSettings& settings);

// Creates the main window and announces it: registers the class, stores the
// instance in g_hInstance, logs "window backend: <name>" (WinBackendName;
// an error with WinBackendProblem when the asked-for backend could not
// start, and the creation then fails), "locating monitor for RECT[(%d,%d),(%d,%d)]..."
// for the rectangle of the [Window] settings (RequestedWindowRectangle), picks
// the monitor that rectangle overlaps most (the primary one when it
// overlaps none) and logs its full rectangle and work area
// ("mi.rcMonitor=..." and "mi.rcWork   =..."); without a monitor
// description the window covers (0, 0) and the primary screen's size.
// Creates the window over the monitor's full rectangle into g_hWnd and
// hides the cursor. Then, when it exists: focus, show with showCommand,
// foreground, paint, g_ApplicationGuid filled, and the handles, the GUID
// and the window's rectangle handed to the "APP" object. 1 with a window, 0
// without (nothing reported). Needs the core services.
int32_t CreateMainWindow(kvInstanceHandle instance, int32_t showCommand);

// The window procedure.
intptr_t MainWindowProc(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Tests only: while set, CreateMainWindow creates no window and takes the
// path of a failed creation (the cursor still hidden, result 0).
void SetMainWindowCreationFailureForTesting(bool fail);
