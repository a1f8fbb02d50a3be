// A probe module for the tests of module loading. One source, built as
// several modules that differ in their name, their tags, the interface of
// another module they hold while loaded and the module they load
// themselves (KV_TEST_MODULE selects the row of kModules).
//
// InitDLL attaches, takes the loading program's recorder ("TRC"), reports
// "InitDLL", registers its tags with its own handle, takes the interface it
// holds and loads its module. ExitDLL undoes all of it in reverse order,
// reporting "ExitDLL" first, and detaches.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "glue/attach.h"
#include "glue/module_export.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "interfaces/app_application_shell.h"
#include "interfaces/dll_library_manager.h"
#include "interfaces/int_interface_manager.h"
#include "interfaces/kv_types.h"
#include "modules/test/probe_interface.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

struct ModuleRow {
  const char16_t* name;     // passed to AttachShell (cut to 7 there)
  const char16_t* tags[2];  // published, with this module as owner
  const char16_t* holds;    // another module's tag held while loaded
  const char16_t* loads;    // a module loaded by InitDLL, unloaded by ExitDLL
  int32_t contractAhead;    // how much newer a contract than these headers' it needs
  const char16_t* reloads;  // a module its ExitDLL asks to load (itself), reporting the result
};

constexpr ModuleRow kModules[] = {
    {u"Alpha", {u"TSA", nullptr}, nullptr, nullptr, 0, nullptr},
    {u"Beta", {u"TB1", u"TB2"}, u"TSA", nullptr, 0, nullptr},
    {u"Gamma", {u"TSG", nullptr}, u"TB1", u"TstAlpha", 0, nullptr},
    {u"LongModule", {u"TSL", nullptr}, nullptr, nullptr, 0, nullptr},
    // Built as if against the headers of a later contract than the shell's.
    {u"Future", {u"TSF", nullptr}, nullptr, nullptr, 1, nullptr},
    {u"Again", {u"TSR", nullptr}, nullptr, nullptr, 0, u"TstAgain"},
};
static_assert(KV_TEST_MODULE >= 1 && KV_TEST_MODULE <= 6, "unknown test module");
constexpr const ModuleRow& kRow = kModules[KV_TEST_MODULE - 1];

tstIRecorderClass* s_pRecorder = nullptr;
void* s_pHeld = nullptr;
std::atomic<int32_t> s_nPings{0};  // pinged from several threads at once
// Destroyed when the library is freed, after the module has detached: its
// block goes back to the heap that gave it.
std::u16string s_Greeting;

// An exception thrown and caught inside the module: it takes the C++
// run-time's per-thread exception state, which lives in thread-local storage.
int32_t ThrowAndCatch() {
  try {
    throw kRow.name;
  } catch (const char16_t* name) {
    return name[0] != u'\0' ? 1 : 0;
  }
}

void Report(const char16_t* event) {
  if (s_pRecorder != nullptr) s_pRecorder->Record(kRow.name, event);
}

// The tags held through Hold, one slot per tag.
struct HeldSlot {
  char16_t tag[8];
  void* iface;
};
HeldSlot s_Slots[4];

HeldSlot* SlotOf(const char16_t* tag, bool create) {
  for (HeldSlot& slot : s_Slots) {
    if (slot.iface != nullptr && EqualStrings(slot.tag, tag, 1) != 0) return &slot;
  }
  if (!create) return nullptr;
  for (HeldSlot& slot : s_Slots) {
    if (slot.iface == nullptr) return &slot;
  }
  return nullptr;
}

class Probe final : public tstIProbeClass {
 public:
  const char16_t* ModuleName() override { return g_szModuleName; }
  int32_t Ping() override {
    Report(u"Ping");
    return s_nPings.fetch_add(1) + 1;
  }
  const char16_t* NoticeText() override { return GetNoticeText(); }
  const char16_t* BuildDateText() override { return GetBuildDateText(); }
  int32_t Detach(const char16_t* name) override { return DetachShell(name); }
  int32_t ProcessorCount() override { return GetProcessorCount(); }

