#pragma once
// inpIInputManagerClass ("INP"), published by the InputManager module: the activation
// notice of the main window. Slot layout and common rules:
// interfaces/game_modules.h.
#include <cstdint>

inline constexpr char16_t kInputManagerTag[] = u"INP";

class inpIInputManagerClass {
 public:
  // The application's activation changed: 0 inactive, 1 active, 2 activated
  // by a mouse click. Called from the window's message handling on the main
  // thread, possibly nested inside a phase module's Run.
  virtual void SetActive(int32_t active) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(inpIInputManagerClass) == sizeof(void*));
