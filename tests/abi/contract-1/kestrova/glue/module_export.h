#pragma once
// KV_MODULE_EXPORT: how a module declares its two entry points, the only
// functions it exports:
//
//   KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
//   KV_MODULE_EXPORT int32_t ExitDLL();
//
// The build of a module (kestrova_add_module, cmake/KestrovaModule.cmake)
// defines KV_EXPORT_ATTR as the platform's export attribute: the DLL export
// on Windows, default visibility on ELF, where a version script keeps every
// other symbol local. Code built without it (a test program, say) declares
// plain C functions.
#ifndef KV_EXPORT_ATTR
#define KV_EXPORT_ATTR
#endif

#define KV_MODULE_EXPORT extern "C" KV_EXPORT_ATTR
