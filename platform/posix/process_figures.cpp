/*
 * Takes a snapshot of the process's own resource use from /proc: descriptors and threads are
 * counted as folder entries, and resident memory is read from statm. A figure that cannot be had
 * is -1, or 0 for the memory.
 */
#include "platform/process_figures.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The entries of a folder of /proc, "." and ".." not counted; -1 when it
// cannot be read.
int32_t CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return -1;
  int32_t count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' &&
        (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))) {
      continue;
    }
    ++count;
  }
  closedir(dir);
  return count;
}

uint64_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  const long page = sysconf(_SC_PAGESIZE);
  if (read != 2 || page <= 0) return 0;
  // statm counts in pages: 2500 resident pages of 4096 bytes give 10240000.
  return static_cast<uint64_t>(resident) * static_cast<uint64_t>(page);
}

}  // namespace

platformProcessFigures ProcessFiguresRead() {
  platformProcessFigures figures{};
  const int32_t descriptors = CountEntries("/proc/self/fd");
  // With 13 entries the figure is 12; a failed count of -1 stays -1.
  figures.handles = descriptors > 0 ? descriptors - 1 : -1;  // the listing's own descriptor
  figures.threads = CountEntries("/proc/self/task");
  figures.residentBytes = ResidentBytes();
  figures.tlsSlots = -1;
  figures.crtHeapBytes = -1;
  return figures;
}
