/*
 * Writes a notice to the log first, so the early return for an echoing log skips only the console
 * copy.
 */
#include "shell/startup_notice.h"

#include <string>

#include "core/debug_system.h"
#include "interfaces/dbg_debug.h"
#include "platform/console.h"

void TellEveryone(int32_t kind, const char16_t* text) {
  dbgDebugClass& debug = GetDebugObject();
  debug.WriteAtEveryLevel(kind, nullptr, text);
  if (debug.EchoesToStderr() != 0) return;
  std::u16string line = kind == dbgKindWarning ? u"Kestrova: warning: " : u"Kestrova: ";
  // A null text adds nothing, leaving the prefix alone on its line.
  line += text != nullptr ? text : u"";
  line += u"\n";
  ConsoleWriteText(kConsoleError, line.c_str());
}
