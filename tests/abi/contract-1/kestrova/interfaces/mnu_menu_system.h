#pragma once
// mnuIMenuSystemClass ("MNU"), published by the MenuSystem module, which is
// loaded for every menu phase. Slot layout and common rules:
// interfaces/game_modules.h.
//
// In a menu phase the shell calls CheckBuild; when it accepts,
// SetDirectories and then Run, which lasts as long as the menu.
#include <cstdint>

inline constexpr char16_t kMenuSystemTag[] = u"MNU";

class mnuIMenuSystemClass {
 public:
  // The start-side and user-side menu folders.
  virtual void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) = 0;
  // Runs the menu (pumping messages itself) until the player leaves it.
  // initFile is [MenuSystem] InitFile under the user-side menu folder,
  // startScreen the screen to begin with (at most 259 characters), and
  // forceDX9 the address of the shell's flag, which the menu may change and
  // which stays valid for the whole run. 0 to go on to a flight, nonzero to
  // end the program.
  virtual int32_t Run(const char16_t* initFile, const char16_t* startScreen, int32_t* forceDX9) = 0;
  // The program's build-date text: 0 to accept it, nonzero to refuse (the
  // phase then ends without Run, and the program with it).
  virtual int32_t CheckBuild(const char16_t* buildDate) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(mnuIMenuSystemClass) == sizeof(void*));
