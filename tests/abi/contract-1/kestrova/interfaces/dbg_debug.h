#pragma once
// dbgIDebugClass ("DBG"): the debug system, which holds the output level and
// writes the log that the message entry points of every module feed.
//
// The first five operations are the original contract; WriteMessage was
// appended after them. Safe from any thread.
#include <cstdint>

// Kinds of reported text, in increasing weight.
enum dbgMessageKind : int32_t {
  dbgKindSystem = 0,   // the debug system's own lifecycle lines
  dbgKindInfo = 1,     // progress
  dbgKindNote = 2,     // notices
  dbgKindWarning = 3,  // warnings
  dbgKindError = 4,    // errors
};

class dbgIDebugClass {
 public:
  virtual void ReservedA() = 0;
  virtual void ReservedB(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual void ReservedC(int32_t a, int32_t b, int32_t c) = 0;
  // Stores the output level (any value is accepted).
  virtual void SetOutputLevel(int32_t level) = 0;
  virtual void ReservedD(int32_t a) = 0;
  // Appended: writes one finished line of kind `kind` from module `owner`
  // (its short name; null or "" for the shell) when the output level lets it
  // through. text is the formatted message without a line end.
  virtual void WriteMessage(int32_t kind, const char16_t* owner, const char16_t* text) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(dbgIDebugClass) == sizeof(void*));
