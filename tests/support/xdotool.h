#pragma once
// Runs the display's xdotool (keys, pointer and window commands for the
// tests that drive a real window) with arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"

namespace sandbox {

// xdotool's exit code; -1 when it could not start, -2 when it did not end
// within 20 seconds.
inline int32_t Xdotool(const std::vector<std::u16string>& arguments) {
  platformProcess* process = ProcStart(u"\\usr\\bin\\xdotool", arguments, nullptr, {});
  if (process == nullptr) return -1;
  int32_t code = -1;
  if (!ProcWait(process, 20000, &code)) code = -2;
  ProcClose(process);
  return code;
}

}  // namespace sandbox
