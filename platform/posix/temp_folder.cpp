// The temporary folder on POSIX: $TMPDIR, else /tmp.
#include "platform/temp_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/path_resolve.h"

int32_t TempFolderPath(char16_t* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = u'\0';
  std::string folder = "/tmp";
  const char* variable = std::getenv("TMPDIR");
  struct stat st;
  // A relative, missing or non-folder TMPDIR leaves /tmp in use. "/var/tmp/" comes out as
  // /var/tmp, its slash removed below.
  if (variable != nullptr && variable[0] == '/' && stat(variable, &st) == 0 && S_ISDIR(st.st_mode)) folder = variable;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const int32_t length = FromNativePath(folder.c_str(), out, size);
  return length < 0 ? 0 : length;
}
