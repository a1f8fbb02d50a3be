#pragma once
// What the contract-1 module (TstContract1) publishes under "TC1", and what
// the program that loads it hands it to hear the results. Both follow the
// module contract: abstract classes, no data, no virtual destructor, plain
// types only. This header includes nothing of Kestrova, so the module sees
// only the frozen contract headers.
#include <cstdint>

inline constexpr char16_t kContractChecksTag[] = u"TC1";

class tstIContractReportClass {
 public:
  // One check: what was checked and whether it held.
  virtual void Check(const char16_t* what, int32_t passed) = 0;
  // A value the module saw that the program checks itself (a name, a
  // folder, a number as text).
  virtual void Value(const char16_t* what, const char16_t* text) = 0;
};

class tstIContractChecksClass {
 public:
  // Calls every operation of the shell's services and reads the records
  // they hand out, reporting each check to report. folder is the test's
  // folder (no trailing separator) holding the files the checks read:
  // options.ini, BuildVersion.ini, data.bin and pack.cat (see test_abi).
  // The number of failed checks.
  virtual int32_t RunChecks(tstIContractReportClass* report, const char16_t* folder) = 0;
  // From now on every call of the game's interfaces the module publishes
  // (under their own tags: "SND", "OBJ", ... "NET") is reported to report
  // as the value "call": the tag, the operation's name and its arguments,
  // "SND SetSoundVolume 7". Null stops the reports.
  virtual void ListenForCalls(tstIContractReportClass* report) = 0;
};
