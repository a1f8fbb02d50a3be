#pragma once
// The folder for a program's short-lived files.
#include <cstdint>

// The system's folder for temporary files (Win32 GetTempPathW; POSIX
// $TMPDIR when it names a folder, else "\tmp"), without a trailing
// backslash: its length, or 0 (out "") when it cannot be found or does not
// fit in size characters. Files made there should be created exclusively
// (FileCreateNew), as others may write the folder too.
int32_t TempFolderPath(char16_t* out, int32_t size);
