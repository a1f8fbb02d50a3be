#pragma once
// ctlIControlMapClass ("CTL"), published by the ControlMap module. Slot
// layout and common rules: interfaces/game_modules.h.

inline constexpr char16_t kControlMapTag[] = u"CTL";

class ctlIControlMapClass {
 public:
  // Once, at start-up: the player's controls folder (under the user
  // folder), which holds "Default.ini" and the player's control maps.
  virtual void SetDirectory(const char16_t* controlsFolder) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(ctlIControlMapClass) == sizeof(void*));
