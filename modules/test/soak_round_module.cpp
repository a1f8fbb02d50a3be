// SoakTls: the module the soak (tests/soak) has the demo's flight engine
// load with every flight ([Demo] FlightModule). At each load it throws and
// catches an exception and counts in a thread_local variable, as a module
// built with exceptions and thread-local state does in its own work: on
// Windows both go through libgcc's shared TLS emulation, which gives each
// load new thread-local objects in the C run-time's heap (the soak's
// crt-heap figure). It registers nothing and says what it did.
#include <cstdint>
#include <stdexcept>

#include "glue/attach.h"
#include "glue/messages.h"
#include "glue/module_export.h"
#include "interfaces/int_interface_manager.h"
#include "util/format.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

thread_local int32_t t_nCounted = 0;

// Throws when asked to count past limit, so that a throw happens each load.
int32_t CountUpTo(int32_t limit) {
  if (++t_nCounted > limit) throw std::range_error("count past the limit");
  return t_nCounted;
}

}  // namespace

int32_t InitDLL(kvModuleHandle, intIInterfaceManagerClass* registry) {
  if (AttachShell(u"SoakTls", registry) == 0) return 0;
  int32_t caught = 0;
  try {
    CountUpTo(0);
  } catch (const std::range_error&) {
    caught = 1;
  }
  // A system line (level 1), so that the soak's log shows every load.
  dbgPrintSystem(1, FormatToString(caught != 0 ? u"caught its exception, counted %d" : u"no exception, counted %d",
                                   t_nCounted)
                        .c_str());
  return 1;
}

int32_t ExitDLL() { return DetachShell(u"SoakTls"); }
