#pragma once
// The interfaces shared by the test modules and the programs that load them.
//
// tstIProbeClass is what a probe module publishes under each of its tags;
// tstIRecorderClass is what the loading program publishes under "TRC" so
// that the modules can report what happens to them (their calls outlive
// the modules themselves). Both follow the module contract: abstract
// classes, no data, no virtual destructor.
//
// The std:: parameters below cross the module boundary on purpose: both
// sides are built by the same compiler and allocate from the same memory
// manager ("MEM"), so a block allocated on one side may be freed on the
// other.
#include <cstdint>
#include <string>
#include <vector>

class tstIRecorderClass {
 public:
  // One event ("InitDLL", "ExitDLL", "Ping", ...) of the module named.
  virtual void Record(const char16_t* module, const char16_t* event) = 0;
};

class tstIProbeClass {
 public:
  // The module's short name as attached (g_szModuleName).
  virtual const char16_t* ModuleName() = 0;
  // Calls of Ping on this module so far, this one included.
  virtual int32_t Ping() = 0;
  // The glue's copies of the two texts (GetNoticeText, GetBuildDateText).
  virtual const char16_t* NoticeText() = 0;
  virtual const char16_t* BuildDateText() = 0;
  // DetachShell(name): its result.
  virtual int32_t Detach(const char16_t* name) = 0;
  // The glue's GetProcessorCount forwarder.
  virtual int32_t ProcessorCount() = 0;
  // Works with std::string, std::u16string and std::vector inside the
  // module (count rounds of growth and release): a checksum of what it
  // built, the same for the same count.
  virtual uint32_t Churn(int32_t count) = 0;
  // Appends count texts "item0", "item1", ... to the caller's vector: the
  // module's code grows the caller's containers.
  virtual void AppendItems(std::vector<std::u16string>* items, int32_t count) = 0;
  // Takes the caller's texts: their total length; the vector is left empty
  // (the module's code frees the caller's blocks).
  virtual int32_t ConsumeItems(std::vector<std::u16string>* items) = 0;
  // A new copy of text made by the module, as a std::u16string the caller
  // keeps and destroys.
  virtual std::u16string* Copy(const char16_t* text) = 0;
  // GetInterface / ReleaseInterface of tag through the module's registry
  // (at most one held per tag): the registry's result.
  virtual int32_t Hold(const char16_t* tag) = 0;
  virtual int32_t Drop(const char16_t* tag) = 0;
  // LoadModule / UnloadModule through the module's library manager.
  virtual int32_t Load(const char16_t* fileName) = 0;
  virtual int32_t Unload(const char16_t* fileName) = 0;
};
