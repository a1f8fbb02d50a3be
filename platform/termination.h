#pragma once
// Requests from outside the program to end it (Ctrl+C, SIGTERM), turned
// into a flag that the window layer's message pump takes and answers with
// WM_CLOSE, so that the run ends in order: phase left, modules unloaded,
// files written.
//
// POSIX: SIGINT and SIGTERM are caught with sigaction; the handler only
// sets a lock-free flag. Every signal that arrives while the handlers are
// installed is such a request: a second one before the first was taken is
// merged into it, and one that arrives during the shutdown (after the
// window is gone, while modules unload) is kept and never answered, so the
// shutdown always finishes with its log and exit status. A program that
// hangs is still ended at once by SIGQUIT (Ctrl+\) or SIGKILL, which are
// left alone.
//
// Win32: nothing to catch. The Windows program is a GUI program without a
// console, so Ctrl+C from a terminal never reaches it; the system and the
// player close it through its window (WM_CLOSE). The three functions are
// no-ops there and TerminationRequestTake always returns 0.
#include <cstdint>

// Installs the handlers; saves the ones in place before. Idempotent: a
// second call changes nothing and keeps a request already pending. The
// program's POSIX entry calls it first, before anything is loaded.
void TerminationSignalsInstall();

// Puts the handlers saved by TerminationSignalsInstall back and drops a
// request not yet taken; nothing when none are installed. Called after the
// shell has finished its whole shutdown.
void TerminationSignalsRestore();

// 1 once for each pending request, which it clears; 0 when none is
// pending. Any thread; safe against a signal arriving meanwhile.
int32_t TerminationRequestTake();
