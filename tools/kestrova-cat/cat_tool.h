#pragma once
// kestrova-cat: the catalog tool for modders (list, dump, build, extract,
// cat, verify, help). RunCatTool is the whole program apart from the process's
// streams, so tests drive it in-process with a console of their own.
//
// Exit status: 0 success, 1 failure (a damaged catalog, a member not found
// or refused, a source not stored, a file that cannot be read or written),
// 2 wrong usage. Data (and help) goes to the output stream; messages and
// progress to the error stream (progress only when that is a terminal and
// --quiet is not given).
#include <cstdint>
#include <string>
#include <vector>

// Where the tool writes.
class CatConsole {
 public:
  // Data (list, cat, verify reports, summaries): bytes as they are.
  virtual void Output(const void* bytes, int32_t n) = 0;
  // Messages and progress: text.
  virtual void Error(const char16_t* text) = 0;
  // Whether the error stream is a terminal (progress is shown only then).
  virtual bool ErrorIsTerminal() = 0;
  // The separator users write between folders ('/' on POSIX, '\' on Win32).
  virtual char16_t Separator() = 0;
  // The error stream's width in columns when it is a terminal (0: unknown).
  virtual int32_t Columns() = 0;
  // Reads up to n bytes of the input stream: bytes read, 0 at its end, -1
  // on an error.
  virtual int32_t ReadInput(void* buffer, int32_t n) = 0;

 protected:
  ~CatConsole() = default;
};

// Runs the tool on arguments (without the program's name): the exit status.
int32_t RunCatTool(const std::vector<std::u16string>& arguments, CatConsole& console);
