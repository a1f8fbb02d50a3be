#pragma once
// dllILibraryManagerClass ("DLL"): loads and unloads the plug-in modules.
//
// A module is a shared library (a DLL on Windows, a shared object on POSIX)
// that exports at most the two entry points below and nothing else. Its file
// name is resolved against the library directory; a name without an
// extension gets the platform's one ("DLL" on Windows, "so" on POSIX). Names
// are compared exactly, as passed: "Sample" and "Sample.dll" are two records
// even when they name one file.
//
// Every load is counted; a module is freed when its last load is matched by
// an unload and no interface it registered (with its own module handle as
// owner) is in use. A module whose interfaces are still held stays loaded
// and is freed later, on the thread that gives back the last of them, right
// after that thread leaves the interface manager (delayed unload).
//
// Every operation except GetLibraryDirectory holds the manager's re-entrant
// lock for its whole run, the entry points of the modules included, so a
// module may load and unload other modules from them. Safe from any thread.
// Failures are reported through the message entry points and the result.
//
// The order of the operations is part of the module contract: new operations
// are only ever appended.
#include <cstdint>

#include <kestrova/interfaces/kv_types.h>

class intIInterfaceManagerClass;

// The entry points a module may export, looked up by these names after
// loading. InitDLL is called once per actual load with the module's own
// handle and the interface manager: the module attaches (AttachShell) and
// registers its tags with that handle as owner. ExitDLL is called once
// before the library is freed: the module detaches (DetachShell). Both run
// with the library manager's lock held. ExitDLL's result is ignored; an
// InitDLL that returns 0 having registered nothing did not start: the
// library is freed at once (no ExitDLL) and the load fails. Declare
// them in a module with KV_MODULE_EXPORT (glue/module_export.h).
using dllInitFunction = int32_t (*)(kvModuleHandle self, intIInterfaceManagerClass* registry);
using dllExitFunction = int32_t (*)();
inline constexpr char kDllInitName[] = "InitDLL";
inline constexpr char kDllExitName[] = "ExitDLL";

class dllILibraryManagerClass {
 public:
  // The folder that file names are resolved against: null or "" sets ".\",
  // any other path is copied, cut to 259 characters.
  virtual void SetLibraryDirectory(const char16_t* path) = 0;
  // The library directory (".\" until set); points into the manager, valid
  // for the life of the process. Not locked.
  virtual const char16_t* GetLibraryDirectory() = 0;
  // Loads fileName (a name or a path relative to the library directory).
  // Already loaded under this name: one more load counted, 1 (no second
  // InitDLL). Otherwise the library is loaded, recorded, its InitDLL called
  // (when exported): 1. 0 with an error when it cannot be loaded or
  // recorded.
  virtual int32_t LoadModule(const char16_t* fileName) = 0;
  // Matches one LoadModule of fileName. 1 when loads remain (a note) or the
  // module was freed (ExitDLL called first, when exported). 0 with a warning
  // when the name is not loaded, or when an interface of the module is still
  // in use: the module is then freed later, once that interface and every
  // other one of the module are given back.
  virtual int32_t UnloadModule(const char16_t* fileName) = 0;
  // Frees, in load order, every module whose interfaces are all given back,
  // whatever its load count; the others stay (a warning each). Always 0.
  virtual int32_t UnloadAllModules() = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(dllILibraryManagerClass) == sizeof(void*));
