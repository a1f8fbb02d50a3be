// kestrova-cat: the console side of the commands (messages, data, progress),
// path forms, and catalogs read from or written to the standard streams.
#include "cat_context.h"

#include <atomic>
#include <chrono>

#include "files/catalog.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/temp_folder.h"
#include "platform/safe_files.h"
#include "platform/text.h"
#include "util/format.h"

// An empty path means Create never succeeded, so there is nothing to delete.
CatTempFile::~CatTempFile() {
  if (!m_path.empty()) FsDeleteFile(m_path.c_str());
}

// Call it once per object: the destructor removes only the path stored last. The caller must close
// the descriptor.
int32_t CatTempFile::Create() {
  char16_t folder[260];
  if (TempFolderPath(folder, 260) == 0) return -1;
  // Shared by all objects in the process, so two files made at the same clock reading still get
  // different names, and a retry never repeats the name that just failed.
  static std::atomic<uint32_t> serial{0};
  const auto stamp = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    const std::u16string path =
        FormatToString(u"%s\\kestrova-cat-%08x-%d.tmp", folder, stamp, static_cast<int32_t>(serial++));
    const int32_t fd = FileCreateNew(path.c_str());
    if (fd >= 0) {
      m_path = path;
      return fd;
    }
  }
  return -1;
}

// Ends a pending progress line first, so that the message starts on a line of its own.
void CatContext::Message(const std::u16string& text) const {
  EndProgress();
  console.Error((u"kestrova-cat: " + CatEscape(text) + u"\n").c_str());
}

