// A module that checks, while the game runs it, where its memory comes from
// and where it goes. The game loads it as the motion exporter
// ([MotionExporter] ExporterDLL=Probe in Options.ini): from InitDLL while the
// start-up holds the options document, which the start-up then saves and
// reads again, and from ExitDLL at the end of the run.
//
// Every finding is one line in the shell's log under the owner "Probe":
// "check passed: ..." or "check FAILED: ...". Checks:
//   - new and delete, and std::u16string's own growth, go to the shell's
//     memory manager ("MEM") with the module's name as owner;
//   - the records the module adds to the shell's options document are
//     blocks of "MEM" (the shell frees them when it replaces the document);
//   - the records the shell read into the document, which the module
//     removes, go back to "MEM" through the module's release.
//
// While a check runs, the module's allocation functions reach "MEM" through
// a watcher that counts what passes (g_pMemoryManager, the module's own
// variable, points at it for that time).
#include <cstdint>
#include <string>

#include <kestrova/glue/attach.h>
#include <kestrova/glue/messages.h>
#include <kestrova/glue/module_export.h>
#include <kestrova/glue/module_variables.h>
#include <kestrova/ini/ini_file.h>
#include <kestrova/interfaces/int_interface_manager.h>
#include <kestrova/interfaces/mem_memory_manager.h>
#include <kestrova/interfaces/opt_options.h>

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr char16_t kName[] = u"Probe";
constexpr char16_t kSection[] = u"Probe";
constexpr char16_t kKey[] = u"Loaded";

