#pragma once
// dbgDebugClass: the process's debug system ("DBG") and its log.
//
// The message entry points of the shell and of every module hand their
// finished texts to WriteMessage (glue/messages.h). The log is the file
// "debug.out", UTF-8, one line per message:
//
//   2024-05-01 12:34:56.789 warning shell: Interface ABC already registered.
//
// with the local time, the kind (system, info, note, warning, error) and the
// short name of the module that reported it ("shell" for the shell, whose
// owner name is null). Line breaks inside a text become blanks.
//
// The output level filters the lines: 0 or below writes nothing, 1 errors
// and the debug system's own lines, 2 adds warnings, 3 notes, 4 and above
// everything (kinds this header does not name count as info); lines written
// with WriteAtEveryLevel pass at every level.
//
// The level is 4 from construction and InitDebugSystem until the start-up
// configuration sets the configured one (SetOutputLevel with [Debug]
// OutputLevel, whose default is 0). Nothing is written before that: lines
// reported meanwhile are held (up to 16 KiB) and written when the level is
// set, if it lets them through; so a run with the default level 0 creates
// no file. Lines held when DeinitDebugSystem comes without a level having
// been set are dropped.
//
// The file is opened by the first line written after InitDebugSystem, which
// empties it; later openings in the same run (after SetLogDirectory)
// append. It is opened in the log folder: the current directory at
// InitDebugSystem (the start directory) or the one given to
// SetLogDirectory. When the file cannot be opened there, it goes to the
// fallback folder (LogFallbackFolder of platform/log_file.h: the user's
// temporary folder on Win32, $XDG_STATE_HOME/Halvane/Kestrova on POSIX,
// unless SetFallbackDirectory names another); when it cannot be opened there
// either, there is no log until the folder is set again. Every line is
// handed to the system at once, so a crash keeps what was written.
//
// With the environment variable KESTROVA_LOG_STDERR set (to anything but
// "" or "0") when InitDebugSystem runs, every line written to the log is
// also written to standard error, also when the file could not be opened.
// A write to standard error that fails (a pipe whose reader has gone, as
// with `| head`) ends the echo until it is asked for again (Reset,
// SetEchoToStderr); the log and the run go on.
//
// Errors are also counted and the latest few kept, whatever the level, so
// that the program can tell which error told why a step failed; and the
// reason a run failed can be written whatever the level (WriteFailure).
//
// Writing the log changes nothing else: it allocates no memory and reports
// nothing. Every operation holds the object's lock; any thread may report.
#include <cstdint>

#include "interfaces/dbg_debug.h"
#include "platform/lock.h"
#include "platform/log_file.h"

class dbgDebugClass : public dbgIDebugClass {
 public:
  static constexpr int32_t kPathChars = 260;
  static constexpr int32_t kHeldBytes = 16384;
  // The latest errors kept for GetFirstErrorAfter.
  static constexpr int32_t kKeptErrors = 4;

  dbgDebugClass();
  ~dbgDebugClass();
  dbgDebugClass(const dbgDebugClass&) = delete;
  dbgDebugClass& operator=(const dbgDebugClass&) = delete;

  void ReservedA() override;
  void ReservedB(int32_t a, int32_t b, int32_t c, int32_t d) override;
  void ReservedC(int32_t a, int32_t b, int32_t c) override;
  // Stores the level (any value) and writes the held lines it lets through.
  void SetOutputLevel(int32_t level) override;
  void ReservedD(int32_t a) override;
  void WriteMessage(int32_t kind, const char16_t* owner, const char16_t* text) override;
  // The same whatever the output level, 0 included (held like every line
  // until the level is set, then written whatever it is): for what the
  // person running the program must find in the log of any run.
  void WriteAtEveryLevel(int32_t kind, const char16_t* owner, const char16_t* text);

  // The reset of InitDebugSystem: closes an open log, level 4 and not yet
  // configured, name empty, no held lines, the log folder the current
  // directory, the echo from the environment.
  void Reset();
  // The close of DeinitDebugSystem: closes the log if it is open and drops
  // held lines.
  void CloseLog();

