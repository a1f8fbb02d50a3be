#pragma once
// The loading side of the module tests: a small world of core services in
// which the test modules (modules/test/) are loaded for real.
//
//   "DBG"  a debug object that records every line with its owner name
//   "MEM"  the real memory manager seen through a wrapper that counts the
//          allocations of each owner name (the test program itself is
//          attached to the real memory manager, as the shell is)
//   "DLL"  the real library manager, its directory the test modules' folder
//   "TRC"  a recorder of the events the modules report
//
// The world is made once per process (ModuleWorld::Get); ModuleTest resets
// the records around every test and leaves no module loaded behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/contract.h"
#include "core/interface_manager.h"
#include "core/library_manager.h"
#include "core/memory_manager.h"
#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "interfaces/mem_memory_manager.h"
#include "modules/test/probe_interface.h"
#include "platform/library.h"

#ifndef KESTROVA_TEST_MODULES_DIR
#error "KESTROVA_TEST_MODULES_DIR must name the folder of the test modules"
#endif

// The test modules' folder in the system's form of paths (backslashes).
inline std::u16string TestModulesDir() {
  std::u16string dir;
  for (const char* p = KESTROVA_TEST_MODULES_DIR; *p != 0; ++p) dir += static_cast<char16_t>(*p == '/' ? '\\' : *p);
  return dir;
}

// A file name with the platform's module extension: "TstAlpha" gives
// "TstAlpha.so" or "TstAlpha.DLL".
inline std::u16string WithExtension(const std::u16string& name) {
  return name + u"." + LibraryDefaultExtension();
}

struct HostLine {
  int32_t kind;
  std::u16string owner;  // "" for the test program itself
  std::u16string text;
};

class HostDebug final : public dbgIDebugClass {
 public:
  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t a) override {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_ReservedD.push_back(a);
  }
  void WriteMessage(int32_t kind, const char16_t* owner, const char16_t* text) override {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_Lines.push_back({kind, owner != nullptr ? owner : u"", text != nullptr ? text : u""});
  }

  std::vector<HostLine> Lines() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return m_Lines;
  }
  std::vector<int32_t> ReservedDCalls() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return m_ReservedD;
  }
  // How often the text was reported with this kind.
  int32_t Count(int32_t kind, const std::u16string& text) {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return static_cast<int32_t>(std::count_if(m_Lines.begin(), m_Lines.end(), [&](const HostLine& line) {
      return line.kind == kind && line.text == text;
    }));
  }
  // The texts of one kind, in order.
  std::vector<std::u16string> Texts(int32_t kind) {
    std::lock_guard<std::mutex> hold(m_Mutex);
    std::vector<std::u16string> texts;
    for (const HostLine& line : m_Lines) {
      if (line.kind == kind) texts.push_back(line.text);
    }
    return texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_Lines.clear();
    m_ReservedD.clear();
  }

 private:
  std::mutex m_Mutex;
  std::vector<HostLine> m_Lines;
  std::vector<int32_t> m_ReservedD;
};

// The real memory manager, counting allocations by owner name. Its
// bookkeeping is a fixed table: it allocates nothing itself.
class OwnerCountingMemory final : public memIMemoryManagerClass {
 public:
  static constexpr int32_t kOwners = 16;

  void* Allocate(uint32_t size, int32_t a, int32_t b, const char16_t* owner) override {
    Count(owner);
    return GetMemoryManager().Allocate(size, a, b, owner);
  }
  void Free(void* block) override { GetMemoryManager().Free(block); }
  void ReservedA(intptr_t value) override {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_nReservedA++;
    m_LastReservedA = value;
  }
  void CompactMemory() override {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_nCompactions++;
  }
  void ReservedB(int32_t value) override {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_LastReservedB = value;
  }
  int32_t OwnsBlock(const void* block) override { return GetMemoryManager().OwnsBlock(block); }

