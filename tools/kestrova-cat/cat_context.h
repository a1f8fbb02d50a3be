#pragma once
// What the commands of kestrova-cat share: the console, the options, and
// the conversions between the platform's path form and the catalog's.
#include <cstdint>
#include <string>
#include <vector>

#include "cat_tool.h"

// Exit statuses.
enum catExit : int32_t {
  kCatSuccess = 0,
  kCatFailure = 1,
  kCatUsage = 2,
};

struct CatContext {
  explicit CatContext(CatConsole& c) : console(c) {}

  CatConsole& console;
  std::vector<std::u16string> operands;  // after the command, options removed
  bool quiet = false;
  bool json = false;
  bool force = false;
  std::u16string directory;  // -C
  bool hasDirectory = false;
  mutable bool progressShown = false;  // a progress line waits for its end
  int32_t reported = 0;                // errors the catalog code reported

  // The program's own messages: "kestrova-cat: " and the text, a line.
  void Message(const std::u16string& text) const;
  // Data on the output stream (UTF-8 text).
  void Print(const std::u16string& text) const;
  // A progress line that overwrites the previous one (terminal only).
  void Progress(const std::u16string& text) const;
  void EndProgress() const;
  bool ShowsProgress() const { return !quiet && console.ErrorIsTerminal(); }

  // A path as typed (platform separators) in the catalog's form (backslashes).
  std::u16string Internal(const std::u16string& path) const;
  // A path in the catalog's form as the platform writes it.
  std::u16string External(const std::u16string& path) const;
};

// The commands; each returns an exit status.
int32_t CatList(CatContext& context);
int32_t CatDump(CatContext& context);
int32_t CatBuild(CatContext& context);
int32_t CatExtract(CatContext& context);
int32_t CatShow(CatContext& context);  // "cat"
int32_t CatVerify(CatContext& context);

// Why name (a member name, backslash-separated) may not be written under a
// folder, or "" when it is a plain relative path this platform can hold.
std::u16string CatRefusal(const std::u16string& name);

// name as a JSON string (quotes included), UTF-16 escapes for what is not
// plain printable ASCII.
std::u16string CatJsonString(const std::u16string& name);
