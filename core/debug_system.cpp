/*
 * Turns each message into one finished UTF-8 line in a stack buffer and sends it to the log file
 * and, if asked, to standard error. Write filters by level and formats; the line then goes to
 * Emit, or to Hold while no level has been configured, and the first SetOutputLevel after a Reset
 * drains what was held. Emit opens the file when a line needs it, so changing the folder only
 * closes the file and clears the failure flag. Emit, Hold, OpenLog and KeepLatestError take no
 * lock themselves and count on their caller holding it.
 */
#include "core/debug_system.h"

#include <cstdio>
#include <cstring>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"
#include "platform/filesystem.h"
#include "platform/system_info.h"

namespace {

dbgDebugClass s_Debug;

constexpr char16_t kLogFileName[] = u"debug.out";
// Longest line in bytes, line end included; longer texts are cut.
constexpr int32_t kLineBytes = 4096;

// The least output level that lets a kind through.
int32_t LevelNeeded(int32_t kind) {
  // A line passes when the output level is at least this number: at level 2 a warning (2) passes
  // and a note (3) does not.
  switch (kind) {
    case dbgKindSystem:
    case dbgKindError: return 1;
    case dbgKindWarning: return 2;
    case dbgKindNote: return 3;
    default: return 4;
  }
}

const char* KindName(int32_t kind) {
  switch (kind) {
    case dbgKindSystem: return "system";
    case dbgKindNote: return "note";
    case dbgKindWarning: return "warning";
    case dbgKindError: return "error";
    default: return "info";
  }
}

// Appends text as UTF-8 to out[*at ..] without passing end, never cutting a
// character in two; line breaks become blanks, unpaired surrogates U+FFFD.
void AppendUtf8(const char16_t* text, char* out, int32_t* at, int32_t end) {
  if (text == nullptr) return;
  for (int32_t i = 0; text[i] != u'\0'; ++i) {
    uint32_t c = text[i];
    // Looking one unit ahead stays inside the text, because text[i] is not the terminator and so
    // text[i + 1] is at worst the terminator itself.
    if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    } else if (c == u'\r' || c == u'\n') {
      c = u' ';
    }
    char bytes[4];
    int32_t n;
    if (c < 0x80) {
      bytes[0] = static_cast<char>(c), n = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      bytes[1] = static_cast<char>(0x80 | (c & 0x3F)), n = 2;
    } else if (c < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (c & 0x3F)), n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (c >> 18));
      bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (c & 0x3F)), n = 4;
    }
    // Ends the whole append, so a shorter character later in the text cannot slip in after a gap.
    if (*at + n > end) return;
    std::memcpy(out + *at, bytes, static_cast<std::size_t>(n));
    *at += n;
  }
}

// Builds the whole line with its line end: its length in bytes.
int32_t FormatLine(int32_t kind, const char16_t* owner, const char16_t* text, char* out) {
  platformLocalTime now;
  LogLocalTime(&now);
  // The kind is padded to seven characters, so with a four-digit year the prefix is 32 bytes and
  // the owner names line up. That is far below kLineBytes, so the returned length can serve as the
  // next write position.
  const int written =
      std::snprintf(out, kLineBytes, "%04d-%02d-%02d %02d:%02d:%02d.%03d %-7s ", static_cast<int>(now.year),
                    static_cast<int>(now.month), static_cast<int>(now.day), static_cast<int>(now.hour),
                    static_cast<int>(now.minute), static_cast<int>(now.second),
                    static_cast<int>(now.millisecond), KindName(kind));
  int32_t at = written > 0 ? written : 0;
  const char* lineEnd = LogLineEnd();
  const int32_t endLength = static_cast<int32_t>(std::strlen(lineEnd));
  // The room for the line end is set aside first, so that even a cut line gets its line end whole.
  const int32_t end = kLineBytes - endLength;
  if (owner == nullptr || owner[0] == u'\0') {
    AppendUtf8(u"shell", out, &at, end);
  } else {
    // An owner name gets at most 24 bytes, not characters, and less if the line ends sooner.
    AppendUtf8(owner, out, &at, end < at + 24 ? end : at + 24);
  }
  AppendUtf8(u": ", out, &at, end);
  AppendUtf8(text, out, &at, end);
  std::memcpy(out + at, lineEnd, static_cast<std::size_t>(endLength));
  return at + endLength;
}

void CopyPath(char16_t* out, const char16_t* in) {
  int32_t i = 0;
  if (in != nullptr) {
    // Stops one place early for the terminator: a path of 260 or more characters is cut to 259. A
    // null input gives "".
    for (; in[i] != u'\0' && i < dbgDebugClass::kPathChars - 1; ++i) out[i] = in[i];
  }
  out[i] = u'\0';
}

