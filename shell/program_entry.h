#pragma once
// The program's run from its entry point to its exit, the same on every
// platform; the platform's own entry (shell/main/) only hands over what it
// was started with.
#include <cstdint>

#include "interfaces/kv_types.h"

// In this order: COM for this thread as a multithreaded apartment (its
// result not examined); InitializeCore, returning 0 at once when it fails;
// ReadShellSettings; CreateMainWindow with instance and showCommand; when it
// made the window, RunShell with commandLine (its result ignored), then the
// exit sequence: the closing flag set, the window destroyed, WM_QUIT posted
// and PumpMessages once, which dispatches what is still queued; then
// ShutdownCore and COM ended.
//
// 1 when the main window was created, whatever happened in the run; 0 when
// the core services or the window could not start.
//
// The environment variable KESTROVA_TEST_NO_WINDOW set to "1" makes the
// window creation fail (a test seam for the failure path of a started
// program).
int32_t RunProgram(kvInstanceHandle instance, const char16_t* commandLine, int32_t showCommand);

// The exit status of a POSIX program for a result of RunProgram: 0 for 1
// (a run took place), 1 for 0 (nothing could start).
inline int PosixExitStatus(int32_t result) { return result == 1 ? 0 : 1; }
