#pragma once
// What the commands of kestrova-cat share: the console, the options, the
// conversions between the platform's path form and the catalog's, and the
// checks of member names and data.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cat_tool.h"

class fmgCatalogClass;

// Exit statuses.
enum catExit : int32_t {
  kCatSuccess = 0,
  kCatFailure = 1,
  kCatUsage = 2,
};

// A file in the system's temporary folder, removed when the holder goes.
class CatTempFile {
 public:
  CatTempFile() = default;
  ~CatTempFile();
  CatTempFile(const CatTempFile&) = delete;
  CatTempFile& operator=(const CatTempFile&) = delete;
  // Creates a new empty file: its descriptor (open for writing), or -1.
  int32_t Create();
  const std::u16string& Path() const { return m_path; }

 private:
  std::u16string m_path;
};

struct CatContext {
  explicit CatContext(CatConsole& c) : console(c) {}

  CatConsole& console;
  std::vector<std::u16string> operands;  // after the command, options removed
  bool quiet = false;
  bool json = false;
  bool force = false;
  bool verbose = false;
  bool skipUnreadable = false;
  std::u16string directory;  // -C, as typed
  bool hasDirectory = false;
  mutable bool progressShown = false;  // a progress line waits for its end
  mutable std::size_t progressWidth = 0;  // columns of the line shown
  int32_t reported = 0;                   // errors the catalog code reported
  // Paths in the catalog's form and as typed: reports of the catalog code
  // show the typed form.
  std::vector<std::pair<std::u16string, std::u16string>> aliases;
  std::vector<std::unique_ptr<CatTempFile>> temporaries;  // removed at the end

  // The program's own messages: "kestrova-cat: " and the text (control
  // characters escaped), a line.
  void Message(const std::u16string& text) const;
  // Data on the output stream (UTF-8 text).
  void Print(const std::u16string& text) const;
  // What -v lists: on the output stream, or the error stream when data
  // goes there.
  void Verbose(const std::u16string& text, bool dataOnOutput) const;
  // A progress line, head and a path, that overwrites the previous one
  // (terminal only); the middle of the path gives way to "..." where the
  // line would be wider than the terminal.
  void Progress(const std::u16string& head, const std::u16string& path) const;
  void EndProgress() const;
  bool ShowsProgress() const { return !quiet && console.ErrorIsTerminal(); }

  // A path as typed (platform separators) in the catalog's form (backslashes).
  std::u16string Internal(const std::u16string& path) const;
  // A path in the catalog's form as the platform writes it.
  std::u16string External(const std::u16string& path) const;
  // The typed form of a path the catalog code reports (see aliases).
  std::u16string Typed(const std::u16string& text) const;

  // The catalog operand (a path, or "-" for standard input, copied to a
  // temporary file) loaded into catalog; false after a message naming it
  // and the reason.
  bool OpenCatalog(const std::u16string& operand, fmgCatalogClass& catalog);
  // Copies the file at path (catalog form) to the output stream: false
  // after a message.
  bool CopyToOutput(const std::u16string& path);
};

// The commands; each returns an exit status.
int32_t CatList(CatContext& context);
int32_t CatDump(CatContext& context);
int32_t CatBuild(CatContext& context);
int32_t CatExtract(CatContext& context);
int32_t CatShow(CatContext& context);  // "cat"
int32_t CatVerify(CatContext& context);

// Why name (a member name, backslash-separated) is no plain relative path
// on any platform ("..", rooted, a drive, empty components...), or "".
std::u16string CatUnsafeName(const std::u16string& name);
// Why name may not be written under a folder on this platform (CatUnsafeName,
// then the characters and names this platform cannot hold), or "".
std::u16string CatRefusal(const std::u16string& name);
// Why member index of catalog is damaged (its data not wholly inside the
// file, or inside the catalog's own table), or "".
std::u16string CatDamage(const fmgCatalogClass& catalog, int32_t index);
// Why the game's lookup can never find a member of that name in catalog
// (no extension, one longer than four characters, one not in the catalog's
// extension list), or "". catalog may be null: the list is then not asked.
std::u16string CatUnfindable(const std::u16string& name, const fmgCatalogClass* catalog);

// text with control characters (C0, DEL, C1, line and paragraph
// separators, bidirectional overrides) written as \xHH or \uHHHH.
std::u16string CatEscape(const std::u16string& text);
// name as a JSON string (quotes included), UTF-16 escapes for what is not
// plain printable ASCII.
std::u16string CatJsonString(const std::u16string& name);
// The system's reason for the last failure, as text.
std::u16string CatSystemReason();