// The current directory (or "" when it cannot be read) into out.
void CurrentDirectory(char16_t* out) {
  if (FsGetCurrentDir(out, dbgDebugClass::kPathChars) <= 0) out[0] = u'\0';
}

bool EchoRequested() {
  char16_t value[64];
  const int32_t length = SysGetEnvironment(u"KESTROVA_LOG_STDERR", value, 64);
  // Only the single character "0" switches the echo off; "00" or "no" switches it on.
  return length > 0 && !(length == 1 && value[0] == u'0');
}

}  // namespace

dbgDebugClass::dbgDebugClass() = default;

dbgDebugClass::~dbgDebugClass() { CloseStream(); }

void dbgDebugClass::ReservedA() {}
void dbgDebugClass::ReservedB(int32_t, int32_t, int32_t, int32_t) {}
void dbgDebugClass::ReservedC(int32_t, int32_t, int32_t) {}
void dbgDebugClass::ReservedD(int32_t) {}

void dbgDebugClass::SetOutputLevel(int32_t level) {
  platformLockGuard hold(m_Lock);
  m_nOutputLevel = level;
  // Later calls only change the level; the held lines were dealt with by the first one.
  if (m_bLevelConfigured) return;
  m_bLevelConfigured = 1;
  // Records lie end to end without padding: a line of 40 bytes takes 43, so the next record starts
  // 43 bytes further on.
  for (int32_t at = 0; at + 3 <= m_nHeld;) {
    const int32_t record = static_cast<unsigned char>(m_Held[at]);
    const int32_t kind = record & ~kHeldAlways;
    // The bytes go through unsigned char because plain char may be signed. A length of 300 was
    // stored as 0x2C, 0x01 and comes back as 44 + 256.
    const int32_t length = static_cast<unsigned char>(m_Held[at + 1]) | (static_cast<unsigned char>(m_Held[at + 2]) << 8);
    if ((record & kHeldAlways) != 0 || level >= LevelNeeded(kind)) Emit(m_Held + at + 3, length);
    at += 3 + length;
  }
  m_nHeld = 0;
}

void dbgDebugClass::WriteMessage(int32_t kind, const char16_t* owner, const char16_t* text) {
  Write(kind, owner, text, false);
}

void dbgDebugClass::WriteAtEveryLevel(int32_t kind, const char16_t* owner, const char16_t* text) {
  Write(kind, owner, text, true);
}

void dbgDebugClass::Write(int32_t kind, const char16_t* owner, const char16_t* text, bool always) {
  platformLockGuard hold(m_Lock);
  // Comes before the level test, so that an error the level keeps out of the log is still counted
  // and kept.
  if (kind == dbgKindError) KeepLatestError(owner, text);
  // Until a level is configured it stands at 4, which lets all kinds through, so the real choice
  // is made when the held lines are drained.
  if (!always && m_nOutputLevel < LevelNeeded(kind)) return;
  char line[kLineBytes];
  const int32_t length = FormatLine(kind, owner, text, line);
  if (m_bLevelConfigured) {
    Emit(line, length);
  } else {
    Hold(kind, line, length, always);
  }
}

void dbgDebugClass::KeepLatestError(const char16_t* owner, const char16_t* text) {
  int32_t at = 0;
  // The parts share one write position, so the limit of 511 characters applies to owner and text
  // together. A null part adds nothing.
  const auto append = [this, &at](const char16_t* part) {
    for (; part != nullptr && *part != u'\0' && at < kLatestErrorChars - 1; ++part) {
      m_szLatestError[at++] = (*part == u'\r' || *part == u'\n') ? u' ' : *part;
    }
  };
  if (owner != nullptr && owner[0] != u'\0') {
    append(owner);
    append(u": ");
  }
  append(text);
  // An empty text would look like "no error" to the callers of GetLatestError and
  // GetFirstErrorAfter.
  if (at == 0) append(u"(an error without a text)");
  m_szLatestError[at] = u'\0';
  ++m_nErrors;
  if (owner != nullptr && owner[0] != u'\0') ++m_nModuleErrors;
  // The kept errors form a ring: error 5 goes to slot 0 and replaces error 1.
  char16_t* kept = m_szKeptErrors[(m_nErrors - 1) % kKeptErrors];
  // Runs up to and including at, to copy the terminator too.
  for (int32_t i = 0; i <= at; ++i) kept[i] = m_szLatestError[i];
}

uint32_t dbgDebugClass::ErrorCount() {
  platformLockGuard hold(m_Lock);
  return m_nErrors;
}

uint32_t dbgDebugClass::ModuleErrorCount() {
  platformLockGuard hold(m_Lock);
  return m_nModuleErrors;
}

