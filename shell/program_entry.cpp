#include "shell/program_entry.h"

#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "platform/com.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "shell/core_startup.h"
#include "shell/main_window.h"
#include "shell/run_loop.h"
#include "shell/shell_settings.h"
#include "util/wide_string.h"

namespace {

// The test seam: KESTROVA_TEST_NO_WINDOW=1.
bool WindowCreationRefusedByEnvironment() {
  char16_t value[8] = {};
  return SysGetEnvironment(u"KESTROVA_TEST_NO_WINDOW", value, 8) > 0 && EqualStrings(value, u"1", 1);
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

}  // namespace

int32_t RunProgram(kvInstanceHandle instance, const char16_t* commandLine, int32_t showCommand) {
  ComInitializeMultithreaded();
  if (!InitializeCore()) return 0;
  ReadShellSettings();

  SetMainWindowCreationFailureForTesting(WindowCreationRefusedByEnvironment());
  int32_t result = 0;
  if (CreateMainWindow(instance, showCommand)) {
    RunShell(commandLine);
    CloseMainWindow();
    result = 1;
  }
  ShutdownCore();
  ComUninitialize();
  return result;
}