// Writes the text unescaped and leaves a progress line open, so callers escape names themselves
// and call EndProgress beforehand where one may be showing.
void CatContext::Print(const std::u16string& text) const {
  const std::string bytes = WideToUtf8(text.c_str());
  console.Output(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void CatContext::Verbose(const std::u16string& text, bool dataOnOutput) const {
  if (!verbose) return;
  if (dataOnOutput) {
    EndProgress();
    console.Error((CatEscape(text) + u"\n").c_str());
  } else {
    Print(CatEscape(text) + u"\n");
  }
}

void CatContext::Progress(const std::u16string& head, const std::u16string& path) const {
  if (!ShowsProgress()) return;
  const int32_t columns = console.Columns();
  // One column is left free so that the line never wraps.
  const std::size_t room = static_cast<std::size_t>(columns > 1 ? columns - 1 : 79);
  std::u16string line = CatEscape(head) + u" ";
  std::u16string tail = CatEscape(path);
  // With 80 columns room is 79. A head of 14 characters with its space leaves 65: 20 from the
  // start of the path, 3 dots and 42 from its end. The path is longer than left here, so the
  // subtraction for its end cannot go below zero.
  if (line.size() + tail.size() > room) {
    const std::size_t left = room > line.size() ? room - line.size() : 0;
    // Keep the start of the path and more of its end (the file's name).
    if (left > 8) {
      const std::size_t front = (left - 3) / 3;
      tail = tail.substr(0, front) + u"..." + tail.substr(tail.size() - (left - 3 - front));
    } else {
      tail.clear();
    }
    // The cut matters when the head alone is wider than the room.
    line = (line + tail).substr(0, room);
  } else {
    line += tail;
  }
  const std::size_t width = line.size();
  // Spaces cover what remains of a longer previous line: after 70 columns, a line of 50 gets 20
  // spaces. The width kept for next time leaves out this padding.
  if (width < progressWidth) line.append(progressWidth - width, u' ');
  console.Error((u"\r" + line).c_str());
  progressWidth = width;
  progressShown = true;
}

void CatContext::EndProgress() const {
  if (!progressShown) return;
  progressShown = false;
  progressWidth = 0;
  console.Error(u"\n");
}

// Also turns "/" into a backslash on every platform, so External does not always give back the
// spelling that was typed.
std::u16string CatContext::Internal(const std::u16string& path) const {
  std::u16string out = path;
  const char16_t separator = console.Separator();
  for (char16_t& c : out) {
    if (c == separator || c == u'/') c = u'\\';
  }
  return out;
}

std::u16string CatContext::External(const std::u16string& path) const {
  std::u16string out = path;
  const char16_t separator = console.Separator();
  for (char16_t& c : out) {
    if (c == u'\\') c = separator;
  }
  return out;
}

std::u16string CatContext::Typed(const std::u16string& text) const {
  std::u16string out = text;
  for (const auto& [internal, typed] : aliases) {
    if (internal.empty()) continue;
    // The search resumes behind the inserted text, so a typed form that contains the internal one
    // cannot be replaced forever. A match at 5 replaced by the 16 characters of "(standard input)"
    // continues at 21.
    for (std::size_t at = out.find(internal); at != std::u16string::npos; at = out.find(internal, at + typed.size())) {
      out.replace(at, internal.size(), typed);
    }
  }
  return out;
}

// Standard input is copied to a temporary file first because the catalog is loaded by path.
bool CatContext::OpenCatalog(const std::u16string& operand, fmgCatalogClass& catalog) {
  std::u16string path = Internal(operand);
  std::u16string shown = operand;
  if (operand == u"-") {
    auto temp = std::make_unique<CatTempFile>();
    const int32_t fd = temp->Create();
    if (fd < 0) {
      Message(u"standard input: cannot make a temporary copy: " + CatSystemReason());
      return false;
    }
    static char buffer[65536];
    bool ok = true;
    for (int32_t got; ok && (got = console.ReadInput(buffer, sizeof(buffer))) != 0;) {
      if (got < 0) {
        Message(u"standard input: cannot be read: " + CatSystemReason());
        // A write shorter than the block counts as a failure, since the copy would be incomplete.
        ok = false;
      } else if (FileWrite(fd, buffer, got) != got) {
        Message(u"standard input: cannot make a temporary copy: " + CatSystemReason());
        ok = false;
      }
    }
    // The close stands first in the condition so that it happens even after an error; testing ok
    // second avoids a second message.
    if (FileClose(fd) == 0 && ok) {
      Message(u"standard input: cannot make a temporary copy: " + CatSystemReason());
      ok = false;
    }
    path = temp->Path();
    // The context takes over the file, which must outlast this call for as long as the loaded
    // catalog may need it. The path is copied before the move empties temp.
    temporaries.push_back(std::move(temp));
    if (!ok) return false;
    shown = u"(standard input)";
  }
  // Opening the file separately gives a system reason when that fails; a failure of Load can then
  // be reported as bad content.
  const int32_t probe = FileOpen(path.c_str(), kOpenRead);
  if (probe < 0) {
    Message(shown + u": cannot open the catalog: " + CatSystemReason());
    return false;
  }
  FileClose(probe);
  // Added before Load so that errors reported while loading can already be shown with the typed
  // name.
  aliases.emplace_back(path, shown);
  if (catalog.Load(path.c_str()) != 0) return true;
  Message(shown + u": not a readable catalog");
  return false;
}

// Blocks go out as they are read, so a read error part way leaves the earlier ones on the output
// stream, and false tells the caller to fail.
bool CatContext::CopyToOutput(const std::u16string& path) {
  const int32_t fd = FileOpen(path.c_str(), kOpenRead);
  if (fd < 0) {
    Message(u"cannot read back " + External(path) + u": " + CatSystemReason());
    return false;
  }
  static char buffer[65536];
  bool ok = true;
  for (int32_t got; (got = FileRead(fd, buffer, sizeof(buffer))) != 0;) {
    if (got < 0) {
      Message(u"cannot read back " + External(path) + u": " + CatSystemReason());
      ok = false;
      break;
    }
    console.Output(buffer, got);
  }
  FileClose(fd);
  return ok;
}