void dbgDebugClass::GetFirstErrorAfter(uint32_t count, char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return;
  platformLockGuard hold(m_Lock);
  out[0] = u'\0';
  if (count >= m_nErrors) return;
  uint32_t wanted = count + 1;
  // With 9 errors and a count of 2, error 3 is gone from the ring. Since 7 > 4, wanted becomes 9 -
  // 4 + 1 = 6, the oldest of the kept errors 6 to 9, found in slot 1.
  if (m_nErrors - count > static_cast<uint32_t>(kKeptErrors)) wanted = m_nErrors - kKeptErrors + 1;
  const char16_t* kept = m_szKeptErrors[(wanted - 1) % kKeptErrors];
  int32_t i = 0;
  for (; kept[i] != u'\0' && i < size - 1; ++i) out[i] = kept[i];
  out[i] = u'\0';
}

int32_t dbgDebugClass::IsLevelConfigured() {
  platformLockGuard hold(m_Lock);
  return m_bLevelConfigured;
}

void dbgDebugClass::WriteFailure(const char16_t* reason) {
  platformLockGuard hold(m_Lock);
  // The level alone is not enough: before configuration it is 4, yet the error's line is only held
  // and not in the file.
  if (m_nOutputLevel >= LevelNeeded(dbgKindError) && m_bLevelConfigured) return;
  char line[kLineBytes];
  const int32_t length = FormatLine(dbgKindError, nullptr, reason, line);
  // Opens and writes here instead of calling Emit, which would also echo the line.
  if (!m_bLogFileOpen && !m_bOpenFailed) OpenLog();
  if (m_bLogFileOpen) LogFileWrite(m_hLogStream, line, length);
}

void dbgDebugClass::GetLatestError(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return;
  platformLockGuard hold(m_Lock);
  int32_t i = 0;
  for (; m_szLatestError[i] != u'\0' && i < size - 1; ++i) out[i] = m_szLatestError[i];
  out[i] = u'\0';
}

void dbgDebugClass::Hold(int32_t kind, const char* line, int32_t length, bool always) {
  // A line that does not fit is dropped whole; a shorter one after it may still be held.
  if (m_nHeld + 3 + length > kHeldBytes) return;
  // Unknown kinds are stored as info, which needs the same level. This keeps the number clear of
  // the kHeldAlways bit that shares the byte.
  const int32_t weight = kind >= dbgKindSystem && kind <= dbgKindError ? kind : dbgKindInfo;
  m_Held[m_nHeld] = static_cast<char>(weight | (always ? kHeldAlways : 0));
  m_Held[m_nHeld + 1] = static_cast<char>(length & 0xFF);
  // A line has at most kLineBytes (4096) bytes, so its length fits in two bytes.
  m_Held[m_nHeld + 2] = static_cast<char>(length >> 8);
  std::memcpy(m_Held + m_nHeld + 3, line, static_cast<std::size_t>(length));
  m_nHeld += 3 + length;
}

void dbgDebugClass::Emit(const char* line, int32_t length) {
  // After a failed opening m_bOpenFailed stops further attempts, otherwise each line would try
  // both folders again. The echo below does not depend on the file.
  if (!m_bLogFileOpen && !m_bOpenFailed) OpenLog();
  if (m_bLogFileOpen) LogFileWrite(m_hLogStream, line, length);
  // A failed echo (standard error piped into a reader that is gone) ends
  // the echo for the rest of the run; the log goes on.
  if (m_bEcho && LogStderrWrite(line, length) == 0) m_bEcho = 0;
}

int32_t dbgDebugClass::TryOpen(const char16_t* directory) {
  char16_t path[kPathChars];
  int32_t at = 0;
  for (; directory[at] != u'\0' && at < kPathChars - 1; ++at) path[at] = directory[at];
  // An empty directory gets no separator, which leaves the bare file name.
  if (at > 0 && path[at - 1] != u'\\' && at < kPathChars - 1) path[at++] = u'\\';
  for (int32_t i = 0; kLogFileName[i] != u'\0'; ++i) {
    if (at == kPathChars - 1) return 0;  // a cut path would name another file
    path[at++] = kLogFileName[i];
  }
  path[at] = u'\0';
  // The second argument is 1 until an opening has succeeded. A failed attempt in the log folder
  // therefore leaves it at 1 for the fallback folder.
  const platformLogHandle file = LogFileOpen(path, m_bOpenedOnce ? 0 : 1);
  if (file == -1) return 0;
  m_hLogStream = file;
  m_bLogFileOpen = 1;
  m_bOpenedOnce = 1;
  CopyPath(m_szLogFileName, path);
  return 1;
}

