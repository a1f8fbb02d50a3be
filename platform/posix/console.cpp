// Standard streams and arguments on POSIX.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text.h"

// Converts the program's arguments to UTF-16 and does unbuffered stream I/O, with the stream
// number itself used as the descriptor. Text is written as UTF-8 through ConsoleWrite, and the
// width query relies on ConsoleIsTerminal to reject other streams.
std::vector<std::u16string> ConsoleArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(EscapedUtf8ToWide(argv[i]));
  return arguments;
}

int32_t ConsoleWrite(int32_t stream, const void* bytes, int32_t n) {
  if (stream != kConsoleOutput && stream != kConsoleError) return 0;
  const char* p = static_cast<const char*>(bytes);
  // One write may take only part: if 4 of 10 bytes go out, p advances by 4 and 6 remain.
  while (n > 0) {
    const ssize_t done = write(stream, p, static_cast<size_t>(n));
    if (done < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress.
    if (done <= 0) return 0;
    p += done;
    n -= static_cast<int32_t>(done);
  }
  return 1;
}

int32_t ConsoleWriteText(int32_t stream, const char16_t* text) {
  const std::string bytes = WideToUtf8(text);
  return ConsoleWrite(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t ConsoleIsTerminal(int32_t stream) {
  if (stream != kConsoleOutput && stream != kConsoleError) return 0;
  return isatty(stream) ? 1 : 0;
}

int32_t ConsoleColumns(int32_t stream) {
  if (ConsoleIsTerminal(stream) == 0) return 0;
  struct winsize size = {};
  if (ioctl(stream, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

int32_t ConsoleReadInput(void* buffer, int32_t n) {
  for (;;) {
    const ssize_t got = read(0, buffer, static_cast<size_t>(n));
    if (got < 0 && errno == EINTR) continue;
    // May be fewer than n bytes; 0 is end of input, -1 an error.
    return static_cast<int32_t>(got);
  }
}

char16_t ConsolePathSeparator() { return u'/'; }
