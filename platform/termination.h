#pragma once
// Requests from outside the program to end it (Ctrl+C, SIGTERM, a closed
// terminal), turned into a flag that the window layer's message pump takes
// and answers with WM_CLOSE, so that the run ends in order: phase left,
// modules unloaded, files written.
//
// POSIX: SIGINT, SIGTERM and SIGHUP (the terminal the program runs in was
// closed) are caught with sigaction; the handler only sets a lock-free flag
// and then ignores the three until the request is taken. Every such signal
// that arrives while the handlers are installed is a request: more of them
// before the first was taken are merged into it (the system discards them,
// so even a sender that signals faster than a handler could run cannot
// hold the program up), and one that arrives during the shutdown (after
// the window is gone, while modules unload) or after it (while the exit
// status is handed back) is kept and never answered, so the shutdown
// always finishes with its log and the run's own exit status. SIGPIPE is caught and does nothing, so a write
// to a pipe whose reader is gone (standard error piped into `head`) fails
// with EPIPE instead of ending the process; the handler, unlike an ignored
// signal, is not inherited by programs this one starts. A program that hangs
// is still ended at once by SIGQUIT (Ctrl+\) or SIGKILL, which are left
// alone.
//
// Win32: nothing to catch. The Windows program is a GUI program without a
// console, so Ctrl+C from a terminal never reaches it; the system and the
// player close it through its window (WM_CLOSE). The three functions are
// no-ops there and TerminationRequestTake always returns 0.
#include <cstdint>

// Installs the handlers; saves the ones in place before. Idempotent: a
// second call changes nothing and keeps a request already pending. The
// program's POSIX entry calls it first, before anything is loaded, and
// never restores: the handlers stay until the process has ended.
void TerminationSignalsInstall();

// Puts the handlers saved by TerminationSignalsInstall back and drops a
// request not yet taken; nothing when none are installed. For a host that
// goes on after a run (the tests); the program does not call it, since a
// signal that came between the restore and the end of the process would
// end it with that signal's status instead of the run's.
void TerminationSignalsRestore();

// 1 once for each pending request, which it clears and after which the
// signals are caught again; 0 when none is pending. Any thread; safe
// against a signal arriving meanwhile.
int32_t TerminationRequestTake();
