#include "platform/posix/folder_listing.h"

#include <dirent.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/system_allocator.h"

namespace folder_listing {
namespace {

// The listings outlive any memory manager: their memory comes from the C
// heap, never through operator new.
using Text = std::basic_string<char, std::char_traits<char>, platformSystemAllocator<char>>;
struct TextHash {
  std::size_t operator()(const Text& text) const { return std::hash<std::string_view>()(std::string_view(text)); }
};
using Names = std::unordered_map<Text, Text, TextHash, std::equal_to<Text>,
                                 platformSystemAllocator<std::pair<const Text, Text>>>;

struct Listing {
  timespec modified{};  // the folder's time when the listing was last right
  timespec read{};      // the coarse clock then
  Names names;  // folded -> first spelling
  Names exact;  // every spelling -> itself
};

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId& other) const { return device == other.device && inode == other.inode; }
};
struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode) * 1000003u ^
                                          static_cast<unsigned long long>(id.device));
  }
};

using Table = std::unordered_map<FolderId, Listing, FolderIdHash, std::equal_to<FolderId>,
                                 platformSystemAllocator<std::pair<const FolderId, Listing>>>;

std::mutex s_lock;
Table* s_listings = nullptr;  // made on first use
bool s_closed = false;        // the table is gone for good (see Closer)

// Frees the table when this program or module ends (a module's copy of this
// layer is unloaded with it); lookups after that read folders unremembered.
struct Closer {
  ~Closer() {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_listings != nullptr) {
      s_listings->~Table();
      std::free(s_listings);
      s_listings = nullptr;
    }
    s_closed = true;
  }
} s_closer;
std::atomic<int> s_reads{0};

Text Folded(const char* name, std::size_t length) {
  Text out(name, length);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// Whether listing still tells what the folder, now stamped modified, holds.
bool Current(const Listing& listing, const timespec& modified) {
  if (!Same(listing.modified, modified)) return false;
  // Made in the tick of the folder's last change: a later change in that
  // tick would not show in the time, so it is good for that tick only.
  if (!Before(listing.modified, listing.read)) return !Before(listing.read, CoarseNow());
  return true;
}

bool ReadFolder(const char* folder, Listing& listing) {
  const timespec started = CoarseNow();
  DIR* dir = opendir(folder);
  if (dir == nullptr) return false;
  s_reads.fetch_add(1, std::memory_order_relaxed);
  listing.read = started;
  listing.names.clear();
  listing.exact.clear();
  while (const dirent* entry = readdir(dir)) {
    const std::size_t length = std::strlen(entry->d_name);
    Text spelling(entry->d_name, length);
    listing.names.emplace(Folded(entry->d_name, length), spelling);
    listing.exact.emplace(spelling, spelling);
  }
  closedir(dir);
  return true;
}

Table& Listings() {
  if (s_closed) throw std::bad_alloc();
  if (s_listings == nullptr) {
    void* block = std::malloc(sizeof(Table));
    if (block == nullptr) throw std::bad_alloc();
    s_listings = new (block) Table;
  }
  return *s_listings;
}

}  // namespace

Answer Match(const char* folder, const struct stat& st, const char* name, std::size_t length, char* out,
             bool read) {
  const FolderId id{st.st_dev, st.st_ino};
  try {
    std::lock_guard<std::mutex> hold(s_lock);
    auto& listings = Listings();
    auto found = listings.find(id);
    if (found == listings.end() || !Current(found->second, st.st_mtim)) {
      if (!read) return Answer::kUnknown;
      if (found == listings.end()) {
        if (static_cast<int>(listings.size()) >= kMaxFolders) listings.clear();
        found = listings.emplace(id, Listing{}).first;
      }
      if (!ReadFolder(folder, found->second)) {
        listings.erase(found);
        return Answer::kUnreadable;
      }
      found->second.modified = st.st_mtim;
    }
    if (found->second.exact.count(Text(name, length)) != 0) return Answer::kExact;
    const auto entry = found->second.names.find(Folded(name, length));
    if (entry == found->second.names.end() || entry->second.size() != length) return Answer::kNotFound;
    std::memcpy(out, entry->second.data(), length);
    return Answer::kFound;
  } catch (const std::exception&) {
    // Out of memory: read the folder without remembering it.
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_listings != nullptr) s_listings->clear();
  }
  if (!read) return Answer::kUnknown;
  DIR* dir = opendir(folder);
  if (dir == nullptr) return Answer::kUnreadable;
  s_reads.fetch_add(1, std::memory_order_relaxed);
  Answer answer = Answer::kNotFound;
  const Text wanted = Folded(name, length);
  while (const dirent* entry = readdir(dir)) {
    if (std::strlen(entry->d_name) != length) continue;
    if (std::memcmp(entry->d_name, name, length) == 0) {
      answer = Answer::kExact;
      break;
    }
    if (answer == Answer::kNotFound && Folded(entry->d_name, length) == wanted) {
      std::memcpy(out, entry->d_name, length);
      answer = Answer::kFound;
    }
  }
  closedir(dir);
  return answer;
}

void Created(const char* folder, const char* name) {
  struct stat st;
  if (stat(folder, &st) != 0) return;
  try {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_listings == nullptr) return;
    const auto found = s_listings->find(FolderId{st.st_dev, st.st_ino});
    if (found == s_listings->end()) return;
    Listing& listing = found->second;
    const std::size_t length = std::strlen(name);
    listing.names.emplace(Folded(name, length), Text(name, length));
    listing.exact.emplace(Text(name, length), Text(name, length));
    // Another program's change in the tick of this one would hide behind its
    // time: the listing is good until the clock has passed that time.
    listing.modified = st.st_mtim;
    listing.read = st.st_mtim;
  } catch (const std::exception&) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_listings != nullptr) s_listings->clear();
  }
}

int Reads() { return s_reads.load(std::memory_order_relaxed); }

}  // namespace folder_listing
