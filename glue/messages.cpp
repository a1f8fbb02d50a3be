// The message entry points: format into a buffer on the stack and hand the
// text to the debug object, when there is one. No shared state is written,
// so every entry point is safe from any thread.
#include "glue/messages.h"

#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"

namespace {

// Longest message text in characters, terminator included; longer texts are
// cut.
constexpr int32_t kMessageChars = 1024;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

void dbgDispatchMessage(int32_t kind, const char16_t* format, const FormatArg* args, int32_t count) {
  dbgIDebugClass* debug = g_pDebug;
  if (debug == nullptr) return;  // the arguments are not even looked at
  char16_t text[kMessageChars];
  int32_t length = 0;
  if (format != nullptr) length = FormatArgs(text, kMessageChars, format, args, count);
  if (length < 0) length = 0;
  if (length > kMessageChars - 1) length = kMessageChars - 1;
  // A text cut at the end of the buffer must not end in half a surrogate pair.
  if (length == kMessageChars - 1 && IsHighSurrogate(text[length - 1])) --length;
  text[length] = u'\0';
  debug->WriteMessage(kind, g_pszOwnerName, text);
}

// The level is handed over by the debug system's own lines (always 1 so far)
// and is kept in the call for a finer filter later; it does not change where
// the text goes.
void dbgPrintSystem(int32_t level, const char16_t* text) {
  static_cast<void>(level);
  dbgIDebugClass* debug = g_pDebug;
  if (debug == nullptr) return;
  debug->WriteMessage(dbgKindSystem, g_pszOwnerName, text != nullptr ? text : u"");
}
