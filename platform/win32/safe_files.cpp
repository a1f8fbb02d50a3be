// Link-safe checks and exclusive creation on Win32.
#include "platform/safe_files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include "platform/file_faults.h"

namespace {

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Ignores case for ASCII letters only. b must be in capitals, as only a's letters are raised ('a'
// 97 becomes 'A' 65).
bool SameLetters(const char16_t* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    char16_t c = a[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c != static_cast<char16_t>(b[i])) return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, alone or before an extension.
bool IsDeviceName(const char16_t* name) {
  // Only the part before the first dot counts: "nul.tar.gz" has a stem of 3 and is a device name,
  // "console" has 7 and is not.
  int32_t stem = 0;
  while (name[stem] != u'\0' && name[stem] != u'.') ++stem;
  if (stem == 3) {
    return SameLetters(name, "CON", 3) || SameLetters(name, "PRN", 3) || SameLetters(name, "AUX", 3) ||
           SameLetters(name, "NUL", 3);
  }
  if (stem == 4 && (SameLetters(name, "COM", 3) || SameLetters(name, "LPT", 3))) {
    // "lpt1.txt" is a device name, "COM0" is not.
    return name[3] >= u'1' && name[3] <= u'9';
  }
  return false;
}

}  // namespace

int32_t FsEntryKind(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') return kEntryNone;
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return kEntryNone;
  // Tested before the folder bit, because a junction or a link to a folder carries both and must
  // not pass as a folder.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return kEntryOther;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kEntryDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return kEntryOther;
  return kEntryFile;
}

// The descriptor belongs to the caller; -1 on any failure.
int32_t FileCreateNew(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') return -1;
  if (FileFaultsCheck(kFileCallCreate)) return -1;
  int fd = -1;
  // With _O_EXCL the check and the creation are one step, so an existing file is never opened or
  // emptied. Others can neither read nor write it while it is open.
  if (_wsopen_s(&fd, Wide(path), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE) != 0) {
    return -1;
  }
  return fd;
}

int32_t FsIsValidName(const char16_t* name) {
  if (name == nullptr || name[0] == u'\0') return 0;
  int32_t length = 0;
  for (const char16_t* p = name; *p != u'\0'; ++p, ++length) {
    const char16_t c = *p;
    if (c < 0x20) return 0;
    switch (c) {
      case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?': case u'*':
        return 0;
      default:
        break;
    }
  }
  if (length > 255) return 0;
  const char16_t last = name[length - 1];
  // Win32 drops a trailing dot or space, so "a.txt." would end up as "a.txt". The index is valid
  // because an empty name was refused above.
  if (last == u'.' || last == u' ') return 0;
  return IsDeviceName(name) ? 0 : 1;
}
