// The program's entry on POSIX: the arguments joined into one command line,
// as Windows hands a program its command line, and the result of the run
// mapped to the POSIX convention (0 after a run, 1 when nothing started).
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/window.h"
#include "shell/program_entry.h"

int main(int argc, char** argv) {
  const std::vector<std::u16string> arguments = ConsoleArguments(argc, argv);
  std::u16string commandLine;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) commandLine += u' ';
    commandLine += arguments[i];
  }
  const int32_t result = RunProgram(WinProgramInstance(), commandLine.c_str(), kSwShowDefault);
  return PosixExitStatus(result);
}
