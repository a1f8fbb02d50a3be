/*
 * Compares what was recorded for a player folder at its last run with the running program, and
 * writes back what differs. RecordBuildVersion borrows the version interface, opens the record and
 * passes it to UpdateBuildVersion, which edits one section and may raise the catalog counts. The
 * result goes to the same interface before the document and then the interface are released.
 */
#include "shell/build_record.h"

#include "files/file_operations.h"
#include "glue/attach.h"
#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "interfaces/fmg_file_manager.h"
#include "interfaces/int_interface_manager.h"
#include "interfaces/ver_version.h"
#include "platform/program_file.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kChars = 260;

void UseNumberedCatalogs(CatalogCounts& counts) {
  counts.nCatalogCount = 4;
  counts.nMissionCatalogCount = 1;
}

}  // namespace

int32_t UpdateBuildVersion(iniFileClass* version, const char16_t* programName,
                           const char16_t* userFolder, const char16_t* startDirectory,
                           CatalogCounts& counts) {
  if (version == nullptr) return 0;
  const char16_t* buildDate = GetBuildDateText();
  const char16_t* section = IsEmpty(userFolder) ? u"Version" : userFolder;
  int32_t result = 0;

  // Tested before any write, so the recorded date and the caller's counts stay as they were.
  if (version->GetBool(section, u"TotalConversion", 0)) return 0;

  char16_t recordedDate[kChars];
  version->GetString(section, u"BuildDate", u"", recordedDate, kChars);
  // A missing date reads as empty, so a first run with a non-empty build date counts as changed.
  if (!EqualStrings(recordedDate, buildDate, 0)) {
    version->SetString(section, u"BuildDate", buildDate);
    result = 1;
  }

  if (EqualStrings(programName, kProductName, 0)) {
    char16_t product[kChars];
    MakePathExt(startDirectory, kProductName, ProgramFileExtension(), product, kChars);
    const int32_t exists = QueryFileExists(product, fmgSearchAny) ? 1 : 0;
    const int32_t recorded = version->GetBool(section, kProductName, 0) ? 1 : 0;
    // Set before the comparison, because both returns below must carry the counts.
    if (exists) UseNumberedCatalogs(counts);
    // With exists 1 and recorded 0, 1 is stored and returned even if the date matched; the next
    // run finds 1 and 1 and returns the date result.
    if (exists != recorded) {
      version->SetBool(section, kProductName, exists);
      return 1;
    }
    return result;
  }

  UseNumberedCatalogs(counts);
  // An existing FALSE is kept, and adding the key leaves result unchanged.
  if (!version->HasKey(section, kProductName)) version->SetBool(section, kProductName, 1);
  return result;
}

void RecordBuildVersion(StartupConfiguration& config) {
  // Reset ahead of the early return, so no old counts survive a failed lookup.
  config.counts = CatalogCounts{};
  void* holder = nullptr;
  if (g_pInterfaceManager == nullptr || !g_pInterfaceManager->GetInterface(u"VER", &holder)) return;
  verIVersionClass* versions = static_cast<verIVersionClass*>(holder);
  char16_t path[kChars];
  MakePath(config.folders.szCommonGameFolder, kBuildVersionFileName, path, kChars);
  iniFileClass* record = versions->OpenVersionFile(path);
  if (record != nullptr) {
    const int32_t changed = UpdateBuildVersion(record, config.folders.szProgramName,
                                               config.folders.szUserFolder,
                                               config.folders.szStartDirectory, config.counts);
    versions->SetBuildChanged(changed);
    versions->ReleaseVersionFile();
  }
  // Reached without a document too, since the interface was already obtained.
  g_pInterfaceManager->ReleaseInterface(u"VER", &holder);
}
