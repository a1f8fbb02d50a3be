// Attaching modules and the shell to the core services.
#include "glue/attach.h"

#include <cstring>

#include "glue/glue_texts.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/abi_contract.h"
#include "interfaces/app_application_shell.h"
#include "interfaces/dbg_debug.h"
#include "interfaces/dll_library_manager.h"
#include "interfaces/int_interface_manager.h"
#include "interfaces/mem_memory_manager.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kNoticeChars = 64;
constexpr int32_t kBuildDateChars = 16;
constexpr int32_t kModuleNameChars = sizeof(g_szModuleName) / sizeof(g_szModuleName[0]);

// GetInterface of tag into *variable; a failed lookup leaves it null.
template <class T>
void Obtain(const char16_t* tag, T** variable) {
  // GetInterface writes through a void pointer, so the lookup needs this local; the cast back is
  // right only when the object was registered as a T.
  void* found = nullptr;
  if (g_pInterfaceManager != nullptr) g_pInterfaceManager->GetInterface(tag, &found);
  *variable = static_cast<T*>(found);
}

// ReleaseInterface of tag for *variable, which the release clears; the
// registry's result (0 for a null variable or no registry).
template <class T>
int32_t Release(const char16_t* tag, T** variable) {
  void* held = *variable;
  // Without a registry the variable keeps its value; it is not cleared.
  if (g_pInterfaceManager == nullptr) return 0;
  const int32_t result = g_pInterfaceManager->ReleaseInterface(tag, &held);
  *variable = static_cast<T*>(held);
  return result;
}

void StoreTexts() {
  char16_t notice[kNoticeChars];
  char16_t buildDate[kBuildDateChars];
  MakeNoticeText(notice, kNoticeChars);
  MakeBuildDateText(buildDate, kBuildDateChars);
  FreeString(&g_pszNoticeText);
  FreeString(&g_pszBuildDate);
  g_pszNoticeText = DupString(notice);
  g_pszBuildDate = DupString(buildDate);
}

void FreeTexts() {
  FreeString(&g_pszNoticeText);
  FreeString(&g_pszBuildDate);
}

// The contract number the shell behind registry keeps.
int32_t ShellContractNumber() {
  abiIContractClass* contract = nullptr;
  void* found = nullptr;
  if (g_pInterfaceManager != nullptr && g_pInterfaceManager->GetInterface(u"ABI", &found) != 0) {
    contract = static_cast<abiIContractClass*>(found);
  }
  if (contract == nullptr) return kvUnnumberedContract;
  const int32_t number = contract->GetContractNumber();
  Release(u"ABI", &contract);
  return number;
}

// Tells why the module does not run on this shell, then leaves every
// variable as before the attachment.
void RefuseShell(int32_t wanted, int32_t kept) {
  Obtain(u"DBG", &g_pDebug);
  dbgPrintError(u"DLL %s needs module contract %d, but the shell keeps contract %d: it is not loaded!",
                g_szModuleName, wanted, kept);
  Release(u"DBG", &g_pDebug);
  g_pDebug = nullptr;
  g_pInterfaceManager = nullptr;
}

}  // namespace

int32_t AttachShellForContract(const char16_t* moduleName, intIInterfaceManagerClass* registry,
                               int32_t contractNumber) {
  g_pInterfaceManager = registry;
  CopyString(g_szModuleName, moduleName, kModuleNameChars);
  g_pszOwnerName = g_szModuleName;
  if (registry != nullptr) {
    const int32_t kept = ShellContractNumber();
    if (kept < contractNumber) {
      RefuseShell(contractNumber, kept);
      return 0;
    }
  }
  Obtain(u"DBG", &g_pDebug);
  Obtain(u"MEM", &g_pMemoryManager);
  Obtain(u"APP", &g_pApplicationShell);
  Obtain(u"DLL", &g_pLibraryManager);
  Obtain(u"FMG", &g_pFileManager);
  Obtain(u"RND", &g_pRandom);
  if (appIApplicationShellClass* shell = g_pApplicationShell) {
    g_hInstance = shell->GetInstanceHandle();
    g_hWnd = shell->GetWindowHandle();
    if (const kvGuid* guid = shell->GetApplicationGuid()) std::memcpy(&g_ApplicationGuid, guid, sizeof(kvGuid));
  }
  StoreTexts();
  return 1;
}

// Releases the services in the reverse order of AttachShell, so that debug output goes last. After
// a name mismatch nothing is released; otherwise the result is that of the DBG release alone.
int32_t DetachShell(const char16_t* moduleName) {
  if (EqualStrings(moduleName, g_szModuleName, 1) == 0) {
    dbgPrintError(u"Unable to exit application shell %s from DLL %s!", moduleName, g_szModuleName);
    return 0;
  }
  FreeTexts();
  g_hInstance = nullptr;
  g_hWnd = nullptr;
  Release(u"RND", &g_pRandom);
  Release(u"FMG", &g_pFileManager);
  Release(u"DLL", &g_pLibraryManager);
  Release(u"APP", &g_pApplicationShell);
  // Needs the manager still attached; it gets the same owner pointer the glue passes to Allocate.
  if (g_pMemoryManager != nullptr) g_pMemoryManager->ReservedA(reinterpret_cast<intptr_t>(g_pszOwnerName));
  Release(u"MEM", &g_pMemoryManager);
  return Release(u"DBG", &g_pDebug);
}

// Expects g_pInterfaceManager to be set already; otherwise all three lookups give null. DBG and
// MEM are not touched here.
void AttachShellGlue(appIApplicationShellClass* shell) {
  Obtain(u"DLL", &g_pLibraryManager);
  Obtain(u"FMG", &g_pFileManager);
  Obtain(u"RND", &g_pRandom);
  g_pApplicationShell = shell;
  StoreTexts();
}

void DetachShellGlue() {
  FreeTexts();
  g_pApplicationShell = nullptr;
  Release(u"RND", &g_pRandom);
  Release(u"FMG", &g_pFileManager);
  // Must come before the DLL release, which clears the pointer this call needs.
  if (g_pLibraryManager != nullptr) g_pLibraryManager->UnloadAllModules();
  Release(u"DLL", &g_pLibraryManager);
}

// The text stays owned by the glue; the pointer is valid only until the next attach or detach.
const char16_t* GetNoticeText() { return g_pszNoticeText; }

const char16_t* GetBuildDateText() { return g_pszBuildDate; }

void CompactMemory() {
  if (g_pMemoryManager != nullptr) g_pMemoryManager->CompactMemory();
}

void memReservedB(int32_t value) {
  if (g_pMemoryManager != nullptr) g_pMemoryManager->ReservedB(value);
}

void dbgReservedD(int32_t value) {
  if (g_pDebug != nullptr) g_pDebug->ReservedD(value);
}
