/*
 * Holds the one file manager object and makes it ready before the registry can hand it out; both
 * functions accept a null registry.
 */
#include "files/file_manager_registration.h"

#include "files/file_manager.h"
#include "glue/messages.h"
#include "interfaces/int_interface_manager.h"

namespace {

fmgFileManagerClass s_FileManager;

}  // namespace

fmgFileManagerClass& ProcessFileManager() { return s_FileManager; }

int32_t RegisterFileManager(intIInterfaceManagerClass* registry) {
  s_FileManager.Initialise();
  int32_t registered = 0;
  if (registry != nullptr) {
    // The cast fixes the pointer to the interface type that a lookup of FMG casts back to.
    registered = registry->RegisterInterface(u"FMG", static_cast<fmgIFileManagerClass*>(&s_FileManager), nullptr);
  }
  dbgPrintInfo(u"FileManager initialized...");
  return registered;
}

void UnregisterFileManager(intIInterfaceManagerClass* registry) {
  dbgPrintInfo(u"File Manager deinitialized...");
  s_FileManager.Shutdown();
  if (registry != nullptr) registry->UnregisterInterface(u"FMG");
}
