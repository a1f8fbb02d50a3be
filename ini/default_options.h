#pragma once
// The defaults of the options file ("Options.ini"): EnsureOptionDefaults
// reads every option the shell defines through the typed getters, so that a
// document with write-back set gains every missing key (appended to its
// section, a missing section at the end) and is then saved.
#include <cstdint>

class iniFileClass;

// Where the shell settings file keeps the default of the multiplayer
// password, and that setting's own default. Start-up reads it (with
// "DefaultAircraft" and "DefaultTerrainData" of "Module") and hands it to
// EnsureOptionDefaults.
inline constexpr char16_t optPasswordSettingSection[] = u"Multiplayer";
inline constexpr char16_t optPasswordSettingKey[] = u"DefaultPassword";
inline constexpr char16_t optPasswordSettingDefault[] = u"Fk7wLq2zRt";

// The aircraft used when the configured default aircraft is empty.
inline constexpr char16_t optFallbackAircraft[] = u"SPAD13";

// What start-up has read before the defaults are written.
struct optDefaultSettings {
  // "DefaultAircraft" of "Module": replaced by "SPAD13" when null or empty.
  const char16_t* pszDefaultAircraft = nullptr;
  // "DefaultTerrainData" of "Module": used unchanged, also when empty.
  const char16_t* pszDefaultMap = nullptr;
  // "DefaultPassword" of "Multiplayer": the default of the multiplayer
  // "Password" key; optPasswordSettingDefault when null.
  const char16_t* pszDefaultPassword = nullptr;
  // The primary screen's size in pixels: the defaults of "DisplayWidth" and
  // "DisplayHeight" and the shape "AspectRatio" is chosen from. When both
  // are 0 the application shell is asked ("APP" GetScreenSize, through
  // g_pApplicationShell; 0 x 0 without one). A height of 0 or less counts
  // as the narrowest shape.
  int32_t nScreenWidth = 0;
  int32_t nScreenHeight = 0;
};

// The default "AspectRatio" for a screen of width x height pixels: 1.25,
// 1.333, 1.6 or 16/9 by the ratio's thresholds 1.26, 1.46 and 1.68.
float optDefaultAspectRatio(int32_t width, int32_t height);

// Reads every option with its default (options is the borrowed options
// document, userGameFolder the folder that holds the options file, the
// default of "Mods" "Directory"), removes "MissionYear" from the three
// mission sections, and saves the document to its own file. 1 when saved;
// 0 with "...unable to save default option .ini file!" (dbgPrintError) when
// the save failed (the document still holds every default), or for a null
// document. A document whose file could not be read (not-read flag
// iniNotReadUnreadable) gains its defaults in memory and is not saved: 0
// without that report (its holder says the file is kept).
int32_t EnsureOptionDefaults(iniFileClass* options, const char16_t* userGameFolder,
                             const optDefaultSettings& settings);
