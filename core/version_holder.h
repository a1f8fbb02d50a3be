#pragma once
// verVersionClass: the one build record holder of the process, published as
// "VER". Owns the "BuildVersion.ini" document while anybody borrows it and
// the build-changed flag; see interfaces/ver_version.h for the operations.
// RegisterVersion and UnregisterVersion are called by the core start-up and
// shutdown only.
#include <cstdint>

#include "interfaces/ver_version.h"

class verVersionClass : public verIVersionClass {
 public:
  verVersionClass();
  ~verVersionClass();  // destroys a document still held, without writing it
  verVersionClass(const verVersionClass&) = delete;
  verVersionClass& operator=(const verVersionClass&) = delete;

  iniFileClass* OpenVersionFile(const char16_t* path) override;
  void ReleaseVersionFile() override;
  int32_t SetBuildChanged(int32_t flag) override;
  int32_t IsBuildChanged() override;

  // Back to the start state: no document (a held one is destroyed without
  // being written), no borrowers, build changed.
  void Reset();
  void DestroyVersionFile();

  iniFileClass* m_pVersionIniFile;  // owned; null when none
  int32_t m_nReferenceCount;        // borrowers
  int32_t m_nBuildChanged;          // 1 until set
};

// Resets the holder and registers it under "VER" with no owner module: the
// registry's result (0 without a registry).
int32_t RegisterVersion();
// "Reference count for VersionIniFile is %d!" (dbgPrintWarning) while it is
// still borrowed; destroys the document without writing it; unregisters
// "VER": the registry's result.
int32_t UnregisterVersion();
