/*
 * Puts one static object into the interface registry under the tag "ABI", converted to its
 * interface type first, and takes it out by that tag.
 */
#include "core/contract.h"

#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"

namespace {

abiContractClass s_Contract;

}  // namespace

int32_t RegisterContract() {
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->RegisterInterface(u"ABI", static_cast<abiIContractClass*>(&s_Contract), nullptr);
}

int32_t UnregisterContract() {
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->UnregisterInterface(u"ABI");
}
