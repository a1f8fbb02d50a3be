#include "platform/posix/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/system_allocator.h"

namespace folder_listing {
namespace {

// The listings outlive any memory manager: their memory comes from the C
// heap, never through operator new.
using Text = std::basic_string<char, std::char_traits<char>, platformSystemAllocator<char>>;

// Names are looked up as views of the caller's text, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    // FNV-1a: names are short, and this is inline.
    std::size_t hash = 14695981039346656037ull;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
  }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// The spellings of one folded name: the first the folder delivered, and
// whether it holds others (then in Listing::others).
struct Spellings {
  Text first;
  bool several = false;
};
using Names = std::unordered_map<Text, Spellings, TextHash, TextEqual,
                                 platformSystemAllocator<std::pair<const Text, Spellings>>>;
using Others = std::unordered_set<Text, TextHash, TextEqual, platformSystemAllocator<Text>>;

struct Listing {
  timespec modified{};  // the folder's time when the listing was last right
  timespec read{};      // the coarse clock then
  Names names;    // folded -> spellings
  Others others;  // every spelling after the first of its folded name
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

// The folded form of name[0, length) (ASCII letters in lower case) into
// out, which has room for length characters.
std::string_view FoldInto(const char* name, std::size_t length, char* out) {
  for (std::size_t i = 0; i < length; ++i) {
    const char c = name[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return std::string_view(out, length);
}

Text Folded(const char* name, std::size_t length) {
  Text out(length, '\0');
  FoldInto(name, length, out.data());
  return out;
}

// Adds the spelling name[0, length) to listing.
void Learn(Listing& listing, const char* name, std::size_t length) {
  const auto [entry, added] = listing.names.try_emplace(Folded(name, length));
  if (added) {
    entry->second.first.assign(name, length);
  } else if (std::string_view(entry->second.first) != std::string_view(name, length)) {
    entry->second.several = true;
    listing.others.emplace(name, length);
  }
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
  listing.others.clear();
  while (const dirent* entry = readdir(dir)) Learn(listing, entry->d_name, std::strlen(entry->d_name));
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
    const Listing& listing = found->second;
    // out has room for the name: it is the scratch for the folded form.
    const auto entry = listing.names.find(FoldInto(name, length, out));
    if (entry == listing.names.end() || entry->second.first.size() != length) return Answer::kNotFound;
    const std::string_view asked(name, length);
    if (std::string_view(entry->second.first) == asked) return Answer::kExact;
    if (entry->second.several && listing.others.find(asked) != listing.others.end()) return Answer::kExact;
    std::memcpy(out, entry->second.first.data(), length);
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

int StatFolder(const char* folder, struct stat* st) {
  if (folder[0] == '.' && folder[1] == '\0') return fstatat(AT_FDCWD, "", st, AT_EMPTY_PATH);
  return stat(folder, st);
}

void Created(const char* folder, const char* name) {
  struct stat st;
  if (StatFolder(folder, &st) != 0) return;
  try {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_listings == nullptr) return;
    const auto found = s_listings->find(FolderId{st.st_dev, st.st_ino});
    if (found == s_listings->end()) return;
    Listing& listing = found->second;
    Learn(listing, name, std::strlen(name));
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
