#pragma once
// What every demo module does the same way: attaching to the shell and
// publishing its tags from InitDLL, the reverse from ExitDLL, holding other
// modules' tags for a while, reading its settings through the file manager
// and borrowing the options.
//
// A module reports "<Title> loaded" once attached and "<Title> unloaded"
// just before it detaches (info), so that the log shows the modules coming
// and going in order among the shell's own lines.
#include <cstdint>

#include "glue/module_variables.h"
#include "interfaces/int_interface_manager.h"
#include "interfaces/kv_types.h"

class iniFileClass;

// One tag a module publishes and the object behind it.
struct demoPublished {
  const char16_t* tag;
  void* object;
};

// Who a module is: its title ("MenuSystem") and its owner name of at most
// seven characters ("Menu"), which the log shows beside its lines.
struct demoIdentity {
  const char16_t* title;
  const char16_t* shortName;
};

// InitDLL: AttachShell with the short name (0 when the shell refuses it),
// "<Title> loaded", then each tag registered with self as its owner module
// (a tag the registry refuses is reported as an error). 1.
int32_t DemoAttach(const demoIdentity& who, kvModuleHandle self, intIInterfaceManagerClass* registry,
                   const demoPublished* tags, int32_t count);
// ExitDLL: each tag unregistered, "<Title> unloaded", DetachShell. 1.
int32_t DemoDetach(const demoIdentity& who, const demoPublished* tags, int32_t count);

// One use of a registered tag, given back when the holder goes away.
template <class T>
class demoHeld {
 public:
  explicit demoHeld(const char16_t* tag) : m_tag(tag) {
    void* object = nullptr;
    if (g_pInterfaceManager != nullptr && g_pInterfaceManager->GetInterface(tag, &object)) {
      m_object = static_cast<T*>(object);
    }
  }
  ~demoHeld() { Release(); }
  demoHeld(const demoHeld&) = delete;
  demoHeld& operator=(const demoHeld&) = delete;

  void Release() {
    if (m_object == nullptr) return;
    void* object = m_object;
    m_object = nullptr;
    if (g_pInterfaceManager != nullptr) g_pInterfaceManager->ReleaseInterface(m_tag, &object);
  }
  explicit operator bool() const { return m_object != nullptr; }
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }

 private:
  const char16_t* m_tag;
  T* m_object = nullptr;
};

// Makes file the document of the settings file name, read through the file
// manager (disk under the current folder first, then the open catalogs; a
// missing file is reported there, as "File %s not found!"). 1 when read.
int32_t DemoReadSettings(iniFileClass& file, const char16_t* name);

// A borrow of the player's options document from "OPT", for reading. The
// document has write-back on: ask only for keys the options file holds.
class demoOptions {
 public:
  demoOptions();
  ~demoOptions();
  demoOptions(const demoOptions&) = delete;
  demoOptions& operator=(const demoOptions&) = delete;

  // The document, or null when "OPT" or its document is missing.
  iniFileClass* get() const { return m_pOptions; }
  // A text of the options, def when there is no document.
  void GetString(const char16_t* section, const char16_t* key, const char16_t* def, char16_t* out,
                 int32_t capacity) const;
  int32_t GetInt(const char16_t* section, const char16_t* key, int32_t def) const;

 private:
  void* m_pHolder = nullptr;
  iniFileClass* m_pOptions = nullptr;
};

// The [Demo] Rounds key of the shell settings file (the program's name
// with the extension "INI" in its start directory), read once per module
// load: the flights to play before the menu ends the game, unattended and
// without waiting for the clock between frames. 0 (the default, also for a
// missing, negative or unreadable value) plays the game as its data says.
int32_t DemoSoakRounds();

// Whether the shown-frame count `shown` (1 for the first frame of a screen
// or flight) is to be painted: every frame of a game played as its data
// says; during unattended rounds only the first frame and one in 32 after
// it, since painting a whole window every frame is what would set the pace
// there (about 6 ms a frame under Wine's GDI).
int32_t DemoPaintsFrame(int32_t shown);

// Reports which catalogs are loaded, in load order, as
// "<when>: catalogs open: MenuData MenuText ..." (info). Every catalog the
// demo's build makes holds a member "Catalogs\<its name>.id"; the list is
// the file manager's enumeration of those members.
void DemoReportCatalogs(const char16_t* when);

// The number of the present catalog markers and their names (blank
// separated, in load order) into out: the data behind DemoReportCatalogs.
int32_t DemoListCatalogs(char16_t* out, int32_t capacity);