  uint32_t Churn(int32_t count) override {
    uint32_t sum = 0;
    std::vector<std::string> words;
    for (int32_t i = 0; i < count; ++i) {
      std::string word = "word number " + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x');
      words.push_back(word);
      std::u16string wide(word.begin(), word.end());
      wide += u" and some more text to leave the small-string buffer";
      for (char16_t c : wide) sum = sum * 31 + c;
      if (words.size() > 16) words.erase(words.begin(), words.begin() + 8);
    }
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < count * 8; ++i) numbers.push_back(i);
    for (int32_t n : numbers) sum += static_cast<uint32_t>(n);
    for (const std::string& word : words) sum += static_cast<uint32_t>(word.size());
    return sum;
  }

  void AppendItems(std::vector<std::u16string>* items, int32_t count) override {
    for (int32_t i = 0; i < count; ++i) {
      std::u16string item = u"item";
      for (char c : std::to_string(i)) item += static_cast<char16_t>(c);
      item += u" made inside a module, long enough to need a block";
      items->push_back(item);
    }
  }

  int32_t ConsumeItems(std::vector<std::u16string>* items) override {
    int32_t total = 0;
    for (const std::u16string& item : *items) total += static_cast<int32_t>(item.size());
    std::vector<std::u16string>().swap(*items);
    return total;
  }

  std::u16string* Copy(const char16_t* text) override {
    return new std::u16string(text != nullptr ? text : u"");
  }

  int32_t Hold(const char16_t* tag) override {
    HeldSlot* slot = SlotOf(tag, true);
    if (slot == nullptr || slot->iface != nullptr || g_pInterfaceManager == nullptr) return 0;
    void* iface = nullptr;
    if (g_pInterfaceManager->GetInterface(tag, &iface) == 0) return 0;
    CopyString(slot->tag, tag, 8);
    slot->iface = iface;
    return 1;
  }

  int32_t Drop(const char16_t* tag) override {
    HeldSlot* slot = SlotOf(tag, false);
    if (slot == nullptr || g_pInterfaceManager == nullptr) return 0;
    return g_pInterfaceManager->ReleaseInterface(slot->tag, &slot->iface);
  }

  int32_t Load(const char16_t* fileName) override {
    return g_pLibraryManager != nullptr ? g_pLibraryManager->LoadModule(fileName) : 0;
  }
  int32_t Unload(const char16_t* fileName) override {
    return g_pLibraryManager != nullptr ? g_pLibraryManager->UnloadModule(fileName) : 0;
  }
};

Probe s_Probes[2];

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  if (AttachShellForContract(kRow.name, registry, kvContractNumber + kRow.contractAhead) == 0) return 0;
  // A locked call of "APP" (when the host publishes one) with the library
  // manager's lock held, as a module's start-up may make.
  if (g_pApplicationShell != nullptr) {
    appRectangle window = {};
    g_pApplicationShell->GetWindowRectangle(&window);
  }
  // One file loaded under two names starts twice: the recorder is taken once.
  void* recorder = nullptr;
  if (s_pRecorder == nullptr && registry->GetInterface(u"TRC", &recorder) != 0) {
    s_pRecorder = static_cast<tstIRecorderClass*>(recorder);
  }
  Report(u"InitDLL");
  s_Greeting = u"A text of this module that outlives its attachment to the shell.";
  ThrowAndCatch();
  for (int32_t i = 0; i < 2; ++i) {
    if (kRow.tags[i] != nullptr) registry->RegisterInterface(kRow.tags[i], static_cast<tstIProbeClass*>(&s_Probes[i]), self);
  }
  if (kRow.holds != nullptr) registry->GetInterface(kRow.holds, &s_pHeld);
  if (kRow.loads != nullptr && g_pLibraryManager != nullptr) g_pLibraryManager->LoadModule(kRow.loads);
  return 1;
}

int32_t ExitDLL() {
  Report(u"ExitDLL");
  if (kRow.reloads != nullptr && g_pLibraryManager != nullptr) {
    Report(g_pLibraryManager->LoadModule(kRow.reloads) != 0 ? u"reload 1" : u"reload 0");
  }
  intIInterfaceManagerClass* registry = g_pInterfaceManager;
  if (kRow.loads != nullptr && g_pLibraryManager != nullptr) g_pLibraryManager->UnloadModule(kRow.loads);
  if (kRow.holds != nullptr) registry->ReleaseInterface(kRow.holds, &s_pHeld);
  for (HeldSlot& slot : s_Slots) {
    if (slot.iface != nullptr) registry->ReleaseInterface(slot.tag, &slot.iface);
  }
  for (int32_t i = 1; i >= 0; --i) {
    if (kRow.tags[i] != nullptr) registry->UnregisterInterface(kRow.tags[i]);
  }
  void* recorder = s_pRecorder;
  s_pRecorder = nullptr;
  registry->ReleaseInterface(u"TRC", &recorder);
  DetachShell(g_szModuleName);
  return 1;
}
