#pragma once
// msnIMissionScreensClass ("MSN"): what the shell asks between a flight and
// the next menu, and the speech files of a flight. Slot layout and common
// rules: interfaces/game_modules.h.
//
// The shell fetches "MSN" at the start of every flight phase and after
// every flight, and uses it only when it is registered at that moment: the
// module that publishes it must be one loaded at start-up (in the demo game,
// the MissionManager) for it to be there after a flight.
#include <cstdint>

inline constexpr char16_t kMissionScreensTag[] = u"MSN";

class msnIMissionScreensClass {
 public:
  // After a flight: writes the screen the next menu phase starts with into
  // buffer, which holds capacity characters (260) and already holds the
  // present name. The module must terminate what it writes within capacity;
  // leaving the buffer as it is keeps the present screen.
  virtual void GetNextScreen(char16_t* buffer, int32_t capacity) = 0;
  // At the start of a flight phase: the user-side speech folder and the
  // [Speech] DataFile and TextFile paths.
  virtual void SetSpeechFiles(const char16_t* userSpeechFolder, const char16_t* dataFile,
                              const char16_t* textFile) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(msnIMissionScreensClass) == sizeof(void*));
