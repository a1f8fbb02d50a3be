#pragma once
// Attaching a module, or the shell, to the core services: the functions
// that fill and clear the module-wide variables (glue/module_variables.h),
// the glue's texts, and the forwarders to the memory manager and the debug
// object.
//
// Attaching and detaching happen inside InitDLL and ExitDLL, under the
// library manager's lock, or during the shell's start-up and shutdown; they
// are not meant to race with other users of the variables.
#include <cstdint>

#include <kestrova/interfaces/abi_contract.h>

class appIApplicationShellClass;
class intIInterfaceManagerClass;

// A module's attachment, from its InitDLL: g_pInterfaceManager = registry;
// g_szModuleName = moduleName cut to 7 characters, g_pszOwnerName pointing
// at it. Then the contract: the shell's number is read from "ABI" (a
// registry without it keeps kvUnnumberedContract; the use is given back at
// once). A shell whose number is lower than the module's is refused: "DLL
// %s needs module contract %d, but the shell keeps contract %d: it is not
// loaded!" (error, through "DBG" obtained and released for it), every
// variable left null, 0. Otherwise GetInterface of "DBG", "MEM", "APP",
// "DLL", "FMG" and "RND" in this order into g_pDebug, g_pMemoryManager,
// g_pApplicationShell, g_pLibraryManager, g_pFileManager and g_pRandom (a
// failed lookup leaves its variable null); g_hInstance, g_hWnd and
// g_ApplicationGuid from "APP" (left alone when there is no "APP", the GUID
// also while "APP" has none); last fresh copies of the notice and
// build-date texts: 1.
// A module whose AttachShell gives 0 registers nothing and returns 0 from
// its InitDLL; the library manager then frees it (it is not loaded).
int32_t AttachShellForContract(const char16_t* moduleName, intIInterfaceManagerClass* registry,
                               int32_t contractNumber);
// AttachShellForContract with the contract of the headers the module was
// built with.
inline int32_t AttachShell(const char16_t* moduleName, intIInterfaceManagerClass* registry) {
  return AttachShellForContract(moduleName, registry, kvContractNumber);
}
// A module's detachment, from its ExitDLL. moduleName must equal the
// attached (cut) name exactly; otherwise "Unable to exit application shell
// %s from DLL %s!" (the name given, the module's own; error), 0, nothing
// released. Else: the texts freed, g_hInstance and g_hWnd cleared,
// ReleaseInterface of "RND", "FMG", "DLL" and "APP", the memory manager's
// ReservedA with the owner name, then "MEM" and last "DBG" released (each
// release clears its variable): the result of the last release.
int32_t DetachShell(const char16_t* moduleName);

// The shell's attachment, once "APP" is registered: GetInterface of "DLL",
// "FMG" and "RND" through g_pInterfaceManager (set by the core start-up);
// g_pApplicationShell = shell, with no use counted; copies of the texts.
void AttachShellGlue(appIApplicationShellClass* shell);
// The shell's detachment, before "APP" is unregistered: the texts freed,
// g_pApplicationShell cleared, "RND" and "FMG" released, UnloadAllModules
// on g_pLibraryManager, "DLL" released.
void DetachShellGlue();

// The copies of the notice and build-date texts made at attachment (null
// while not attached).
const char16_t* GetNoticeText();
const char16_t* GetBuildDateText();

// The memory manager's CompactMemory (nothing without one).
void CompactMemory();
// The memory manager's ReservedB and the debug object's ReservedD, for
// modules (nothing without the object).
void memReservedB(int32_t value);
void dbgReservedD(int32_t value);