  // Allocations made so far with this owner name ("" for none).
  int64_t AllocationsOf(const std::u16string& owner) {
    std::lock_guard<std::mutex> hold(m_Mutex);
    for (const Owner& each : m_Owners) {
      if (each.used && owner == each.name) return each.count;
    }
    return 0;
  }
  // Every owner name seen so far.
  std::vector<std::u16string> Owners() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    std::vector<std::u16string> names;
    for (const Owner& each : m_Owners) {
      if (each.used) names.push_back(each.name);
    }
    return names;
  }
  int32_t ReservedACalls() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return m_nReservedA;
  }
  intptr_t LastReservedA() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return m_LastReservedA;
  }
  int32_t Compactions() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return m_nCompactions;
  }
  int32_t LastReservedB() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return m_LastReservedB;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    for (Owner& each : m_Owners) each = Owner{};
    m_nReservedA = 0;
    m_LastReservedA = 0;
    m_nCompactions = 0;
    m_LastReservedB = 0;
  }

 private:
  struct Owner {
    bool used;
    char16_t name[8];
    int64_t count;
  };

  void Count(const char16_t* owner) {
    char16_t name[8] = {};
    for (int32_t i = 0; owner != nullptr && i < 7 && owner[i] != 0; ++i) name[i] = owner[i];
    std::lock_guard<std::mutex> hold(m_Mutex);
    for (Owner& each : m_Owners) {
      if (each.used && std::memcmp(each.name, name, sizeof(name)) == 0) {
        each.count++;
        return;
      }
    }
    for (Owner& each : m_Owners) {
      if (!each.used) {
        each.used = true;
        std::memcpy(each.name, name, sizeof(name));
        each.count = 1;
        return;
      }
    }
  }

  std::mutex m_Mutex;
  Owner m_Owners[kOwners] = {};
  int32_t m_nReservedA = 0;
  intptr_t m_LastReservedA = 0;
  int32_t m_nCompactions = 0;
  int32_t m_LastReservedB = 0;
};

class HostRecorder final : public tstIRecorderClass {
 public:
  void Record(const char16_t* module, const char16_t* event) override {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_Events.push_back(std::u16string(module) + u" " + event);
  }
  std::vector<std::u16string> Events() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return m_Events;
  }
  // The events other than "Ping", in order.
  std::vector<std::u16string> Lifecycle() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    std::vector<std::u16string> events;
    for (const std::u16string& event : m_Events) {
      if (event.size() < 5 || event.compare(event.size() - 5, 5, u" Ping") != 0) events.push_back(event);
    }
    return events;
  }
  int32_t Count(const std::u16string& event) {
    std::lock_guard<std::mutex> hold(m_Mutex);
    return static_cast<int32_t>(std::count(m_Events.begin(), m_Events.end(), event));
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_Events.clear();
  }

 private:
  std::mutex m_Mutex;
  std::vector<std::u16string> m_Events;
};

class ModuleWorld {
 public:
  // The world of this process, made on first use; never destroyed (the
  // modules' glue may ask its memory manager about blocks until the end).
  static ModuleWorld& Get() {
    static ModuleWorld* world = new ModuleWorld();
    return *world;
  }

  HostDebug& Debug() { return m_Debug; }
  OwnerCountingMemory& Memory() { return m_Memory; }
  HostRecorder& Recorder() { return m_Recorder; }
  intInterfaceManagerClass& Registry() { return *m_pRegistry; }
  dllLibraryManagerClass& Libraries() { return GetLibraryManager(); }

