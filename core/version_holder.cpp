/*
 * Shares one version document among its borrowers: the first open creates it, each counted release
 * saves it, and the last release destroys it. A separate build-changed flag is kept beside it and
 * does not depend on the document.
 */
#include "core/version_holder.h"

#include <new>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "interfaces/int_interface_manager.h"

namespace {

verVersionClass s_Version;

}  // namespace

verVersionClass::verVersionClass()
    : m_pVersionIniFile(nullptr), m_nReferenceCount(0), m_nBuildChanged(1) {}

verVersionClass::~verVersionClass() { DestroyVersionFile(); }

void verVersionClass::DestroyVersionFile() {
  delete m_pVersionIniFile;
  m_pVersionIniFile = nullptr;
}

void verVersionClass::Reset() {
  DestroyVersionFile();
  m_nReferenceCount = 0;
  m_nBuildChanged = 1;
}

iniFileClass* verVersionClass::OpenVersionFile(const char16_t* path) {
  // path matters only when no document is held. A second opener gets the existing document,
  // whatever its path, and takes the count from 1 to 2. A failed allocation leaves the count
  // unchanged.
  if (m_pVersionIniFile == nullptr)
    m_pVersionIniFile = new (std::nothrow) iniFileClass(path, 1, 0, iniDefaultExtraRoom);
  if (m_pVersionIniFile == nullptr) return nullptr;
  ++m_nReferenceCount;
  return m_pVersionIniFile;
}

void verVersionClass::ReleaseVersionFile() {
  if (m_nReferenceCount < 1) {
    dbgPrintNote(u"Unable to release VersionIniFile, reference count already at 0!");
    return;
  }
  --m_nReferenceCount;
  // A record that cannot be written, or that could not be read, is kept as
  // it was; say so, as nobody examines the result.
  if (m_pVersionIniFile != nullptr && m_pVersionIniFile->Save(nullptr) == 0) {
    const bool unread = m_pVersionIniFile->m_nNotRead == iniNotReadUnreadable;
    dbgPrintWarning(unread ? iniKeptUnreadableText : u"Unable to save %s!", m_pVersionIniFile->m_szFileName);
  }
  // This happens after a failed save too, so unwritten changes are dropped and the next open
  // starts from a new document.
  if (m_nReferenceCount <= 0) DestroyVersionFile();
}

int32_t verVersionClass::SetBuildChanged(int32_t flag) {
  m_nBuildChanged = flag;
  return flag;
}

int32_t verVersionClass::IsBuildChanged() { return m_nBuildChanged; }

int32_t RegisterVersion() {
  s_Version.Reset();
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->RegisterInterface(u"VER", static_cast<verIVersionClass*>(&s_Version),
                                                nullptr);
}

int32_t UnregisterVersion() {
  if (s_Version.m_nReferenceCount > 0)
    dbgPrintWarning(u"Reference count for VersionIniFile is %d!", s_Version.m_nReferenceCount);
  // The count is left as it is, so a release that comes later finds no document to save and just
  // lowers the count.
  s_Version.DestroyVersionFile();
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->UnregisterInterface(u"VER");
}
