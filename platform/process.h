#pragma once
// Child processes: start a program, wait for it with a time-out, ask it to
// close as a user would, and post messages to its windows. Used by the
// tests that run the staged program.
//
// Paths are UTF-16 with backslashes (POSIX "\tmp\..."); the POSIX backend
// converts them to '/' at the call.
#include <cstdint>
#include <string>
#include <vector>

struct platformProcess;

// Starts program with arguments (each one argument, the program's own name
// not included; Win32 quotes them for the command line as the C run-time
// splits it) in folder (null or "": this process's current folder), with
// this process's environment in which each "NAME=VALUE" of environment
// replaces or adds a variable. The handle, or null when it could not start
// (POSIX: a program that cannot be executed ends at once with status 127).
platformProcess* ProcStart(const char16_t* program, const std::vector<std::u16string>& arguments,
                           const char16_t* folder, const std::vector<std::u16string>& environment);

// Starts program as ProcStart does, with its standard error the write end
// of a pipe whose read end this process holds, as a shell's `2>&1 | head`
// gives it: ProcReadError reads it, ProcCloseError closes it early.
platformProcess* ProcStartWithErrorPipe(const char16_t* program, const std::vector<std::u16string>& arguments,
                                        const char16_t* folder, const std::vector<std::u16string>& environment);

// Reads up to n bytes of what a process started by ProcStartWithErrorPipe
// wrote to its standard error, waiting until there are some: the count
// read; 0 once every writer's end is closed (the program ended), after
// ProcCloseError or for a process without the pipe; -1 on an error.
int32_t ProcReadError(platformProcess* process, void* buffer, int32_t n);

// Closes this process's end of the error pipe, as a reader that has read
// enough does: the program's later writes to its standard error fail
// (POSIX: EPIPE, with SIGPIPE raised in it; Win32: a broken pipe).
// Nothing without the pipe; ProcClose does it too.
void ProcCloseError(platformProcess* process);

// Waits at most timeoutMs for the process to end: 1 with *exitCode its exit
// code (POSIX: its exit status, or 128 + the signal that ended it), 0 while
// it still runs. Once ended, every later call gives 1 and the same code.
int32_t ProcWait(platformProcess* process, uint32_t timeoutMs, int32_t* exitCode);

// Asks the process to close as its user would: Win32 posts WM_CLOSE to each
// of its visible top-level windows; POSIX sends SIGTERM. 1 when asked (Win32: at
// least one window was found), 0 otherwise.
int32_t ProcRequestClose(platformProcess* process);

// The signals a POSIX program gets from its user and its terminal.
enum procSignal : int32_t {
  kProcSignalInterrupt = 0,  // SIGINT, Ctrl+C
  kProcSignalTerminate = 1,  // SIGTERM
  kProcSignalHangUp = 2,     // SIGHUP, the terminal closed
};

// Sends the signal to the process: 1 when sent. 0 once it has been seen to
// end, for an unknown kind, and always on Win32, whose GUI program has no
// console to get them from.
int32_t ProcSendSignal(platformProcess* process, int32_t signal);

// 1 when ProcPostWindowMessage can reach another process's windows (Win32);
// 0 where windows are not shared between processes (the POSIX stand-in).
int32_t ProcCanPostWindowMessages();

// Posts the message to each top-level window of the process whose class is
// className: the number of windows it was posted to (POSIX: 0).
int32_t ProcPostWindowMessage(platformProcess* process, const char16_t* className,
                              uint32_t message, uintptr_t wParam, intptr_t lParam);

// Ends the process at once when it still runs, waits for it and frees the
// handle. Nothing for null.
void ProcClose(platformProcess* process);

// For a test run by the superuser, which no permission stops: makes the
// calling process an ordinary user for good, so that a folder that cannot
// be written stops it as it stops a player. POSIX, when the effective user is
// root: the user and group nobody (65534) with no supplementary groups
// (setgroups, setresgid, setresuid), 1 when done; 1 at once for any other
// user. Call it only in a child process that ends after the case (a death
// test's). Win32 has no such user to take: 0.
int32_t ProcBecomeOrdinaryUser();
