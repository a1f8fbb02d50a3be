#pragma once
// fltIFlightEngineClass ("FLT"), published by the FlightEngine module, which
// is loaded for every flight phase. Slot layout and common rules:
// interfaces/game_modules.h.
//
// In a flight phase the shell calls SetScreenShotDirectory right after
// fetching the tag, then CheckBuild; when it accepts, SetDirectories and Run,
// which lasts as long as the flight.
#include <cstdint>

inline constexpr char16_t kFlightEngineTag[] = u"FLT";

class fltIFlightEngineClass {
 public:
  // The start-side and user-side flight folders.
  virtual void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) = 0;
  // Runs the flight (pumping messages itself) until it ends. initFile is
  // [FlightEngine] InitFile under the user-side flight folder. 0 to go back
  // to the menu, nonzero to end the program.
  virtual int32_t Run(const char16_t* initFile) = 0;
  // The folder that screenshots go to.
  virtual void SetScreenShotDirectory(const char16_t* folder) = 0;
  // The program's build-date text: 0 to accept it, nonzero to refuse (the
  // phase then ends without Run, and the program with it).
  virtual int32_t CheckBuild(const char16_t* buildDate) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(fltIFlightEngineClass) == sizeof(void*));
