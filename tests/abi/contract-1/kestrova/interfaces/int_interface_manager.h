#pragma once
// intIInterfaceManagerClass: the registry through which the shell's services
// and the modules find each other ("APP", "DBG", "MEM", ... and the modules'
// own tags).
//
// Tags are UTF-16 strings compared exactly. Every operation returns 1 for
// success and 0 for failure and is safe from any thread. Every successful
// GetInterface is paired with one ReleaseInterface of the same tag. The
// registry never owns, deletes or calls a published object.
//
// The order of the operations is part of the module contract: new operations
// are only ever appended.
#include <cstdint>

#include <kestrova/interfaces/kv_types.h>

// Called with the owner module of a pending entry each time that entry is
// released (the library manager's deferred unload).
using intUnloadCallback = void (*)(kvModuleHandle owner);

class intIInterfaceManagerClass {
 public:
  // Publishes iface under tag for owner (null for the shell's services).
  // 0 with a warning when the tag is present (the first stays); 0 with an
  // error when memory runs out.
  virtual int32_t RegisterInterface(const char16_t* tag, void* iface, kvModuleHandle owner) = 0;
  // Removes the tag's entry (warning when still in use, removed anyway).
  // 0 with a warning when the tag is absent.
  virtual int32_t UnregisterInterface(const char16_t* tag) = 0;
  // Stores the published pointer in *iface and counts one use. 0 with a
  // warning, *iface untouched, when the tag is absent or pending unload.
  virtual int32_t GetInterface(const char16_t* tag, void** iface) = 0;
  // Gives one use back and sets *iface to null; calls the unload callback when
  // the entry is pending. 0 at once when *iface is null; 0 with an error when
  // the tag is absent.
  virtual int32_t ReleaseInterface(const char16_t* tag, void** iface) = 0;
  // 1 when no entry of owner is in use. Otherwise marks the first busy entry
  // pending, stores callback for its releases and returns 0. A null owner
  // always gives 1.
  virtual int32_t CanUnloadModule(kvModuleHandle owner, intUnloadCallback callback) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(intIInterfaceManagerClass) == sizeof(void*));
