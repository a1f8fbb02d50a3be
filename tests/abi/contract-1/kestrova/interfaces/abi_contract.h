#pragma once
// abiIContractClass ("ABI"): which module contract the shell keeps.
//
// The contract is everything a module and the shell must agree on across
// builds: the slot order of every interface's operations, the layout of
// every record and class modules see (INI documents, string buffers, cursor
// lists, the holders' records), the exports and the meaning of each result.
// Its number grows by one with every change of what modules see: an
// operation appended to an interface, a tag, a record or class changed. A
// shell runs every module built for its own contract or an earlier one
// (operations are only ever appended, so older modules find theirs where
// they were); a module built for a later contract could call what the
// shell does not have, so it is refused.
//
// A module's glue reads the shell's number in AttachShell (glue/attach.h)
// and refuses to run on a shell that keeps an older contract than the one
// the module was built against. A shell that publishes no "ABI" is older
// than the numbered contracts (kvUnnumberedContract): no module of these
// headers runs on it. The order of the operations is part of the contract.
#include <cstdint>

// The contract these headers describe.
inline constexpr int32_t kvContractNumber = 1;
// The contract of a shell that publishes no "ABI".
inline constexpr int32_t kvUnnumberedContract = 0;

class abiIContractClass {
 public:
  // The number of the contract the shell keeps (kvContractNumber of its
  // build).
  virtual int32_t GetContractNumber() = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(abiIContractClass) == sizeof(void*));
