#pragma once
// One use of a registered interface, fetched from the registry
// (g_pInterfaceManager) and given back exactly once: by Release, or when the
// holder goes out of scope. Keeps every GetInterface paired with its
// ReleaseInterface on every path out of a function.
#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"

template <class T>
class HeldInterface {
 public:
  explicit HeldInterface(const char16_t* tag) : m_tag(tag) {}
  ~HeldInterface() { Release(); }
  HeldInterface(const HeldInterface&) = delete;
  HeldInterface& operator=(const HeldInterface&) = delete;

  // Fetches the tag (once; a second call keeps the first use): true when it
  // is registered. Without a registry, false.
  bool Fetch() {
    if (m_iface) return true;
    if (!g_pInterfaceManager) return false;
    void* iface = nullptr;
    if (!g_pInterfaceManager->GetInterface(m_tag, &iface)) return false;
    // A tag published with a null object gives nothing to call. (Its use
    // cannot be given back: the registry ignores the release of null.)
    if (!iface) return false;
    m_iface = static_cast<T*>(iface);
    return true;
  }

  // Gives the use back; nothing when none is held.
  void Release() {
    if (!m_iface) return;
    void* iface = m_iface;
    m_iface = nullptr;
    if (g_pInterfaceManager) g_pInterfaceManager->ReleaseInterface(m_tag, &iface);
  }

  T* get() const { return m_iface; }
  T* operator->() const { return m_iface; }
  explicit operator bool() const { return m_iface != nullptr; }

 private:
  const char16_t* m_tag;
  T* m_iface = nullptr;
};
