/*
 * Brings the process-wide services up in one fixed sequence and takes them down in the opposite
 * one. InitializeCore obtains the registry, stores it in the global pointer and lets each service
 * register, with the application shell next to last; ShutdownCore walks the same list backwards.
 * The registry comes from a replaceable factory, so a start that fails there can be provoked.
 */
#include "shell/core_startup.h"

#include "core/clock.h"
#include "core/contract.h"
#include "core/debug_system.h"
#include "core/interface_manager.h"
#include "core/library_manager.h"
#include "core/memory_manager.h"
#include "core/options_holder.h"
#include "core/random.h"
#include "core/version_holder.h"
#include "files/file_manager_registration.h"
#include "glue/attach.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "shell/application_shell.h"

namespace {

coreRegistryFactory s_RegistryFactory = nullptr;

intIInterfaceManagerClass* CreateRegistry() {
  return s_RegistryFactory != nullptr ? s_RegistryFactory() : InitInterfaceManager();
}

}  // namespace

void SetRegistryFactoryForTesting(coreRegistryFactory factory) { s_RegistryFactory = factory; }

void RegisterApplicationShell(intIInterfaceManagerClass* registry) {
  // The object is filled before it is published, so whoever fetches "APP" finds its paths and
  // flags set. A null registry skips only the publishing; the glue is attached either way.
  appApplicationShellClass& shell = GetApplicationShellObject();
  shell.InitApplicationShell();
  if (registry != nullptr) registry->RegisterInterface(u"APP", &shell, nullptr);
  AttachShellGlue(&shell);
}

void UnregisterApplicationShell(intIInterfaceManagerClass* registry) {
  appApplicationShellClass& shell = GetApplicationShellObject();
  shell.ClearWindowHandles();
  DetachShellGlue();
  // Follows the detach because modules are unloaded there and may still remove their own callbacks
  // from the list.
  shell.DestroyMessageCallbacks();
  if (registry != nullptr) registry->UnregisterInterface(u"APP");
}

bool InitializeCore() {
  InitDebugSystem();
  InitMemoryManager();
  intIInterfaceManagerClass* registry = CreateRegistry();
  if (registry == nullptr) {
    dbgPrintError(u"Unable to Initialize Interface Manager!");
    return false;
  }
  // Set before the registrations, because code that fetches interfaces through this global, as
  // HeldInterface does, gets nothing while it is null.
  g_pInterfaceManager = registry;
  RegisterDebugSystem();
  RegisterMemoryManager();
  RegisterLibraryManager();
  RegisterFileManager(registry);
  RegisterRandom();
  RegisterClock();
  RegisterOptions();
  RegisterVersion();
  RegisterApplicationShell(registry);
  RegisterContract();
  return true;
}

void ShutdownCore() {
  intIInterfaceManagerClass* registry = g_pInterfaceManager;
  UnregisterContract();
  UnregisterApplicationShell(registry);
  UnregisterVersion();
  UnregisterOptions();
  UnregisterClock();
  UnregisterRandom();
  UnregisterFileManager(registry);
  UnregisterLibraryManager();
  UnregisterMemoryManager();
  UnregisterDebugSystem();
  DeinitInterfaceManager();
  g_pInterfaceManager = nullptr;
  DeinitMemoryManager();
  DeinitDebugSystem();
}
