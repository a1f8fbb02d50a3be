#pragma once
// The module-wide variables: one set in the shell and one in every module,
// all null or empty at start. The shell's core start-up fills them in the
// shell; AttachShell fills them in a module. Written only while attaching,
// detaching, starting and stopping; afterwards only read.
#include <cstdint>

#include <kestrova/interfaces/kv_types.h>

class appIApplicationShellClass;
class intIInterfaceManagerClass;
class dllILibraryManagerClass;
class fmgIFileManagerClass;
class rndIRandomClass;
class dbgIDebugClass;
class memIMemoryManagerClass;

extern char16_t g_szModuleName[8];        // short name, at most 7 characters
extern const char16_t* g_pszOwnerName;    // null in the shell, g_szModuleName in a module
extern kvGuid g_ApplicationGuid;          // copy of the application GUID
extern kvInstanceHandle g_hInstance;      // the program's instance
extern kvWindowHandle g_hWnd;             // the main window, null until it exists
extern appIApplicationShellClass* g_pApplicationShell;  // "APP"
extern intIInterfaceManagerClass* g_pInterfaceManager;  // the registry
extern dllILibraryManagerClass* g_pLibraryManager;      // "DLL"
extern fmgIFileManagerClass* g_pFileManager;            // "FMG"
extern rndIRandomClass* g_pRandom;                      // "RND"
extern char16_t* g_pszNoticeText;                       // owned copy of the notice text
extern char16_t* g_pszBuildDate;                        // owned copy of the build-date text
extern dbgIDebugClass* g_pDebug;                        // "DBG"
extern memIMemoryManagerClass* g_pMemoryManager;        // "MEM": where memory comes from
