#pragma once
// Why the run failed: the first failure noted since ClearRunFailure, kept
// for the program's exit (shell/program_entry.h). The game goes on after
// most failures (a catalog that cannot be opened, say); only the outcome
// of the run changes.
//
// A step notes its failure with the error that told it: the first or the
// latest error reported since the step began (the debug object counts
// them, core/debug_system.h), or, when the step reported none, a text of
// its own, which is then reported as an error so that it is in the log
// like every other reason.
//
// Main thread only.
#include <cstdint>

inline constexpr int32_t kRunFailureChars = 512;

// Forgets the failure noted.
void ClearRunFailure();

// 1 while a failure is noted.
bool RunFailed();

// Why: "" while nothing failed. Into out, size characters.
void GetRunFailure(char16_t* out, int32_t size);

// The count of errors reported so far, where a step begins.
uint32_t ErrorsSoFar();
// Of them, the errors modules reported.
uint32_t ModuleErrorsSoFar();

// A step that began at errorsBefore failed. Unless a failure is noted
// already, notes the error reported since that tells it (the first one when
// first, else the latest), or else reports otherwise as an error and notes
// it.
void NoteRunFailure(uint32_t errorsBefore, bool first, const char16_t* otherwise);

// The reason of a step that failed, as NoteRunFailure finds it, into out
// (size characters), whether or not a failure is noted.
void FailureReason(uint32_t errorsBefore, bool first, const char16_t* otherwise, char16_t* out,
                   int32_t size);
