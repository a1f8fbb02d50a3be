/*
 * Keeps a small table of path prefixes and uses it to tell early that a path names nothing. Note
 * stores a prefix under s_lock and then raises s_on; PathNamesNothing gives up at once while s_on
 * is down. Otherwise it copies the longest fitting prefix out under the lock and asks
 * folder_listing with the lock released, so file system calls never hold up other threads here.
 */
#include "platform/posix/missed_folders.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/posix/folder_listing.h"

namespace missed_folders {
namespace {

struct Folder {
  char path[kMaxPath];  // ends in '/', or "" for the current folder
  int32_t length;
};

std::atomic<bool> s_on{false};
std::mutex s_lock;
Folder s_folders[kMaxFolders];
int s_count = 0;
int s_next = 0;  // the slot replaced next once all are used

bool Special(const char* name, int32_t length) {
  return length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

// The longest noted folder that text runs through, exactly as written,
// copied into folder; its length, or -1 when none fits.
int32_t DeepestFolder(const char* text, int32_t textLength, char* folder) {
  std::lock_guard<std::mutex> hold(s_lock);
  int best = -1;
  for (int i = 0; i < s_count; ++i) {
    const Folder& f = s_folders[i];
    // A folder as long as the text leaves no component to look up; skipping it also keeps memcmp
    // within the text.
    if (f.length >= textLength || (best >= 0 && f.length <= s_folders[best].length)) continue;
    // The empty path fits any relative text. The closing '/' makes "a/b/" fit "a/b/c" but not
    // "a/bc".
    if (f.length == 0 ? text[0] == '/' : std::memcmp(text, f.path, static_cast<size_t>(f.length)) != 0) continue;
    best = i;
  }
  if (best < 0) return -1;
  std::memcpy(folder, s_folders[best].path, static_cast<size_t>(s_folders[best].length) + 1);
  return s_folders[best].length;
}

}  // namespace

void Note(const char* text, int32_t start) {
  // The terminator needs a place too, so 255 characters is the longest path kept.
  if (start < 0 || start >= kMaxPath) return;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    bool known = false;
    for (int i = 0; i < s_count && !known; ++i) {
      known = s_folders[i].length == start && std::memcmp(s_folders[i].path, text, static_cast<size_t>(start)) == 0;
    }
    if (!known) {
      int slot = s_count;
      if (s_count < kMaxFolders) {
        ++s_count;
      } else {
        slot = s_next;
        s_next = (s_next + 1) % kMaxFolders;
      }
      Folder& f = s_folders[slot];
      std::memcpy(f.path, text, static_cast<size_t>(start));
      f.path[start] = '\0';
      f.length = start;
    }
  }
  // Raised for a known folder too, since a lookup may have lowered it. Relaxed order is enough:
  // the mutex guards the table.
  s_on.store(true, std::memory_order_relaxed);
}

bool PathNamesNothing(const char* text) {
  if (!s_on.load(std::memory_order_relaxed)) return false;
  const int32_t textLength = static_cast<int32_t>(std::strlen(text));
  char folder[kMaxPath];
  const int32_t start = DeepestFolder(text, textLength, folder);
  if (start < 0) return false;
  int32_t end = start;
  while (text[end] != '\0' && text[end] != '/') ++end;
  // With "a/b/" noted, "a/b/c/d" gives start 4 and end 5, so only "c" is looked up. A special
  // component is no name to look for, and leaves the shortcut on.
  if (Special(text + start, end - start)) return false;
  const char* path = start == 0 ? "." : folder;
  struct stat st;
  char spelling[4096];
  if (folder_listing::StatFolder(path, &st) == 0 && S_ISDIR(st.st_mode) &&
      folder_listing::Match(path, st, text + start, static_cast<size_t>(end - start), spelling, false) ==
          folder_listing::Answer::kNotFound) {
    return true;
  }
  s_on.store(false, std::memory_order_relaxed);
  return false;
}

}  // namespace missed_folders
