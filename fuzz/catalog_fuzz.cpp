// Fuzz target: any bytes as a catalog file. Loads it, looks up every member
// by its own name and by other requests, opens, seeks and reads members,
// enumerates and writes the listing. Reads must stay inside their member and
// the file; nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "files/catalog.h"
#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "util/path.h"
#include "util/str_buffer.h"

namespace {

// Takes every message (so that formatting runs) and drops it.
class Sink final : public dbgIDebugClass {
 public:
  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t) override {}
  void WriteMessage(int32_t, const char16_t*, const char16_t* text) override {
    for (; text != nullptr && *text != u'\0'; ++text) m_checksum += *text;
  }
  uint32_t m_checksum = 0;
};

std::filesystem::path Scratch(const char* what) {
  static const std::string tag = std::to_string(std::random_device{}());
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
  return base / ("kestrova-catalog-fuzz-" + tag + what);
}

std::u16string Internal(const std::filesystem::path& path) {
  std::u16string text = path.u16string();
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void ReadWhole(fmgCatalogClass& catalog, fmgFileHandleRecord* record) {
  unsigned char buffer[512];
  const int64_t low = record->nStart > 0 ? record->nStart : 0;
  int64_t high = static_cast<int64_t>(record->nStart) + (record->nSize > 0 ? record->nSize : 0);
  if (high > catalog.FileLength()) high = catalog.FileLength();
  for (int rounds = 0; rounds < 64; ++rounds) {
    const int64_t before = record->nPosition;
    const int32_t got = catalog.ReadMember(record, buffer, sizeof(buffer));
    if (got <= 0) break;
    // The bytes read lie inside the member and the file.
    Check(before >= low && before + got <= high);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sink sink;
  g_pDebug = &sink;
  static const std::filesystem::path file = Scratch(".cat");
  static const std::filesystem::path listing = Scratch(".txt");
  static const std::u16string path = Internal(file);
  static const std::u16string listingPath = Internal(listing);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fmgCatalogClass catalog;
  if (catalog.Load(path.c_str()) == 0) {
    Check(catalog.IsOpen() == 0 && catalog.MemberCount() == 0);
    return 0;
  }
  Check(catalog.FileLength() == static_cast<int64_t>(size));
  const int32_t members = catalog.MemberCount();
  for (int32_t i = 0; i < members && i < 256; ++i) {
    const CatalogFileHeader* member = catalog.Member(i);
    char16_t ext[260];
    GetExtension(member->pszName, ext, 260);
    if (catalog.FindMember(member->pszName, ext) != 0) {
      // Whatever a lookup finds has the request's file name (a member's own
      // name may find another record: an earlier directory entry that is a
      // tail of its directory wins, and rooted names are never found).
      char16_t want[260];
      char16_t got[260];
      GetFileName(member->pszName, want, 260);
      GetFileName(catalog.Member(catalog.CurrentMember())->pszName, got, 260);
      Check(std::u16string(want) == got);
      fmgFileHandleRecord* record = catalog.OpenCurrentMember(65536 * (i + 1));
      if (record != nullptr) {
        ReadWhole(catalog, record);
        catalog.SeekMember(record, -7, fmgSeekEnd);
        ReadWhole(catalog, record);
        catalog.SeekMember(record, static_cast<int32_t>(i * 977) - 300, static_cast<int32_t>(i % 4));
        ReadWhole(catalog, record);
        catalog.CloseMember(record);
      }
    }
    char16_t request[260];
    JoinPath(member->pszName, u"X\\Y", request, 260);
    catalog.FindMember(request, ext);
  }
  strBufferClass list;
  list.Allocate(4096);
  for (int32_t d = 0; d < catalog.DirectoryCount() && d < 16; ++d) {
    for (int32_t e = 0; e < catalog.ExtensionCount() && e < 16; ++e) {
      catalog.CountMembers(catalog.Directory(d), catalog.Extension(e));
      catalog.ListMembers(&list, catalog.Directory(d), catalog.Extension(e), d & 1);
    }
  }
  if (members < 2000) catalog.WriteListing(listingPath.c_str());
  Check(catalog.OpenFileCount() == 0);
  Check(catalog.Close() == 1);
  return 0;
}
