#pragma once
// Start and stop of the process's file manager, called by the core start-up
// and shutdown with the interface registry.
#include <cstdint>

class fmgFileManagerClass;
class intIInterfaceManagerClass;

// Initialises the file manager (no files, no catalogs, both switches off,
// cache directory "", root directory ".\"), registers it under "FMG" with no
// owner module and reports "FileManager initialized..." (info). The result
// is the registration's (0 when registry is null).
int32_t RegisterFileManager(intIInterfaceManagerClass* registry);

// Reports "File Manager deinitialized..." (info), closes every open file,
// closes and destroys every catalog whatever its use count, discards the
// directory stack (the current directory stays) and unregisters "FMG".
void UnregisterFileManager(intIInterfaceManagerClass* registry);

// The process's one file manager (a static object that lives for the run).
fmgFileManagerClass& ProcessFileManager();
