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
#include "shell/run_loop.h"
#include "shell/shell_settings.h"
#include "util/wide_string.h"

namespace {

// The reason of a core or window that could not start: the latest error
// reported, else what could not start.
void Explain(ProgramRun* run, const char16_t* otherwise) {
  if (run == nullptr) return;
  run->bWentWell = 0;
  GetDebugObject().GetLatestError(run->szReason, ProgramRun::kReasonChars);
  if (run->szReason[0] == u'\0') CopyString(run->szReason, otherwise, ProgramRun::kReasonChars);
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
  if (!Guarded([&] { coreUp = InitializeCore(); }) || !coreUp) {
    Explain(run, u"The core services could not start.");
    return 0;
  }
  Guarded([] { ReadShellSettings(); });

  int32_t result = 0;
  bool windowUp = false;
  if (Guarded([&] { windowUp = CreateMainWindow(instance, showCommand); }) && windowUp) {
    int32_t wentWell = 0;
    if (!Guarded([&] { wentWell = RunShell(commandLine); })) wentWell = 0;
    Guarded([] { CloseMainWindow(); });
    result = 1;
    if (run != nullptr) {
      run->bWentWell = wentWell;
      GetRunFailure(run->szReason, ProgramRun::kReasonChars);
      if (wentWell == 0 && run->szReason[0] == u'\0') {
        GetDebugObject().GetLatestError(run->szReason, ProgramRun::kReasonChars);
      }
    }
  } else {
    Explain(run, u"The main window could not be created.");
  }
  Guarded([] { ShutdownCore(); });
  ComUninitialize();
  return result;
}
