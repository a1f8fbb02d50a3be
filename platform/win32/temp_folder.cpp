// The temporary folder on Win32: GetTempPathW.
#include "platform/temp_folder.h"

#include <windows.h>

int32_t TempFolderPath(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // A result above MAX_PATH would be a needed size, not the length of a path in folder.
  if (length == 0 || length > MAX_PATH) return 0;
  while (length > 3 && folder[length - 1] == L'\\') --length;
  // Checked after trailing backslashes are trimmed: "C:\Temp\" counts as 7 characters and needs
  // size 8, while the root "C:\" keeps its backslash.
  if (static_cast<int32_t>(length) >= size) return 0;
  for (DWORD i = 0; i < length; ++i) out[i] = static_cast<char16_t>(folder[i]);
  out[length] = u'\0';
  return static_cast<int32_t>(length);
}
