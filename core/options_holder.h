#pragma once
// optOptionsClass: the one options holder of the process, published as "OPT".
//
// Owns the options document (an iniFileClass) and lends it out with a count
// of borrowers; see interfaces/opt_options.h for the operations. The static
// object lives for the whole run; RegisterOptions and UnregisterOptions are
// called by the core start-up and shutdown only.
#include <cstdint>

#include "interfaces/opt_options.h"

class optOptionsClass : public optIOptionsClass {
 public:
  optOptionsClass();
  ~optOptionsClass();  // destroys a document still held, without writing it
  optOptionsClass(const optOptionsClass&) = delete;
  optOptionsClass& operator=(const optOptionsClass&) = delete;

  iniFileClass* LoadOptions(const char16_t* path) override;
  void ReloadOptions() override;
  int32_t AcquireOptions(iniFileClass** options) override;
  void ReleaseOptions(iniFileClass** options) override;
  int32_t SaveAndReleaseOptions(iniFileClass** options) override;
  int32_t SuppressDefaultWrites(int32_t flag) override;

  // Back to the start state: no document (a held one is destroyed without
  // being written), no borrowers, default writes not suppressed.
  void Reset();
  // Destroys the document, if any, without writing it.
  void DestroyOptions();

  iniFileClass* m_pOptionsIniFile;  // owned; null when none
  int32_t m_nReferenceCount;        // borrowers
  int32_t m_nSuppressDefaults;      // nonzero: documents are created without write-back
};

// Resets the holder and registers it under "OPT" with no owner module: the
// registry's result (0 without a registry).
int32_t RegisterOptions();
// "Reference count for OptionIniFile is %d!" (dbgPrintWarning) while it is
// still borrowed; destroys the document without writing it; unregisters
// "OPT": the registry's result.
int32_t UnregisterOptions();
