#pragma once
// What the person starting the program must be told whatever the log's
// level: a problem with the player's folders that the run goes on with.
//
// TellEveryone writes text once into the log at every level
// (dbgDebugClass::WriteAtEveryLevel, the shell as its owner) and once on
// standard error as "Kestrova: TEXT" ("Kestrova: warning: TEXT" for a
// warning), unless the log is echoed to standard error already
// (KESTROVA_LOG_STDERR), which then shows the log's line. On Windows the
// program usually has no standard error; the log holds the line.
#include <cstdint>

#include "util/format.h"

// kind is dbgKindWarning or dbgKindError (interfaces/dbg_debug.h).
void TellEveryone(int32_t kind, const char16_t* text);

template <class... A>
void TellEveryoneFormatted(int32_t kind, const char16_t* format, const A&... args) {
  TellEveryone(kind, FormatToString(format, args...).c_str());
}
