#pragma once
// The shell settings file: an INI file named after the program, in the start
// directory ("<start directory>\<program name>.INI"), which the shell only
// reads. ReadShellSettings takes from it what is needed before the main
// window exists; the start-up configuration opens it again for the rest
// (shell/startup_configuration.h).
#include <cstdint>

// What ReadShellSettings stores for the rest of the run.
struct ShellSettings {
  static constexpr int32_t kPathChars = 260;

  char16_t szSettingsPath[kPathChars] = {};  // the settings file, as opened
  int32_t nOutputLevel = 0;                  // [Debug] OutputLevel
  int32_t nWindowPosX = 0;                   // [Window] WindowPosX
  int32_t nWindowPosY = 0;                   // [Window] WindowPosY
  int32_t nWindowWidth = 0;                  // [Window] WindowWidth
  int32_t nWindowHeight = 0;                 // [Window] WindowHeight
};

// The process's settings, filled by ReadShellSettings() and read by the
// start-up configuration and the main window.
ShellSettings& ProcessShellSettings();

// MakePath of the start directory and the program name, both asked of "APP"
// (g_pApplicationShell, which must be attached), into out (size characters).
// The INI document adds the extension "INI" when it opens the file.
void BuildShellSettingsPath(char16_t* out, int32_t size);

// Builds and stores the path, reads the file without write-back of defaults
// (a missing file gives every default: level 0, geometry 0), stores the
// output level and the four window integers, and sets the windowed flag of
// "APP" to 0 (the main window is always created full-screen). Needs the core
// services (InitializeCore). Nothing is reported.
void ReadShellSettings(ShellSettings& settings);
// The same into ProcessShellSettings().
void ReadShellSettings();
