#include "shell/run_loop.h"

#include <ctime>

#include "core/debug_system.h"
#include "glue/attach.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "interfaces/game_modules.h"
#include "interfaces/rnd_random.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/application_shell.h"
#include "shell/held_interface.h"
#include "shell/phase_figures.h"
#include "shell/run_failure.h"
#include "shell/startup.h"
#include "shell/startup_configuration.h"
#include "util/wide_string.h"

namespace {

// Waits for the main window to exist; false after the bound.
bool WaitForWindow() {
  for (int32_t step = 0; step < kFocusWaitSteps; ++step) {
    if (g_hWnd) return true;
    ClockSleep(kFocusWaitStepMs);
  }
  // The window may have appeared during the last sleep, so it is looked at once more. The bound is
  // 30 steps of 100 ms, 3000 ms in all.
  if (g_hWnd) return true;
  dbgPrintWarning(u"RunShell: no main window after %d ms; going on.",
                  kFocusWaitSteps * kFocusWaitStepMs);
  return false;
}

// Gives the main window the keyboard focus until it holds it; after the
// bound a warning, and the run goes on without it.
void WaitForFocus() {
  if (!g_hWnd) return;
  for (int32_t step = 0; step < kFocusWaitSteps; ++step) {
    if (WinGetFocus() == g_hWnd) return;
    WinSetFocus(g_hWnd);
    ClockSleep(kFocusWaitStepMs);
  }
  if (WinGetFocus() == g_hWnd) return;
  dbgPrintWarning(u"RunShell: the main window did not get the keyboard focus within %d ms; going on.",
                  kFocusWaitSteps * kFocusWaitStepMs);
}

// Where a phase's Run begins: the errors and the message pumps so far.
struct RunMark {
  uint32_t errors;
  uint32_t moduleErrors;
  int32_t pumps;
};

RunMark MarkRun() { return RunMark{ErrorsSoFar(), ModuleErrorsSoFar(), GetApplicationShellObject().PumpCount()}; }

// A phase's Run that ends the game is the player's or the module's choice,
// unless it ended at once after a module reported an error: it never handed
// control to the message loop, so it showed nothing and took no input (a
// menu without its screens), and the run failed with the module's last
// word. A Run that ran (its frames pumped messages) and then ended the game
// is a quit, whatever it reported on the way (an optional file it did not
// find); so is one after which only the shell's services reported an error
// (a player's file that could not be read, kept as it is).
void NoteRunThatFailed(bool goesOn, const RunMark& mark) {
  if (goesOn || ModuleErrorsSoFar() == mark.moduleErrors) return;
  if (GetApplicationShellObject().PumpCount() != mark.pumps) return;
  NoteRunFailure(mark.errors, false, u"");
}

template <class T>
void SetActiveOn(const char16_t* tag, int32_t active) {
  HeldInterface<T> held(tag);
  if (held.Fetch()) held->SetActive(active);
}

}  // namespace

int32_t RunShell(const char16_t* commandLine) {
  if (g_pRandom) g_pRandom->SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
  ShowMouseCursor(0);
  ClearRunFailure();
  const uint32_t errorsBefore = ErrorsSoFar();
  const bool started = StartUp(commandLine);
  if (!started) NoteRunFailure(errorsBefore, false, u"The start-up failed.");
  if (started) {
    WaitForWindow();
    NotifyActivation(1);
    WaitForFocus();
    ShowMouseCursor(0);
    ReportPhaseFigures(shPhasePoint::Start);
    for (;;) {
      if (!PumpMessages()) break;
      const bool menu = RunMenuPhase();
      ReportPhaseFigures(shPhasePoint::Menu);
      if (!menu) break;
      if (!PumpMessages()) break;
      CompactMemory();
      const bool flight = RunFlightPhase();
      ReportPhaseFigures(shPhasePoint::Flight);
      if (!flight) break;
      FetchNextScreen();
    }
  }
  ShutdownModules();
  ReportPhaseFigures(shPhasePoint::End);
  ShowMouseCursor(1);
  return RunFailed() ? 0 : 1;
}

bool RunMenuPhase() {
  StartupConfiguration& config = ProcessStartupConfiguration();
  bool result = false;
  mnuIMenuSystemClass* menu = nullptr;
  const uint32_t errorsBefore = ErrorsSoFar();
  if (EnterMenuPhase(&menu) && menu) {
    if (menu->CheckBuild(GetBuildDateText()) == 0) {
      menu->SetDirectories(config.folders.szStartMenu, config.folders.szUserMenu);
      const RunMark mark = MarkRun();
      result = menu->Run(config.files.szMenuInit, config.szStartupScreen, &config.nForceDX9) == 0;
      NoteRunThatFailed(result, mark);
    }
  } else {
    NoteRunFailure(errorsBefore, false, u"The menu phase could not start.");
  }
  LeaveMenuPhase(&menu);
  return result;
}

bool RunFlightPhase() {
  StartupConfiguration& config = ProcessStartupConfiguration();
  bool result = false;
  fltIFlightEngineClass* flight = nullptr;
  const uint32_t errorsBefore = ErrorsSoFar();
  if (EnterFlightPhase(&flight) && flight) {
    if (flight->CheckBuild(GetBuildDateText()) == 0) {
      flight->SetDirectories(config.folders.szStartFlight, config.folders.szUserFlight);
      const RunMark mark = MarkRun();
      result = flight->Run(config.files.szFlightInit) == 0;
      NoteRunThatFailed(result, mark);
    }
  } else {
    NoteRunFailure(errorsBefore, false, u"The flight phase could not start.");
  }
  LeaveFlightPhase(&flight);
  return result;
}

void FetchNextScreen() {
  HeldInterface<msnIMissionScreensClass> msn(kMissionScreensTag);
  if (msn.Fetch()) {
    StartupConfiguration& config = ProcessStartupConfiguration();
    msn->GetNextScreen(config.szStartupScreen, StartupConfiguration::kChars);
    // Whatever the module wrote, the name stays a terminated text.
    config.szStartupScreen[StartupConfiguration::kChars - 1] = 0;
  }
}

void NotifyActivation(int32_t active) {
  if (!g_hWnd) return;
  if (g_pApplicationShell) SetActive(active);
  if (!g_pInterfaceManager) return;
  SetActiveOn<inpIInputManagerClass>(kInputManagerTag, active);
  SetActiveOn<dspIDisplayManagerClass>(kDisplayManagerTag, active);
  SetActiveOn<gfxIGraphicsEngineClass>(kGraphicsEngineTag, active);
  // A click activation (2) is nonzero and so does not reach the network layer.
  if (active == 0) {
    HeldInterface<netINetworkLayerClass> net(kNetworkLayerTag);
    if (net.Fetch()) net->OnDeactivate();
  }
}