bool SameText(const char16_t* a, const char16_t* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Forwards everything to the shell's memory manager and counts what passes.
// It allocates nothing itself.
class Watcher final : public memIMemoryManagerClass {
 public:
  static constexpr int kKept = 64;

  void Start(memIMemoryManagerClass* shell) {
    m_pShell = shell;
    allocations = foreignOwners = foreignBlocks = frees = 0;
  }
  void* Allocate(uint32_t size, int32_t a, int32_t b, const char16_t* owner) override {
    void* block = m_pShell->Allocate(size, a, b, owner);
    if (allocations < kKept) allocated[allocations] = block;
    ++allocations;
    if (!SameText(owner, g_szModuleName)) ++foreignOwners;
    if (block == nullptr || !m_pShell->OwnsBlock(block)) ++foreignBlocks;
    return block;
  }
  void Free(void* block) override {
    Freed(block);
    m_pShell->Free(block);
  }
  void ReservedA(intptr_t value) override { m_pShell->ReservedA(value); }
  void CompactMemory() override { m_pShell->CompactMemory(); }
  void ReservedB(int32_t value) override { m_pShell->ReservedB(value); }
  int32_t OwnsBlock(const void* block) override { return m_pShell->OwnsBlock(block); }
  int32_t FreeIfOwned(void* block) override {
    const int32_t done = m_pShell->FreeIfOwned(block);
    if (done) Freed(block);
    return done;
  }
  bool WasFreed(const void* block) const {
    for (int i = 0; i < frees && i < kKept; ++i) {
      if (freed[i] == block) return true;
    }
    return false;
  }

  int allocations = 0;    // blocks asked for
  int foreignOwners = 0;  // of them, asked for under another owner name
  int foreignBlocks = 0;  // of them, not blocks of the shell's manager
  int frees = 0;          // blocks given back to the shell's manager
  void* allocated[kKept] = {};
  const void* freed[kKept] = {};

 private:
  void Freed(const void* block) {
    if (frees < kKept) freed[frees] = block;
    ++frees;
  }
  memIMemoryManagerClass* m_pShell = nullptr;
};

// The module's glue lives as long as the module: the glue remembers every
// manager it has used.
Watcher s_Watcher;

// Puts the watcher between the module and "MEM" for its lifetime.
class Watch {
 public:
  Watch() : m_pSaved(g_pMemoryManager) {
    s_Watcher.Start(m_pSaved);
    g_pMemoryManager = &s_Watcher;
  }
  ~Watch() { g_pMemoryManager = m_pSaved; }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  memIMemoryManagerClass* m_pSaved;
};

int s_failures = 0;

void Check(bool passed, const char16_t* what) {
  if (passed) {
    dbgPrintInfo(u"check passed: %s", what);
  } else {
    ++s_failures;
    dbgPrintError(u"check FAILED: %s", what);
  }
}

void CheckOwnAllocations() {
  if (g_pMemoryManager == nullptr) {
    Check(false, u"the module is attached to the shell's memory manager");
    return;
  }
  {
    Watch watch;
    int32_t* block = new int32_t[4];
    const bool allocated = s_Watcher.allocations == 1 && s_Watcher.allocated[0] == block &&
                           s_Watcher.foreignOwners == 0 && s_Watcher.foreignBlocks == 0;
    delete[] block;
    Check(allocated, u"new takes a block of the shell's memory manager under the module's name");
    Check(s_Watcher.frees == 1 && s_Watcher.WasFreed(block), u"delete gives the block back to the shell's memory manager");
  }
  {
    Watch watch;
    std::u16string text(200, u'k');
    text.append(300, u'v');
    const bool grown = s_Watcher.allocations >= 2 && s_Watcher.foreignOwners == 0 && s_Watcher.foreignBlocks == 0 &&
                       g_pMemoryManager->OwnsBlock(text.data());
    Check(grown, u"std::u16string grows in blocks of the shell's memory manager under the module's name");
  }
}

// The options document the start-up holds, borrowed for one scope through
// "OPT": document() is null (and failure checked under `what`) when it
// cannot be borrowed; the destructor gives it and the interface back.
class BorrowedOptions {
 public:
  explicit BorrowedOptions(const char16_t* what) {
    g_pInterfaceManager->GetInterface(u"OPT", &m_found);
    m_holder = static_cast<optIOptionsClass*>(m_found);
    if (m_holder != nullptr && !m_holder->AcquireOptions(&m_options)) m_options = nullptr;
    Check(m_options != nullptr, what);
  }
  ~BorrowedOptions() {
    if (m_options != nullptr) m_holder->ReleaseOptions(&m_options);
    if (m_holder != nullptr) g_pInterfaceManager->ReleaseInterface(u"OPT", &m_found);
  }
  BorrowedOptions(const BorrowedOptions&) = delete;
  BorrowedOptions& operator=(const BorrowedOptions&) = delete;
  iniFileClass* document() const { return m_options; }

 private:
  void* m_found = nullptr;
  optIOptionsClass* m_holder = nullptr;
  iniFileClass* m_options = nullptr;
};

// From InitDLL: the module adds [Probe] Loaded=1 to the options document
// the start-up holds; the start-up saves it and replaces the document, its
// own code freeing the module's records.
void AddToOptions() {
  BorrowedOptions borrowed(u"the options document can be borrowed");
  iniFileClass* options = borrowed.document();
  if (options == nullptr) return;
  options->RemoveSection(kSection);  // from an earlier run: start afresh
  {
    Watch watch;
    const int32_t set = options->SetInt(kSection, kKey, 1);
    Check(set == 1 && s_Watcher.allocations >= 2 && s_Watcher.foreignOwners == 0 && s_Watcher.foreignBlocks == 0,
          u"the records the module adds to the shell's options are blocks of the shell's memory manager");
  }
}

// From ExitDLL: the document is the one the start-up read again, so the
// records of [Probe] come from the shell's code; the module removes them.
void RemoveFromOptions() {
  BorrowedOptions borrowed(u"the options document can be borrowed at the end");
  iniFileClass* options = borrowed.document();
  if (options == nullptr) return;
  iniSectionClass* section = options->FindSection(kSection);
  iniKeyClass* key = options->FindKey(kSection, kKey);
  // A key the module made with SetInt holds its number and no text; one read
  // from the file holds its text.
  const bool readByShell = section != nullptr && key != nullptr && key->m_nKind == iniKindText &&
                           key->m_pszText != nullptr && g_pMemoryManager->OwnsBlock(key) &&
                           g_pMemoryManager->OwnsBlock(section);
  Check(readByShell, u"the shell read the module's key back into blocks of its memory manager");
  if (readByShell) {
    Watch watch;
    options->RemoveSection(kSection);
    Check(s_Watcher.WasFreed(key) && s_Watcher.WasFreed(section),
          u"the records the shell allocated go back to the shell's memory manager from the module");
  }
}

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  (void)self;
  if (AttachShell(kName, registry) == 0) return 0;
  dbgPrintInfo(u"Probe module loaded...");
  CheckOwnAllocations();
  AddToOptions();
  return 1;
}

int32_t ExitDLL() {
  RemoveFromOptions();
  dbgPrintInfo(u"Probe module unloaded, %d failed checks...", s_failures);
  return DetachShell(kName);
}