void dbgDebugClass::OpenLog() {
  if (TryOpen(m_szDirectory)) return;
  char16_t fallback[kPathChars];
  // Works on a copy, so that a folder filled in by LogFallbackFolder does not become the
  // configured one.
  CopyPath(fallback, m_szFallback);
  if (fallback[0] == u'\0') LogFallbackFolder(fallback, kPathChars);
  if (fallback[0] != u'\0' && TryOpen(fallback)) return;
  // Stays set until Reset, SetLogDirectory or SetFallbackDirectory clears it.
  m_bOpenFailed = 1;
}

// May be called with no file open. The file name is kept, so GetLogFileName still answers after
// the close.
void dbgDebugClass::CloseStream() {
  if (m_bLogFileOpen && m_hLogStream != -1) LogFileClose(m_hLogStream);
  m_hLogStream = -1;
  m_bLogFileOpen = 0;
}

void dbgDebugClass::Reset() {
  platformLockGuard hold(m_Lock);
  CloseStream();
  m_nOutputLevel = 4;
  m_szLogFileName[0] = u'\0';
  m_bLevelConfigured = 0;
  m_bOpenFailed = 0;
  m_bOpenedOnce = 0;
  m_nHeld = 0;
  m_szLatestError[0] = u'\0';
  // The ring needs no clearing: with the count at 0, GetFirstErrorAfter returns before it reads a
  // slot. The fallback folder is not reset either.
  m_nErrors = 0;
  m_nModuleErrors = 0;
  CurrentDirectory(m_szDirectory);
  m_bEcho = EchoRequested() ? 1 : 0;
}

// Level, errors and m_bOpenedOnce stay as they are, so a line emitted after this would open the
// file again and append.
void dbgDebugClass::CloseLog() {
  platformLockGuard hold(m_Lock);
  CloseStream();
  m_nHeld = 0;
}

void dbgDebugClass::SetLogDirectory(const char16_t* directory) {
  platformLockGuard hold(m_Lock);
  if (directory == nullptr || directory[0] == u'\0') {
    CurrentDirectory(m_szDirectory);
  } else {
    CopyPath(m_szDirectory, directory);
  }
  CloseStream();
  // The earlier failure concerned the old folder, so the next line may try again.
  m_bOpenFailed = 0;
}

// A log that is already open stays where it is; the new folder counts from the next opening.
void dbgDebugClass::SetFallbackDirectory(const char16_t* directory) {
  platformLockGuard hold(m_Lock);
  CopyPath(m_szFallback, directory);
  m_bOpenFailed = 0;
}

void dbgDebugClass::SetEchoToStderr(int32_t on) {
  platformLockGuard hold(m_Lock);
  m_bEcho = on != 0 ? 1 : 0;
}

int32_t dbgDebugClass::EchoesToStderr() {
  platformLockGuard hold(m_Lock);
  return m_bEcho;
}

int32_t dbgDebugClass::OutputLevel() {
  platformLockGuard hold(m_Lock);
  return m_nOutputLevel;
}

int32_t dbgDebugClass::IsLogOpen() {
  platformLockGuard hold(m_Lock);
  return m_bLogFileOpen;
}

void dbgDebugClass::GetLogFileName(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return;
  platformLockGuard hold(m_Lock);
  int32_t i = 0;
  for (; m_szLogFileName[i] != u'\0' && i < size - 1; ++i) out[i] = m_szLogFileName[i];
  out[i] = u'\0';
}

dbgDebugClass& GetDebugObject() { return s_Debug; }

void InitDebugSystem() {
  // Reset comes before the object is attached, since it drops held lines and would lose any
  // reported in between.
  s_Debug.Reset();
  g_pDebug = &s_Debug;
  dbgPrintSystem(1, u"Debug System initialized...");
}

int32_t RegisterDebugSystem() {
  if (g_pInterfaceManager == nullptr) return 0;
  // The registry stores a void pointer, so the conversion to the interface type has to happen
  // here, while the class is still known.
  const int32_t result =
      g_pInterfaceManager->RegisterInterface(u"DBG", static_cast<dbgIDebugClass*>(&s_Debug), nullptr);
  dbgPrintSystem(1, u"Debug System interface registered...");
  return result;
}

int32_t UnregisterDebugSystem() {
  if (g_pInterfaceManager == nullptr) return 0;
  const int32_t result = g_pInterfaceManager->UnregisterInterface(u"DBG");
  dbgPrintSystem(1, u"Debug System interface unregistered...");
  return result;
}

void DeinitDebugSystem() {
  // Has to precede CloseLog, because a line written afterwards would open the file again.
  dbgPrintSystem(1, u"Debug System deinitialized...");
  s_Debug.CloseLog();
  // Another debug object attached in the meantime is left in place.
  if (g_pDebug == &s_Debug) g_pDebug = nullptr;
}
