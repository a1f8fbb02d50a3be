// The floor of the start-up benchmark (bench/startup_bench.cpp): a program
// that only loads the given module files with the platform's loader, in the
// order given, and frees them again in reverse order, without calling
// anything in them.
//
//   load_modules FOLDER NAME...   (each NAME without its extension)
//
// Exit status 0 when every module loaded and was freed, 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: load_modules FOLDER NAME...\n");
    return 2;
  }
  std::u16string folder = Utf8ToWide(argv[1]);
  for (char16_t& c : folder) {
    if (c == u'/') c = u'\\';
  }
  std::vector<platformLibraryHandle> loaded;
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const std::u16string path = folder + u"\\" + Utf8ToWide(argv[i]) + u"." + LibraryDefaultExtension();
    platformLibraryHandle library = LibraryLoad(path.c_str());
    if (library == nullptr) {
      std::fprintf(stderr, "load_modules: cannot load %s\n", WideToUtf8(path.c_str()).c_str());
      status = 1;
      continue;
    }
    loaded.push_back(library);
  }
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    if (!LibraryFree(*it)) status = 1;
  }
  return status;
}
