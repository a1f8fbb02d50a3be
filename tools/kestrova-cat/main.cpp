// The kestrova-cat program: the process's streams around RunCatTool.
#include "cat_tool.h"
#include "platform/console.h"

namespace {

// Connects RunCatTool to the real process: main converts the arguments and passes them on with a
// ProcessConsole, which forwards each call to the platform console functions, and the tool's
// status becomes the exit status.
class ProcessConsole final : public CatConsole {
 public:
  void Output(const void* bytes, int32_t n) override { ConsoleWrite(kConsoleOutput, bytes, n); }
  void Error(const char16_t* text) override { ConsoleWriteText(kConsoleError, text); }
  bool ErrorIsTerminal() override { return ConsoleIsTerminal(kConsoleError) != 0; }
  char16_t Separator() override { return ConsolePathSeparator(); }
  int32_t Columns() override { return ConsoleColumns(kConsoleError); }
  int32_t ReadInput(void* buffer, int32_t n) override { return ConsoleReadInput(buffer, n); }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments = ConsoleArguments(argc, argv);
  // RunCatTool expects no program name. The test matters because erasing from an empty vector is
  // undefined.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  ProcessConsole console;
  return RunCatTool(arguments, console);
}
