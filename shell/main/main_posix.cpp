// The program's entry on POSIX: the arguments joined into one command line,
// as Windows hands a program its command line (paths converted, values with
// blanks or a '-' quoted: files/command_line.h), and the result of the run
// mapped to the POSIX convention: 0 after a run that went well, 1 when
// anything could not start, with the reason on standard error.
#include <string>
#include <vector>

#include "files/command_line.h"
#include "platform/console.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "shell/program_entry.h"

int main(int argc, char** argv) {
  // Ctrl+C, SIGTERM and SIGHUP from the very start to the end of the
  // process; never restored, so that one arriving after the shutdown cannot
  // replace the run's exit status with its own.
  TerminationSignalsInstall();
  const std::u16string commandLine = JoinPosixArguments(ConsoleArguments(argc, argv));
  ProgramRun run;
  const int32_t result = RunProgram(WinProgramInstance(), commandLine.c_str(), kSwShowDefault, &run);
  const int status = PosixExitStatus(result, run);
  if (status != 0) {
    const std::u16string line = u"Kestrova: " + std::u16string(run.szReason) + u"\n";
    ConsoleWriteText(kConsoleError, line.c_str());
  }
  return status;
}
