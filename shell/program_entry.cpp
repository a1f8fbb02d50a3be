#include "shell/program_entry.h"

#include <new>

#include "core/debug_system.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "platform/com.h"
#include "platform/window.h"
#include "shell/core_startup.h"
#include "shell/main_window.h"
#include "shell/run_failure.h"
#include "shell/run_loop.h"
#include "shell/shell_settings.h"
#include "util/wide_string.h"

namespace {

// The reason of a core or window that could not start: the latest error
// reported since the step began, else what could not start (reported).
void Explain(ProgramRun* run, uint32_t errorsBefore, const char16_t* otherwise) {
  char16_t reason[ProgramRun::kReasonChars];
  FailureReason(errorsBefore, false, otherwise, reason, ProgramRun::kReasonChars);
  if (run == nullptr) return;
  run->bWentWell = 0;
  CopyString(run->szReason, reason, ProgramRun::kReasonChars);
}

// The log of a run that failed: a start that ended before the start-up
// configuration set the output level takes the level of the shell settings
// (0 when they were not read), so the lines held until then are written as
// the player asked; and the reason is written whatever the level.
void LogFailure(const char16_t* reason) {
  dbgDebugClass& debug = GetDebugObject();
  if (!debug.IsLevelConfigured()) debug.SetOutputLevel(ProcessShellSettings().nOutputLevel);
  debug.WriteFailure(reason);
}

// Takes the window down once the run is over: no message reaches the
// shell's handling any more, the destruction's own messages and whatever
// was still queued are dispatched up to the quit message.
void CloseMainWindow() {
  g_nMainWindowClosing = 1;
  WinDestroyWindow(g_hWnd);
  WinPostQuitMessage(0);
  if (g_pApplicationShell) PumpMessages();
}

// Runs one step of the program. Memory that runs out where the step has no
// failure path of its own (a container of the run-time library, say) ends
// the step, not the process: the failure is reported and false returned,
// and the caller goes on with the orderly end of the run.
template <class Step>
bool Guarded(Step step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    dbgPrintError(u"Unable to allocate memory, the run ends!");
    return false;
  }
}

}  // namespace

int32_t RunProgram(kvInstanceHandle instance, const char16_t* commandLine, int32_t showCommand,
                   ProgramRun* run) {
  if (run != nullptr) *run = ProgramRun{};
  ComInitializeMultithreaded();
  bool coreUp = false;
  // InitializeCore starts the debug object afresh: its errors count from 0.
  const uint32_t errorsBeforeCore = 0;
  if (!Guarded([&] { coreUp = InitializeCore(); }) || !coreUp) {
    ProgramRun failed;
    if (run == nullptr) run = &failed;
    Explain(run, errorsBeforeCore, u"The core services could not start.");
    LogFailure(run->szReason);
    return 0;
  }
  Guarded([] { ReadShellSettings(); });

  ProgramRun own;
  if (run == nullptr) run = &own;
  int32_t result = 0;
  bool windowUp = false;
  const uint32_t errorsBeforeWindow = ErrorsSoFar();
  if (Guarded([&] { windowUp = CreateMainWindow(instance, showCommand); }) && windowUp) {
    int32_t wentWell = 0;
    const uint32_t errorsBeforeRun = ErrorsSoFar();
    if (!Guarded([&] { wentWell = RunShell(commandLine); })) wentWell = 0;
    result = 1;
    run->bWentWell = wentWell;
    GetRunFailure(run->szReason, ProgramRun::kReasonChars);
    if (wentWell == 0 && run->szReason[0] == u'\0') {
      FailureReason(errorsBeforeRun, false, u"The run could not go on.", run->szReason,
                    ProgramRun::kReasonChars);
    }
    Guarded([] { CloseMainWindow(); });
  } else {
    Explain(run, errorsBeforeWindow, u"The main window could not be created.");
  }
  if (run->bWentWell == 0) LogFailure(run->szReason);
  Guarded([] { ShutdownCore(); });
  ComUninitialize();
  return result;
}
