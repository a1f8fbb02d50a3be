#pragma once
// The program's run from its entry point to its exit, the same on every
// platform; the platform's own entry (shell/main/) only hands over what it
// was started with.
#include <cstdint>

#include "interfaces/kv_types.h"

// What a run came to beyond RunProgram's result, for a platform whose exit
// status says more than whether the window was created.
struct ProgramRun {
  static constexpr int32_t kReasonChars = 512;
  // 1 when the window was created and the run ended as the player or a
  // module chose; 0 when the core, the window, the start-up or a phase could
  // not start, a catalog they open could not be opened, or a phase's Run
  // ended the game at once after reporting an error (shell/run_loop.h).
  int32_t bWentWell = 0;
  // Why it did not: the latest error reported when the failure was found,
  // else what could not start; "" after a run that went well.
  char16_t szReason[kReasonChars] = {};
};

// In this order: COM for this thread as a multithreaded apartment (its
// result not examined); InitializeCore, returning 0 at once when it fails;
// ReadShellSettings; CreateMainWindow with instance and showCommand; when it
// made the window, RunShell with commandLine, then the exit sequence: the
// closing flag set, the window destroyed, WM_QUIT posted and PumpMessages
// once, which dispatches what is still queued; then ShutdownCore and COM
// ended.
//
// Memory that runs out inside one of these steps where it has no failure
// path of its own is reported ("Unable to allocate memory, the run ends!",
// error) and ends that step as a failure; the rest of the sequence still
// runs, so the modules are unloaded and the core shut down in order.
//
// A run that did not go well (see ProgramRun) has its reason written to
// the log whatever the output level (once: at a level that writes errors it
// is there already); a start that ended before the start-up configuration
// set the output level first takes the level of the shell settings, so
// that what was held until then is written.
//
// 1 when the main window was created, whatever happened in the run; 0 when
// the core services or the window could not start. run (when not null)
// receives how the run went.
int32_t RunProgram(kvInstanceHandle instance, const char16_t* commandLine, int32_t showCommand,
                   ProgramRun* run = nullptr);

// The exit status of a POSIX program: 0 after a run that went well, 1 when
// anything failed to start (the core, the window, the start-up or a phase).
inline int PosixExitStatus(int32_t result, const ProgramRun& run) {
  return result == 1 && run.bWentWell != 0 ? 0 : 1;
}
