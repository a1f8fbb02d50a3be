// The module-wide variables of this module: all null or empty until the
// core start-up (in the shell) or the attachment (in a module) fills them.
#include "glue/module_variables.h"

char16_t g_szModuleName[8] = {};
const char16_t* g_pszOwnerName = nullptr;
kvGuid g_ApplicationGuid = {};
kvInstanceHandle g_hInstance = nullptr;
kvWindowHandle g_hWnd = nullptr;
appIApplicationShellClass* g_pApplicationShell = nullptr;
intIInterfaceManagerClass* g_pInterfaceManager = nullptr;
dllILibraryManagerClass* g_pLibraryManager = nullptr;
fmgIFileManagerClass* g_pFileManager = nullptr;
rndIRandomClass* g_pRandom = nullptr;
char16_t* g_pszNoticeText = nullptr;
char16_t* g_pszBuildDate = nullptr;
dbgIDebugClass* g_pDebug = nullptr;
memIMemoryManagerClass* g_pMemoryManager = nullptr;
