#pragma once
// The run of the game: the start-up modules started, then menu and flight
// phases in turn until the player quits or a phase cannot run, then the
// modules ended. Also the activation notice that the main window's
// procedure sends on to the shell interface and the modules.
//
// Main thread only. NotifyActivation also runs from inside message dispatch,
// so a phase module may receive it nested in its own Run.
#include <cstdint>

// How long RunShell waits, in steps of 100 ms, for the main window to exist
// and then for it to hold the keyboard focus. After the bound it logs a
// warning and goes on.
inline constexpr int32_t kFocusWaitStepMs = 100;
inline constexpr int32_t kFocusWaitSteps = 30;

// Seeds "RND" with the calendar time, hides the cursor and runs StartUp
// (shell/startup.h). When the start succeeded: waits for the main window,
// NotifyActivation(1), waits until the window holds the keyboard focus
// (SetFocus every 100 ms, at most kFocusWaitSteps times), hides the cursor,
// then loops: PumpMessages, RunMenuPhase, PumpMessages, CompactMemory,
// RunFlightPhase, FetchNextScreen, leaving the loop at the first of them
// that fails. Then ShutdownModules (also after a failed start) and the
// cursor shown again. The figures of the run (shell/phase_figures.h) are
// reported after the start, after each phase and after ShutdownModules.
// 1 when the run ended as the player or a module chose
// (a quit, a Run that returned nonzero, a refused build); 0 when StartUp
// failed, a phase could not be entered (a module it needs could not be
// loaded), a catalog the start or a phase opens could not be opened (the
// game goes on without it), or a phase's Run ended the game at once (without
// a single PumpMessages) after reporting an error. Why is kept (shell/run_failure.h). The Windows entry
// ignores the result; the POSIX program's exit status tells it.
int32_t RunShell(const char16_t* commandLine);

// One menu phase: EnterMenuPhase; when it succeeded, "MNU" CheckBuild with
// the build-date text and, when that accepts (0), SetDirectories with the
// start-side and user-side menu folders and Run with [MenuSystem] InitFile,
// the start-screen name and the address of the ForceDX9 flag;
// LeaveMenuPhase in every case. true exactly when Run returned 0.
bool RunMenuPhase();

// One flight phase, the same with "FLT": CheckBuild, SetDirectories with the
// flight folders, Run with [FlightEngine] InitFile; LeaveFlightPhase in
// every case. true exactly when Run returned 0.
bool RunFlightPhase();

// When "MSN" is registered, its GetNextScreen fills the start-screen name
// (capacity 260) for the next menu phase; otherwise the name stays.
void FetchNextScreen();

// The activation changed: 0 inactive, 1 active, 2 activated by a click
// (passed on unchanged). Nothing while there is no main window. Otherwise
// "APP" SetActive; then, with a registry, SetActive on "INP", "DSP" and
// "GFX" and, only for 0, OnDeactivate on "NET", each when registered.
void NotifyActivation(int32_t active);
