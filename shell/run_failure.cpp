/*
 * Keeps the run's one failure reason in s_failed and s_reason, and finds a step's reason by
 * comparing the debug object's error count with the count taken when the step began.
 */
#include "shell/run_failure.h"

#include "core/debug_system.h"
#include "glue/messages.h"
#include "util/wide_string.h"

namespace {

bool s_failed = false;
char16_t s_reason[kRunFailureChars] = {};

}  // namespace

void ClearRunFailure() {
  s_failed = false;
  s_reason[0] = u'\0';
}

bool RunFailed() { return s_failed; }

void GetRunFailure(char16_t* out, int32_t size) { CopyString(out, s_reason, size); }

uint32_t ErrorsSoFar() { return GetDebugObject().ErrorCount(); }

uint32_t ModuleErrorsSoFar() { return GetDebugObject().ModuleErrorCount(); }

void FailureReason(uint32_t errorsBefore, bool first, const char16_t* otherwise, char16_t* out,
                   int32_t size) {
  if (out == nullptr || size <= 0) return;
  dbgDebugClass& debug = GetDebugObject();
  out[0] = u'\0';
  // With errorsBefore 4 and a count of 6, two errors belong to the step: first picks the earlier,
  // else the later is taken.
  if (debug.ErrorCount() > errorsBefore) {
    if (first) {
      debug.GetFirstErrorAfter(errorsBefore, out, size);
    } else {
      debug.GetLatestError(out, size);
    }
  }
  // Still empty when no error was added or no text came back.
  if (out[0] != u'\0') return;
  dbgPrintError(u"%s", otherwise);
  CopyString(out, otherwise, size);
}

void NoteRunFailure(uint32_t errorsBefore, bool first, const char16_t* otherwise) {
  // Leaving here also keeps a later step's own text out of the log.
  if (s_failed) return;
  s_failed = true;
  FailureReason(errorsBefore, first, otherwise, s_reason, kRunFailureChars);
}
