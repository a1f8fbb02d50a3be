/*
 * Keeps one options document in memory and lends the same pointer to its borrowers, counting the
 * loans. Borrowers hand it back plainly or with a save, and when the save of the last one succeeds
 * the document is rebuilt from the file. The count does not keep the document alive: loading,
 * resetting and unregistering destroy it whatever the count says.
 */
#include "core/options_holder.h"

#include <new>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "interfaces/int_interface_manager.h"
#include "util/wide_string.h"

namespace {

optOptionsClass s_Options;

}  // namespace

optOptionsClass::optOptionsClass()
    : m_pOptionsIniFile(nullptr), m_nReferenceCount(0), m_nSuppressDefaults(0) {}

optOptionsClass::~optOptionsClass() { DestroyOptions(); }

void optOptionsClass::DestroyOptions() {
  delete m_pOptionsIniFile;
  m_pOptionsIniFile = nullptr;
}

void optOptionsClass::Reset() {
  DestroyOptions();
  m_nReferenceCount = 0;
  m_nSuppressDefaults = 0;
}

iniFileClass* optOptionsClass::LoadOptions(const char16_t* path) {
  // The old document goes first, so path must not point into it, and pointers lent from it are
  // dead afterwards. The count stays as it was. If the allocation fails, no document is held.
  DestroyOptions();
  m_pOptionsIniFile = new (std::nothrow)
      iniFileClass(path, m_nSuppressDefaults == 0 ? 1 : 0, 0, iniDefaultExtraRoom);
  return m_pOptionsIniFile;
}

void optOptionsClass::ReloadOptions() {
  if (m_pOptionsIniFile != nullptr) m_pOptionsIniFile->Reload();
}

int32_t optOptionsClass::AcquireOptions(iniFileClass** options) {
  if (m_pOptionsIniFile == nullptr || options == nullptr) return 0;
  *options = m_pOptionsIniFile;
  ++m_nReferenceCount;
  return 1;
}

void optOptionsClass::ReleaseOptions(iniFileClass** options) {
  if (options == nullptr || *options != m_pOptionsIniFile)
    dbgPrintError(u"Invalid pOptionsIniFile!!");
  // A wrong pointer is reported above but still gives up one loan.
  if (m_nReferenceCount >= 1)
    --m_nReferenceCount;
  else
    dbgPrintNote(u"Unable to release OptionIniFile, reference count already at 0!");
  if (options != nullptr) *options = nullptr;
}

int32_t optOptionsClass::SaveAndReleaseOptions(iniFileClass** options) {
  if (options == nullptr || *options != m_pOptionsIniFile)
    dbgPrintError(u"Invalid pOptionsIniFile!!");
  int32_t written = 0;
  if (m_nReferenceCount < 1) {
    dbgPrintNote(u"Unable to release OptionIniFile, reference count already at 0!");
  } else {
    --m_nReferenceCount;
    if (m_pOptionsIniFile != nullptr) {
      written = m_pOptionsIniFile->Save(nullptr);
      if (written == 0 && m_pOptionsIniFile->m_nNotRead == iniNotReadUnreadable)
        dbgPrintWarning(iniKeptUnreadableText, m_pOptionsIniFile->m_szFileName);
      // With two borrowers, the first save takes the count from 2 to 1 and keeps the document; the
      // second takes it to 0 and reloads. A failed save leaves the document in place.
      if (written != 0 && m_nReferenceCount <= 0) {
        // A fresh document from the file just written.
        char16_t path[iniPathSize];
        // The name belongs to the document that LoadOptions deletes, so it is copied out first.
        CopyString(path, m_pOptionsIniFile->m_szFileName, iniPathSize);
        LoadOptions(path);
        m_nReferenceCount = 0;
      }
    }
  }
  if (options != nullptr) *options = nullptr;
  return written;
}

int32_t optOptionsClass::SuppressDefaultWrites(int32_t flag) {
  const int32_t previous = m_nSuppressDefaults;
  if (flag != m_nSuppressDefaults) {
    m_nSuppressDefaults = flag;
    // Write-back is the inverse of the flag. Without a document the stored flag takes effect at
    // the next LoadOptions.
    if (m_pOptionsIniFile != nullptr) m_pOptionsIniFile->SetWriteBack(flag == 0 ? 1 : 0);
  }
  return previous;
}

int32_t RegisterOptions() {
  s_Options.Reset();
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->RegisterInterface(u"OPT", static_cast<optIOptionsClass*>(&s_Options),
                                                nullptr);
}

int32_t UnregisterOptions() {
  if (s_Options.m_nReferenceCount > 0)
    dbgPrintWarning(u"Reference count for OptionIniFile is %d!", s_Options.m_nReferenceCount);
  s_Options.DestroyOptions();
  if (g_pInterfaceManager == nullptr) return 0;
  return g_pInterfaceManager->UnregisterInterface(u"OPT");
}
