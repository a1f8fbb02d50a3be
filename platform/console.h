#pragma once
// The standard streams and arguments of a command-line program.
//
// Streams: 1 standard output, 2 standard error. Bytes are written as they
// are (binary on Win32: no line-end translation). Text is UTF-16 inside; it
// reaches a Win32 console as UTF-16 (WriteConsoleW) and every other target
// (a POSIX stream, a redirected Win32 stream) as UTF-8.
#include <cstdint>
#include <string>
#include <vector>

enum consoleStream : int32_t {
  kConsoleOutput = 1,
  kConsoleError = 2,
};

// The program's arguments in UTF-16, the program's name first. POSIX: argv
// read as UTF-8 without loss (EscapedUtf8ToWide of platform/text.h, so that
// a path typed in another encoding names its file); Win32: the process's
// wide command line (argv is ignored).
std::vector<std::u16string> ConsoleArguments(int argc, char** argv);

// Writes n bytes to stream: 1 when all were written, else 0.
int32_t ConsoleWrite(int32_t stream, const void* bytes, int32_t n);

// Writes text to stream (see above): 1 when all was written, else 0.
int32_t ConsoleWriteText(int32_t stream, const char16_t* text);

// 1 when stream is a terminal (a console on Win32), else 0.
int32_t ConsoleIsTerminal(int32_t stream);

// The width in columns of the terminal stream shows (POSIX TIOCGWINSZ, Win32
// the console window), or 0 when stream is no terminal or its width is
// unknown.
int32_t ConsoleColumns(int32_t stream);

// Reads up to n bytes of standard input: the bytes read, 0 at its end, -1 on
// an error (the reason left as in platform/system_error.h).
int32_t ConsoleReadInput(void* buffer, int32_t n);

// The character the platform's users put between folders in the paths they
// type: '/' on POSIX, '\' on Win32.
char16_t ConsolePathSeparator();
