#pragma once
// The start and the stop of the core services, the first and the last thing
// the program does.
//
// InitializeCore, in this order: the debug system and the memory manager
// (attached to the shell's glue directly), the interface registry
// (g_pInterfaceManager), then "DBG", "MEM", "DLL", "FMG", "RND" (seeded
// with 1), "CLK", "OPT", "VER" and "APP" registered with no owner module;
// registering "APP" also attaches the shell's glue. ShutdownCore undoes it in
// exactly the reverse order, so that modules still loaded at the end are
// unloaded (when the glue detaches) while every service still exists.
//
// Each service reports its own lines ("Debug System initialized...",
// "Interface Manager initialized...", ...); this file adds only the failure
// of the registry. Main thread only.
class intIInterfaceManagerClass;

// true when every service is up and registered; false, after "Unable to
// Initialize Interface Manager!" (dbgPrintError), when no registry is
// obtained: the debug system and the memory manager then stay as they are
// and nothing else is started.
bool InitializeCore();

// Unregisters "APP" (detaching the glue, which unloads the modules still
// loaded), "VER", "OPT", "CLK", "RND", "FMG", "DLL", "MEM" and "DBG", empties
// the registry (g_pInterfaceManager null), destroys the private heap and
// closes the debug system. Only after a successful InitializeCore.
void ShutdownCore();

// The first and last steps that concern the "APP" object, called only by
// InitializeCore and ShutdownCore with the registry. Register: fills the
// object (InitApplicationShell), publishes it under "APP" and attaches the
// shell's glue (which takes "DLL", "FMG" and "RND" and the texts).
// Unregister: clears the window and instance handles the object hands out,
// detaches the glue (texts freed, "RND" and "FMG" released, every module
// that can go unloaded, "DLL" released), drops the message callbacks and
// unregisters "APP".
void RegisterApplicationShell(intIInterfaceManagerClass* registry);
void UnregisterApplicationShell(intIInterfaceManagerClass* registry);

// Tests only: the function InitializeCore calls to obtain the registry
// (InitInterfaceManager when null). A factory that returns null makes the
// start fail at the registry.
using coreRegistryFactory = intIInterfaceManagerClass* (*)();
void SetRegistryFactoryForTesting(coreRegistryFactory factory);
