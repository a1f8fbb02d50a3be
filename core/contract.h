#pragma once
// The shell's answer to "ABI": the module contract it keeps.
#include <cstdint>

#include "interfaces/abi_contract.h"

class abiContractClass : public abiIContractClass {
 public:
  int32_t GetContractNumber() override { return kvContractNumber; }
};

// Registers the process's contract object as "ABI" (null owner): the
// registry's result, 0 when there is no registry.
int32_t RegisterContract();
// Unregisters "ABI": the registry's result, 0 when there is no registry.
int32_t UnregisterContract();
