#pragma once
// Free functions that forward to the shell interface g_pApplicationShell
// ("APP", interfaces/app_application_shell.h), so that the same code runs in
// the shell and in a module. Each has the name, arguments and result of the
// operation it calls.
//
// The first group calls straight through: it needs an attached shell (a
// module after AttachShell found "APP", the shell after AttachShellGlue) and
// must not be called before. The second group tests the pointer first and,
// while no shell is attached, does nothing and gives the result named.
#include <cstdint>

struct appRectangle;

// Straight through: g_pApplicationShell must be set.
int32_t PumpMessages();
int32_t IsActive();
void SetActive(int32_t active);
const char16_t* GetProgramName();
const char16_t* GetStartDirectory();
const char16_t* GetLocalDataDirectory();
const char16_t* GetUserDirectory();
const char16_t* GetCommonDataDirectory();
void SetLocalDataDirectory(const char16_t* path);
void SetUserDirectory(const char16_t* path);
void SetWindowed(int32_t windowed);
int32_t IsWindowed();

// Tested: without a shell nothing is done (nothing written to the caller's
// variables) and the result is the one named.
void appSetForeground(int32_t show);
void SetWindowRectangle(int32_t left, int32_t top, int32_t width, int32_t height);
void GetWindowRectangle(appRectangle* rectangle);
void MinimizeWindow();
void RestoreWindow();
void GetScreenSize(int32_t* width, int32_t* height);
void ShowMouseCursor(int32_t show);
int32_t GetProcessorCount();  // 1 without a shell
void SetPendingText(const char16_t* text);
int32_t HasPendingText();  // 0 without a shell
