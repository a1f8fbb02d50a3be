// The program's entry on Windows: wWinMain of a GUI program (linked with
// -municode -mwindows), whose result is the process's exit code.
#include <cstdint>

#include "interfaces/kv_types.h"
#include "shell/program_entry.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

extern "C" int __stdcall wWinMain(HINSTANCE__* instance, HINSTANCE__* /*previous*/,
                                  wchar_t* commandLine, int showCommand) {
  return RunProgram(instance, reinterpret_cast<const char16_t*>(commandLine), showCommand);
}
