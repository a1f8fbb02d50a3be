#pragma once
// The debug log's file: a text file opened for appending bytes (the log
// writes UTF-8), each write handed straight to the system so that the text
// survives a crash of the process; standard error for the echo; the local
// time for the line stamps; and a folder for logs that cannot go elsewhere.
//
// Nothing here allocates memory, so the log can be written while memory runs
// out. Every function is safe from any thread.
#include <cstdint>

// An open log file; -1 for none.
using platformLogHandle = intptr_t;

// Opens (creating it when missing) the file at path (backslash-separated;
// on POSIX converted and resolved like every disk path) for appending;
// truncate nonzero empties it first. Readers and other writers may open the
// file meanwhile. -1 when it cannot be opened. On POSIX a new file is
// private to the user (0600), and the open is refused for a symbolic link,
// for anything but a regular file and for a file of another user, which is
// then left as it was (never emptied).
platformLogHandle LogFileOpen(const char16_t* path, int32_t truncate);
// Writes n bytes at the end of the file: 1 when all were written.
int32_t LogFileWrite(platformLogHandle file, const char* bytes, int32_t n);
// Closes the file; -1 is ignored.
void LogFileClose(platformLogHandle file);

// Writes n bytes to the process's standard error: 1 when all were written
// (or n is 0), 0 when the write failed or there is no standard error (a
// pipe whose reader is gone: POSIX EPIPE, SIGPIPE being caught by the
// program's entry; Win32 a broken pipe).
int32_t LogStderrWrite(const char* bytes, int32_t n);

// The line end of the platform's text files: "\r\n" on Win32, "\n" on POSIX.
const char* LogLineEnd();

struct platformLocalTime {
  int32_t year, month, day;  // month and day from 1
  int32_t hour, minute, second, millisecond;
};
// The local wall-clock time now.
void LogLocalTime(platformLocalTime* out);

// The folder for a log that cannot be written where it belongs, created
// when missing, without a trailing backslash: Win32 the user's temporary
// folder (GetTempPathW); POSIX "Halvane/Kestrova" in the folder of the
// program's records (the all-users data folder of platform/system_folders.h:
// $XDG_STATE_HOME, ~/.local/state, or its redirection), created private to
// the user (0700). Its length, or 0 (out "") when it cannot be found, made
// or does not fit in size characters.
int32_t LogFallbackFolder(char16_t* out, int32_t size);
