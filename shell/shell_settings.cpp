/*
 * Reads the few settings needed early from the INI file into one process-wide ShellSettings, which
 * is created at the first ProcessShellSettings call and keeps its values until the next read.
 */
#include "shell/shell_settings.h"

#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "ini/ini_file.h"
#include "util/path.h"

ShellSettings& ProcessShellSettings() {
  static ShellSettings settings;
  return settings;
}

void BuildShellSettingsPath(char16_t* out, int32_t size) {
  MakePath(GetStartDirectory(), GetProgramName(), out, size);
}

void ReadShellSettings(ShellSettings& settings) {
  // The path has to be built first, since the file is opened from the stored copy.
  BuildShellSettingsPath(settings.szSettingsPath, ShellSettings::kPathChars);
  iniFileClass file(settings.szSettingsPath, 0, 0);
  settings.nOutputLevel = file.GetInt(u"Debug", u"OutputLevel", 0);
  SetWindowed(0);
  settings.nWindowPosX = file.GetInt(u"Window", u"WindowPosX", 0);
  settings.nWindowPosY = file.GetInt(u"Window", u"WindowPosY", 0);
  settings.nWindowWidth = file.GetInt(u"Window", u"WindowWidth", 0);
  settings.nWindowHeight = file.GetInt(u"Window", u"WindowHeight", 0);
}

void ReadShellSettings() { ReadShellSettings(ProcessShellSettings()); }
