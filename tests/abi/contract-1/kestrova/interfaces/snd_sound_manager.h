#pragma once
// sndISoundManagerClass ("SND"), published by the SoundManager module: the
// sound folder and the two volumes the shell sets. Slot layout and common
// rules: interfaces/game_modules.h.
//
// The range and unit of the volumes belong to the module; the shell passes
// the integers of [SoundOptions] of the options file unchanged.
#include <cstdint>

inline constexpr char16_t kSoundManagerTag[] = u"SND";

class sndISoundManagerClass {
 public:
  // Once, at start-up: the folder that holds the player's sound files
  // (under the user data folder).
  virtual void SetDirectory(const char16_t* soundFolder) = 0;
  // At the start of every menu and flight phase: "SoundVolume".
  virtual void SetSoundVolume(int32_t volume) = 0;
  // At the start of every menu phase "MusicVolume", of every flight phase
  // "SpeechVolume".
  virtual void SetSecondaryVolume(int32_t volume) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(sndISoundManagerClass) == sizeof(void*));
