// The program's entry on POSIX: the arguments joined into one command line,
// as Windows hands a program its command line (paths converted, values with
// blanks or a '-' quoted: files/command_line.h), and the result of the run
// mapped to the POSIX convention (0 after a run, 1 when nothing started).
#include <string>
#include <vector>

#include "files/command_line.h"
#include "platform/console.h"
#include "platform/window.h"
#include "shell/program_entry.h"

int main(int argc, char** argv) {
  const std::u16string commandLine = JoinPosixArguments(ConsoleArguments(argc, argv));
  const int32_t result = RunProgram(WinProgramInstance(), commandLine.c_str(), kSwShowDefault);
  return PosixExitStatus(result);
}