  // The entry of tag, or null.
  const intInterfaceEntry* Entry(const std::u16string& tag) {
    for (const CursorListNode* node = m_pRegistry->Entries().m_pHead; node != nullptr; node = node->pNext) {
      const auto* entry = static_cast<const intInterfaceEntry*>(node->pItem);
      if (entry != nullptr && entry->pszTag != nullptr && tag == entry->pszTag) return entry;
    }
    return nullptr;
  }
  // The use count of tag; -1000 when it is not registered.
  int32_t UseCount(const std::u16string& tag) {
    const intInterfaceEntry* entry = Entry(tag);
    return entry != nullptr ? entry->nUseCount : -1000;
  }
  // The file names of the loaded records, in load order.
  std::vector<std::u16string> Loaded() {
    std::vector<std::u16string> names;
    for (const CursorListNode* node = Libraries().Records().m_pHead; node != nullptr; node = node->pNext) {
      const auto* record = static_cast<const dllLibraryRecord*>(node->pItem);
      names.push_back(record != nullptr && record->pszFileName != nullptr ? record->pszFileName : u"?");
    }
    return names;
  }
  // The record of fileName, or null.
  const dllLibraryRecord* Record(const std::u16string& fileName) {
    for (const CursorListNode* node = Libraries().Records().m_pHead; node != nullptr; node = node->pNext) {
      const auto* record = static_cast<const dllLibraryRecord*>(node->pItem);
      if (record != nullptr && record->pszFileName != nullptr && fileName == record->pszFileName) return record;
    }
    return nullptr;
  }

  // GetInterface of tag as a probe (null when refused).
  tstIProbeClass* Probe(const char16_t* tag) {
    void* iface = nullptr;
    if (m_pRegistry->GetInterface(tag, &iface) == 0) return nullptr;
    return static_cast<tstIProbeClass*>(iface);
  }
  int32_t Release(const char16_t* tag, tstIProbeClass** probe) {
    void* iface = *probe;
    const int32_t result = m_pRegistry->ReleaseInterface(tag, &iface);
    *probe = static_cast<tstIProbeClass*>(iface);
    return result;
  }

  void ClearRecords() {
    m_Debug.Clear();
    m_Memory.Clear();
    m_Recorder.Clear();
  }

 private:
  ModuleWorld() {
    g_pDebug = &m_Debug;
    InitMemoryManager();
    g_pInterfaceManager = InitInterfaceManager();
    m_pRegistry = static_cast<intInterfaceManagerClass*>(g_pInterfaceManager);
    m_pRegistry->RegisterInterface(u"DBG", static_cast<dbgIDebugClass*>(&m_Debug), nullptr);
    m_pRegistry->RegisterInterface(u"MEM", static_cast<memIMemoryManagerClass*>(&m_Memory), nullptr);
    RegisterLibraryManager();
    RegisterContract();
    m_pRegistry->RegisterInterface(u"TRC", static_cast<tstIRecorderClass*>(&m_Recorder), nullptr);
    void* libraries = nullptr;
    m_pRegistry->GetInterface(u"DLL", &libraries);
    g_pLibraryManager = static_cast<dllILibraryManagerClass*>(libraries);
  }

  HostDebug m_Debug;
  OwnerCountingMemory m_Memory;
  HostRecorder m_Recorder;
  intInterfaceManagerClass* m_pRegistry = nullptr;
};

// A test with the world ready, the library directory at the test modules,
// and nothing recorded yet. At the end every module must be gone.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleWorld& world = ModuleWorld::Get();
    world.Libraries().SetLibraryDirectory(TestModulesDir().c_str());
    ASSERT_TRUE(world.Loaded().empty()) << "a module was left loaded by an earlier test";
    world.ClearRecords();
  }
  void TearDown() override {
    ModuleWorld& world = ModuleWorld::Get();
    // Whatever a failed test left behind, so the next one starts clean.
    for (int32_t round = 0; round < 4 && !world.Loaded().empty(); ++round) world.Libraries().UnloadAllModules();
    EXPECT_TRUE(world.Loaded().empty());
  }

  ModuleWorld& World() { return ModuleWorld::Get(); }
  HostDebug& Debug() { return ModuleWorld::Get().Debug(); }
  HostRecorder& Recorder() { return ModuleWorld::Get().Recorder(); }
  dllLibraryManagerClass& Libraries() { return ModuleWorld::Get().Libraries(); }
};
