// The forwarders to the shell interface.
#include "glue/shell_forwarders.h"

#include "glue/module_variables.h"
#include "interfaces/app_application_shell.h"

// Nothing between here and the tested group checks the pointer, so a call with g_pApplicationShell
// null goes through a null pointer. Being attached is not enough for a module: AttachShell leaves
// the variable null when the lookup of "APP" fails.
int32_t PumpMessages() { return g_pApplicationShell->PumpMessages(); }
int32_t IsActive() { return g_pApplicationShell->IsActive(); }
void SetActive(int32_t active) { g_pApplicationShell->SetActive(active); }
const char16_t* GetProgramName() { return g_pApplicationShell->GetProgramName(); }
const char16_t* GetStartDirectory() { return g_pApplicationShell->GetStartDirectory(); }
const char16_t* GetLocalDataDirectory() { return g_pApplicationShell->GetLocalDataDirectory(); }
const char16_t* GetUserDirectory() { return g_pApplicationShell->GetUserDirectory(); }
const char16_t* GetCommonDataDirectory() { return g_pApplicationShell->GetCommonDataDirectory(); }
void SetLocalDataDirectory(const char16_t* path) { g_pApplicationShell->SetLocalDataDirectory(path); }
void SetUserDirectory(const char16_t* path) { g_pApplicationShell->SetUserDirectory(path); }
void SetWindowed(int32_t windowed) { g_pApplicationShell->SetWindowed(windowed); }
int32_t IsWindowed() { return g_pApplicationShell->IsWindowed(); }

// From here on the variable is copied into a local first, so the test and the call see the same
// pointer even if the variable is cleared in between. The copy counts no use of the shell and does
// not keep it alive.
void appSetForeground(int32_t show) {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->appSetForeground(show);
}

void SetWindowRectangle(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->SetWindowRectangle(left, top, width, height);
}

void GetWindowRectangle(appRectangle* rectangle) {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->GetWindowRectangle(rectangle);
}

void MinimizeWindow() {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->MinimizeWindow();
}

void RestoreWindow() {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->RestoreWindow();
}

// Without a shell both numbers keep what the caller put there, so set them first.
// EnsureOptionDefaults relies on this kind of start value: its two zeros mean the size is unknown.
void GetScreenSize(int32_t* width, int32_t* height) {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->GetScreenSize(width, height);
}

void ShowMouseCursor(int32_t show) {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->ShowMouseCursor(show);
}

// The fallback is 1 rather than 0, so a caller can divide by the count or size a work list with it
// without a test of its own.
int32_t GetProcessorCount() {
  appIApplicationShellClass* shell = g_pApplicationShell;
  return shell != nullptr ? shell->GetProcessorCount() : 1;
}

void SetPendingText(const char16_t* text) {
  if (appIApplicationShellClass* shell = g_pApplicationShell) shell->SetPendingText(text);
}

// Without a shell the answer is the same as for no text waiting, so a polling caller simply
// carries on.
int32_t HasPendingText() {
  appIApplicationShellClass* shell = g_pApplicationShell;
  return shell != nullptr ? shell->HasPendingText() : 0;
}