  // The log folder (null or "": the current directory now). An open log is
  // closed; the next line opens the file in the new folder.
  void SetLogDirectory(const char16_t* directory);
  // The folder used when the log folder cannot be written (null or "":
  // LogFallbackFolder).
  void SetFallbackDirectory(const char16_t* directory);
  // Echo of the log to standard error on (nonzero) or off.
  void SetEchoToStderr(int32_t on);
  // 1 while every line written is also echoed to standard error.
  int32_t EchoesToStderr();

  int32_t OutputLevel();
  // 1 while the log file is open.
  int32_t IsLogOpen();
  // The path of the log file once it has been opened ("" before).
  void GetLogFileName(char16_t* out, int32_t size);
  // The latest error reported since Reset, whatever the output level, as
  // "owner: text" (the shell's own errors without the owner; line breaks as
  // blanks; cut to 511 characters): "" when there was none. Kept after
  // DeinitDebugSystem, so that the program can say why its run failed.
  void GetLatestError(char16_t* out, int32_t size);
  // The errors reported since Reset, whatever the output level.
  uint32_t ErrorCount();
  // Of them, those reported by modules (with an owner name).
  uint32_t ModuleErrorCount();
  // The first error reported after the count-th (count from ErrorCount), in
  // the form of GetLatestError: "" when none came since. When more than
  // kKeptErrors came since, the oldest one still kept.
  void GetFirstErrorAfter(uint32_t count, char16_t* out, int32_t size);
  // 1 once the output level has been set (SetOutputLevel) since Reset.
  int32_t IsLevelConfigured();
  // The reason a run failed, for the log whatever the output level: at a
  // level that writes errors the error that told it is in the log already
  // and nothing is added; below it the reason is written now as an error
  // line of the shell. Never echoed to standard error (the POSIX program
  // says it there itself). Lines still held are not written by this.
  void WriteFailure(const char16_t* reason);

 private:
  // Writes one finished line to the log and the echo. Lock held.
  void Emit(const char* line, int32_t length);
  // Opens the file in the log folder or the fallback folder. Lock held.
  void OpenLog();
  int32_t TryOpen(const char16_t* directory);
  void Write(int32_t kind, const char16_t* owner, const char16_t* text, bool always);
  void Hold(int32_t kind, const char* line, int32_t length, bool always);
  void KeepLatestError(const char16_t* owner, const char16_t* text);
  void CloseStream();

  // The fields of the debug object.
  int32_t m_bLogFileOpen = 0;
  platformLogHandle m_hLogStream = -1;
  char16_t m_szLogFileName[kPathChars] = {};
  int32_t m_nOutputLevel = 4;
  platformLock m_Lock;

  // Where and how the log is written.
  int32_t m_bLevelConfigured = 0;
  int32_t m_bEcho = 0;
  int32_t m_bOpenFailed = 0;
  int32_t m_bOpenedOnce = 0;
  char16_t m_szDirectory[kPathChars] = {};
  char16_t m_szFallback[kPathChars] = {};
  // Lines held until the level is configured: records of one kind byte (with
  // kHeldAlways for a line of every level), two length bytes and the line.
  static constexpr int32_t kHeldAlways = 0x80;
  char m_Held[kHeldBytes] = {};
  int32_t m_nHeld = 0;
  static constexpr int32_t kLatestErrorChars = 512;
  char16_t m_szLatestError[kLatestErrorChars] = {};
  // The latest errors, error number n (from 1) at (n - 1) % kKeptErrors.
  uint32_t m_nErrors = 0;
  uint32_t m_nModuleErrors = 0;  // of them, those a module reported (an owner given)
  char16_t m_szKeptErrors[kKeptErrors][kLatestErrorChars] = {};
};

// The process's debug object.
dbgDebugClass& GetDebugObject();
// Resets the object, attaches it (g_pDebug), then "Debug System
// initialized..." (system line).
void InitDebugSystem();
// Registers "DBG" (null owner), then "Debug System interface registered..."
// (system line): the registry's result (0 without a registry).
int32_t RegisterDebugSystem();
// Unregisters "DBG", then "Debug System interface unregistered..." (system
// line): the registry's result (0 without a registry).
int32_t UnregisterDebugSystem();
// "Debug System deinitialized..." (system line), closes the log, detaches
// the object.
void DeinitDebugSystem();
