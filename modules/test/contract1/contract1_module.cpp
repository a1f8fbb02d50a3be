// TstContract1: a module of the first released contract, compiled against
// the frozen headers of tests/abi/contract-1 alone (see CMakeLists.txt) and
// loaded into today's shell by test_abi.
//
// RunChecks takes every service of the shell by its tag, calls each of its
// operations through the slot the frozen header gives it, and reads the
// records the shell hands out (the INI documents, their sections and keys,
// the cursor lists and string buffers inside them) field by field at the
// frozen offsets. The module's own objects of the contract's classes are
// made with the frozen sizes and run today's code (the glue, INI and util
// archives), with a guard after each that today's code must not touch.
// Each check is reported to the caller; nothing is taken on trust.
//
// Operations that would disturb the run are called in a form that leaves
// it as it was, named where they are called.
//
// The other way round, it publishes the game's interfaces, which the shell
// calls, under their tags ("SND", "OBJ", ... "NET"), as a module of that
// contract implements them: each operation reports its name and arguments,
// so that a caller built with today's headers sees which slot it reached.
#include <cstdint>
#include <cstring>

#include <kestrova/glue/allocation.h>
#include <kestrova/glue/attach.h>
#include <kestrova/glue/messages.h>
#include <kestrova/glue/module_export.h>
#include <kestrova/glue/module_variables.h>
#include <kestrova/glue/shell_forwarders.h>
#include <kestrova/ini/ini_file.h>
#include <kestrova/interfaces/abi_contract.h>
#include <kestrova/interfaces/app_application_shell.h>
#include <kestrova/interfaces/clk_clock.h>
#include <kestrova/interfaces/dbg_debug.h>
#include <kestrova/interfaces/dll_library_manager.h>
#include <kestrova/interfaces/fmg_file_manager.h>
#include <kestrova/interfaces/game_modules.h>
#include <kestrova/interfaces/int_interface_manager.h>
#include <kestrova/interfaces/kv_types.h>
#include <kestrova/interfaces/mem_memory_manager.h>
#include <kestrova/interfaces/opt_options.h>
#include <kestrova/interfaces/rnd_random.h>
#include <kestrova/interfaces/ver_version.h>
#include <kestrova/util/cursor_list.h>
#include <kestrova/util/path.h>
#include <kestrova/util/str_buffer.h>
#include <kestrova/util/wide_string.h>

#include "contract1_checks.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

// The checks of one run.
class Checker {
 public:
  explicit Checker(tstIContractReportClass* report) : m_pReport(report) {}
  // Gives passed back unchanged, so a caller can wrap a precondition in it and skip the steps that
  // depend on it. A failure is counted even when there is no report to send it to.
  bool operator()(const char16_t* what, bool passed) {
    if (!passed) ++m_nFailed;
    if (m_pReport != nullptr) m_pReport->Check(what, passed ? 1 : 0);
    return passed;
  }
  // A null text is replaced by "(null)", so the listener can read what it gets as a string without
  // testing it first.
  void Value(const char16_t* what, const char16_t* text) {
    if (m_pReport != nullptr) m_pReport->Value(what, text != nullptr ? text : u"(null)");
  }
  // Builds the digits backwards from the end of the buffer. For -42 the terminator sits at index
  // 15, then '2' goes to 14, '4' to 13 and '-' to 12, and the text starts there. The longest
  // result, a sign and ten digits, needs 11 of the 15 places.
  void Number(const char16_t* what, int32_t value) {
    char16_t text[16];
    char16_t* end = text + 15;
    *end = 0;
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic because the lowest int32_t, -2147483648, has no
    // positive counterpart: negating it as a signed value would overflow, while here it gives
    // 2147483648.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // The body runs once before the test, so a value of 0 still yields the digit "0" and not an
    // empty text.
    do {
      *--end = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--end = u'-';
    Value(what, end);
  }
  int32_t Failed() const { return m_nFailed; }

 private:
  tstIContractReportClass* m_pReport;
  int32_t m_nFailed = 0;
};

// A null on either side counts as different, even when both are null. A caller that expects a null
// text has to test for it separately, as KeyIs does.
bool Same(const char16_t* a, const char16_t* b) {
  return a != nullptr && b != nullptr && EqualStrings(a, b, 1) != 0;
}

// A service by its tag, given back when the holder goes.
template <class I>
class Service {
 public:
  // Reports the lookup as a check named after the tag itself. When the registry is absent or
  // refuses the tag, m_pIface stays null and the caller must leave before using the arrow
  // operator. Only the pointer to the tag is kept for the release, so the tag has to outlive the
  // holder; the string literals used here do.
  Service(const char16_t* tag, Checker& check) : m_pszTag(tag) {
    void* iface = nullptr;
    if (g_pInterfaceManager != nullptr && g_pInterfaceManager->GetInterface(tag, &iface) != 0) {
      m_pIface = static_cast<I*>(iface);
    }
    check(tag, m_pIface != nullptr);
  }
  // Releases only what was really obtained. ReleaseInterface takes the address of a void pointer
  // and clears it on success, so a local copy of the right type is passed instead of m_pIface.
  ~Service() {
    void* iface = m_pIface;
    if (iface != nullptr) g_pInterfaceManager->ReleaseInterface(m_pszTag, &iface);
  }
  // A copy would release the same reference a second time when it is destroyed.
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  I* operator->() const { return m_pIface; }
  explicit operator bool() const { return m_pIface != nullptr; }

 private:
  const char16_t* m_pszTag;
  I* m_pIface = nullptr;
};

// ---- Records read field by field ----

const iniSectionClass* SectionAt(const iniFileClass* doc, int32_t index) {
  // Follows the links directly instead of using the list's own methods, so the cursor stays where
  // the document's code left it and the links themselves are what is read. Index 0 gives the head;
  // an index past the end gives null.
  const CursorListNode* node = doc->m_Sections.m_pHead;
  for (int32_t i = 0; node != nullptr && i < index; ++i) node = node->pNext;
  return node != nullptr ? static_cast<const iniSectionClass*>(node->pItem) : nullptr;
}

const iniKeyClass* KeyAt(const iniSectionClass* section, int32_t index) {
  // Accepting null lets calls be nested, as in KeyAt(SectionAt(doc, 2), 0): a missing section
  // becomes a missing key, which KeyIs then reports as a failed check.
  if (section == nullptr) return nullptr;
  const CursorListNode* node = section->m_Keys.m_pHead;
  for (int32_t i = 0; node != nullptr && i < index; ++i) node = node->pNext;
  return node != nullptr ? static_cast<const iniKeyClass*>(node->pItem) : nullptr;
}

// Returns the first key with that name, in list order. Unlike KeyAt it does not depend on the
// position, which matters once defaults have been appended to a section.
const iniKeyClass* KeyNamed(const iniSectionClass* section, const char16_t* name) {
  if (section == nullptr) return nullptr;
  for (const CursorListNode* node = section->m_Keys.m_pHead; node != nullptr; node = node->pNext) {
    const auto* key = static_cast<const iniKeyClass*>(node->pItem);
    if (key != nullptr && Same(key->m_pszName, name)) return key;
  }
  return nullptr;
}

// A list's links agree with its count: heads and tails, back links.
bool ListIsWhole(const CursorList& list) {
  // Walks forward once, comparing each back link with the node just left. An empty list passes
  // with count 0 and a null tail, since previous is still null at the end.
  int32_t count = 0;
  const CursorListNode* previous = nullptr;
  for (const CursorListNode* node = list.m_pHead; node != nullptr; node = node->pNext) {
    // The cap bounds the walk on damaged links; a list of more than 100000 nodes is reported as
    // broken.
    if (node->pPrev != previous || ++count > 100000) return false;
    previous = node;
  }
  return count == list.m_nCount && list.m_pTail == previous;
}

// Tests the address, not the characters: the text must lie inside the document's own buffer, from
// the base up to but not including the write position. An equal text stored elsewhere does not
// pass.
bool InText(const iniFileClass* doc, const char16_t* text) {
  return text >= doc->m_Text.m_pBase && text < doc->m_Text.m_pWrite;
}

// Compares all the fields at once. A null text means that the key must hold no text, not that the
// text is of no interest. The real value is compared exactly, which works because the values
// expected here, such as 2.5 and 42, have exact float forms.
bool KeyIs(const iniKeyClass* key, const char16_t* name, int32_t kind, const char16_t* text, int32_t integer,
           float real) {
  if (key == nullptr || !Same(key->m_pszName, name) || key->m_nKind != kind) return false;
  if (text == nullptr ? key->m_pszText != nullptr : !Same(key->m_pszText, text)) return false;
  return key->m_nInteger == integer && key->m_fReal == real;
}

// The options file the test writes: two sections, [Contract] with Count =
// 42, Ratio = 2.5 and Name = frozen, then [Second] with Flag = TRUE.
void CheckOptionsDocument(Checker& check, const iniFileClass* doc, const char16_t* path) {
  check(u"OPT document: file name", Same(doc->m_szFileName, path));
  check(u"OPT document: write-back flag", doc->m_nWriteBack == 1);
  check(u"OPT document: read", doc->m_nNotRead == 0);
  check(u"OPT document: section list", doc->m_Sections.m_nCount == 2 && ListIsWhole(doc->m_Sections));
  // The used part must be non-empty and fit the capacity, and the capacity must be at least the
  // room the document reserves for later additions.
  check(u"OPT document: text buffer", doc->m_Text.m_pBase != nullptr && doc->m_Text.m_pWrite > doc->m_Text.m_pBase &&
                                          doc->m_Text.m_nCapacity >= iniDefaultExtraRoom &&
                                          doc->m_Text.m_pWrite - doc->m_Text.m_pBase <= doc->m_Text.m_nCapacity);
  check(u"OPT document: constant texts", doc->m_pszEmpty != nullptr && doc->m_pszEmpty[0] == 0 &&
                                             Same(doc->m_pszTrue, u"TRUE") && Same(doc->m_pszFalse, u"FALSE"));
  const iniSectionClass* contract = SectionAt(doc, 0);
  const iniSectionClass* second = SectionAt(doc, 1);
  check(u"OPT section 1: name", contract != nullptr && Same(contract->m_pszName, u"Contract") &&
                                    InText(doc, contract->m_pszName));
  check(u"OPT section 1: key list", contract != nullptr && contract->m_Keys.m_nCount == 3 && ListIsWhole(contract->m_Keys));
  // A key read from a file has the text kind, but its number fields are already filled from that
  // text: "42" gives 42 and 42.0, "2.5" gives the truncated integer 2 and 2.5, and "frozen" gives
  // zeros.
  check(u"OPT key Count", KeyIs(KeyAt(contract, 0), u"Count", iniKindText, u"42", 42, 42.0f));
  check(u"OPT key Ratio", KeyIs(KeyAt(contract, 1), u"Ratio", iniKindText, u"2.5", 2, 2.5f));
  check(u"OPT key Name", KeyIs(KeyAt(contract, 2), u"Name", iniKindText, u"frozen", 0, 0.0f));
  const iniKeyClass* count = KeyAt(contract, 0);
  check(u"OPT key texts in the document's buffer",
        count != nullptr && InText(doc, count->m_pszName) && InText(doc, count->m_pszText));
  // "TRUE" is not a number, so both number fields are zero here; the flag's meaning is only worked
  // out when CheckOptions calls GetBool.
  check(u"OPT section 2", second != nullptr && Same(second->m_pszName, u"Second") && second->m_Keys.m_nCount == 1 &&
                              KeyIs(KeyAt(second, 0), u"Flag", iniKindText, u"TRUE", 0, 0.0f));
}

// ---- The services, each operation in slot order ----

void CheckDebug(Checker& check) {
  Service<dbgIDebugClass> debug(u"DBG", check);
  if (!debug) return;
  // The pointer from the registry must be the same one the glue stored at attach, so that direct
  // calls and the glue's helpers reach one object. The other services with a glue variable are
  // compared in the same way.
  check(u"DBG is the glue's", debug.operator->() == g_pDebug);
  // The reserved operations do nothing; the output level is the one the
  // test set (everything through).
  debug->ReservedA();
  debug->ReservedB(1, 2, 3, 4);
  debug->ReservedC(1, 2, 3);
  debug->SetOutputLevel(4);
  debug->ReservedD(1);
  // The test finds both lines in the log.
  debug->WriteMessage(dbgKindInfo, g_szModuleName, u"contract 1: a line written through WriteMessage");
  dbgPrintInfo(u"contract 1: a line printed by the glue, %d of %s", 2, u"two");
}

void CheckMemory(Checker& check) {
  Service<memIMemoryManagerClass> memory(u"MEM", check);
  if (!memory) return;
  auto* block = static_cast<unsigned char*>(memory->Allocate(101, 0, 0, g_szModuleName));
  if (check(u"MEM Allocate", block != nullptr)) {
    // The values 0 to 100 each fit in a byte and add up to 100 * 101 / 2 = 5050, so a byte that
    // was lost or overwritten would normally change the sum.
    for (int32_t i = 0; i < 101; ++i) block[i] = static_cast<unsigned char>(i);
    int32_t sum = 0;
    for (int32_t i = 0; i < 101; ++i) sum += block[i];
    check(u"MEM block holds what was written", sum == 5050);
  }
  check(u"MEM Allocate of 0 gives null", memory->Allocate(0, 0, 0, g_szModuleName) == nullptr);
  // Reserved: accepts a pointer-sized value and does nothing.
  memory->ReservedA(reinterpret_cast<intptr_t>(g_szModuleName));
  memory->CompactMemory();
  memory->ReservedB(0);
  int32_t local = 0;
  // Ownership is asked while the block is still allocated; after the Free below, the address no
  // longer stands for a live block.
  check(u"MEM OwnsBlock of its block", memory->OwnsBlock(block) == 1);
  check(u"MEM OwnsBlock of another address", memory->OwnsBlock(&local) == 0);
  memory->Free(block);
  void* second = memory->Allocate(24, 0, 0, g_szModuleName);
  // FreeIfOwned both answers and frees, so second must not be used or freed again after this line.
  // For an address the manager does not own, or for null, it returns 0.
  check(u"MEM FreeIfOwned of its block", second != nullptr && memory->FreeIfOwned(second) == 1);
  check(u"MEM FreeIfOwned of another address", memory->FreeIfOwned(&local) == 0 && memory->FreeIfOwned(nullptr) == 0);
  // The glue's operators take their blocks from the manager.
  auto* made = new (0, 0) int32_t[8];
  // The form new (0, 0) picks the glue's operator new with two extra integers, and the block is
  // given back through the ordinary delete[].
  check(u"MEM gives the glue's operator new its blocks", memory->OwnsBlock(made) == 1);
  delete[] made;
}

void CheckLibraryManager(Checker& check) {
  Service<dllILibraryManagerClass> libraries(u"DLL", check);
  if (!libraries) return;
  check(u"DLL is the glue's", libraries.operator->() == g_pLibraryManager);
  char16_t folder[iniPathSize];
  // The folder is copied before the reset to null, because the pointer returned belongs to the
  // manager and its text need not survive the next SetLibraryDirectory.
  CopyString(folder, libraries->GetLibraryDirectory(), iniPathSize);
  libraries->SetLibraryDirectory(nullptr);
  check(u"DLL SetLibraryDirectory(null) gives .\\", Same(libraries->GetLibraryDirectory(), u".\\"));
  libraries->SetLibraryDirectory(folder);
  check(u"DLL GetLibraryDirectory gives back what was set", Same(libraries->GetLibraryDirectory(), folder));
  // TstPlain is a module without entry points, beside this one.
  check(u"DLL LoadModule", libraries->LoadModule(u"TstPlain") == 1);
  check(u"DLL UnloadModule", libraries->UnloadModule(u"TstPlain") == 1);
  check(u"DLL UnloadModule of a module not loaded", libraries->UnloadModule(u"TstPlain") == 0);
  check(u"DLL LoadModule of a missing module", libraries->LoadModule(u"TstNoSuchModule") == 0);
  // UnloadAllModules frees TstPlain. This module stays: the test holds its
  // "TC1" while it runs, so it is only marked for the delayed unload, which
  // the test's ReleaseInterface completes (the test checks that).
  check(u"DLL LoadModule again", libraries->LoadModule(u"TstPlain") == 1);
  // The result is 0 because this module is still held and cannot go at once. That the other module
  // did go is seen from the next check, where unloading it again finds nothing.
  check(u"DLL UnloadAllModules", libraries->UnloadAllModules() == 0);
  check(u"DLL UnloadAllModules freed the other module", libraries->UnloadModule(u"TstPlain") == 0);
}

// The steps build on each other: catalog members first, then disk files relative to a root set to
// the test's folder, then the cache, then checksums. The root and cache folders are saved before
// they are changed and put back afterwards, because other code in the process uses the same file
// manager.
void CheckFileManager(Checker& check, const char16_t* folder) {
  Service<fmgIFileManagerClass> files(u"FMG", check);
  if (!files) return;
  check(u"FMG is the glue's", files.operator->() == g_pFileManager);
  char16_t catalog[iniPathSize], missing[iniPathSize], dump[iniPathSize], cache[iniPathSize];
  MakePath(folder, u"pack.cat", catalog, iniPathSize);
  MakePath(folder, u"no such folder", missing, iniPathSize);
  MakePath(folder, u"dump.txt", dump, iniPathSize);
  MakePath(folder, u"cache", cache, iniPathSize);

  check(u"FMG DirectoryExists", files->DirectoryExists(folder) == 1 && files->DirectoryExists(missing) == 0);
  // The catalog holds PACK\ONE.TXT ("first") and PACK\TWO.TXT ("second").
  check(u"FMG OpenCatalog", files->OpenCatalog(catalog) == 1);
  // Searching the catalogs alone means that a file on disk cannot make this pass, so the same
  // question can show below that closing the catalogs took effect.
  check(u"FMG finds a member", files->FileExists(u"PACK\\ONE.TXT", fmgSearchCatalogs) == 1);
  files->CloseAllCatalogs();
  check(u"FMG CloseAllCatalogs", files->FileExists(u"PACK\\ONE.TXT", fmgSearchCatalogs) == 0);
  check(u"FMG OpenCatalog again", files->OpenCatalog(catalog) == 1);
  const fmgFileHandle member = files->OpenFile(u"PACK\\ONE.TXT", fmgSearchCatalogs);
  char bytes[64] = {};
  // A member's handle must be a multiple of 65536, that is, have its low 16 bits clear, besides
  // differing from fmgNoFile.
  check(u"FMG OpenFile of a member", member != fmgNoFile && member % 65536 == 0);
  // The read asks for 64 bytes and must return the 5 the member has. The content is compared by
  // length because the file carries no terminator.
  check(u"FMG ReadFile of a member", files->ReadFile(member, bytes, sizeof bytes) == 5 && std::memcmp(bytes, "first", 5) == 0);
  {
    // A whole member: no damage, and the reason stays empty.
    char16_t reason[64] = u"unchanged";
    check(u"FMG GetFileDamage of a whole member", files->GetFileDamage(member, reason, 64) == 0 && reason[0] == u'\0');
  }
  files->CloseFile(member);
  check(u"FMG CountCatalogFiles", files->CountCatalogFiles(u"PACK", u"TXT") == 2);
  {
    // The caller's string buffer, filled by the shell.
    strBufferClass list;
    list.Allocate(32);
    files->ListCatalogFiles(&list, u"PACK", u"TXT", 1);
    // The names arrive without folder or extension, each with its terminator: "ONE" at offset 0
    // and "TWO" at offset 4, so 8 characters are used and the write position is base + 8. Capacity
    // is 33 because Allocate(32) adds one character.
    check(u"FMG ListCatalogFiles fills the caller's buffer",
          list.m_pBase != nullptr && Same(list.m_pBase, u"ONE") && Same(list.m_pBase + 4, u"TWO") &&
              list.m_pWrite == list.m_pBase + 8 && list.m_nCapacity == 33 && list.UsedChars() == 8);
  }
  files->CloseCatalog(catalog);
  check(u"FMG CloseCatalog", files->FileExists(u"PACK\\ONE.TXT", fmgSearchCatalogs) == 0);
  // DumpCatalog takes the catalog's path and is called after CloseCatalog, so it must work without
  // the catalog being open. Only a non-empty output file is required, not a particular content.
  files->DumpCatalog(catalog, dump);
  check(u"FMG DumpCatalog", files->GetFileSize(dump, fmgSearchDisk) > 0);

  char16_t root[iniPathSize], seen[iniPathSize];
  files->GetRootDirectory(root, iniPathSize);
  // From here on plain names such as data.bin and written.bin are resolved against the test's
  // folder, so this has to come before the disk checks and be undone only after the last of them.
  files->SetRootDirectory(folder);
  files->GetRootDirectory(seen, iniPathSize);
  check(u"FMG SetRootDirectory and GetRootDirectory", Same(seen, folder));
  // data.bin holds "contract one data", 17 bytes.
  const fmgFileHandle data = files->OpenFile(u"data.bin", fmgSearchDisk);
  // Clears what the catalog member left behind, so that the comparison below sees only bytes from
  // this read.
  std::memset(bytes, 0, sizeof bytes);
  check(u"FMG OpenFile on disk", data != fmgNoFile);
  check(u"FMG ReadFile on disk", files->ReadFile(data, bytes, sizeof bytes) == 17 &&
                                     std::memcmp(bytes, "contract one data", 17) == 0);
  // The three seeks run from left to right and depend on that order: 9 from the start, then the
  // end at 17, then 4 back to 13. The last one leaves the position on "data", the 4 bytes the next
  // read expects.
  check(u"FMG SeekFile", files->SeekFile(data, 9, fmgSeekStart) == 9 && files->SeekFile(data, 0, fmgSeekEnd) == 17 &&
                             files->SeekFile(data, -4, fmgSeekCurrent) == 13);
  check(u"FMG ReadFile after SeekFile", files->ReadFile(data, bytes, 4) == 4 && std::memcmp(bytes, "data", 4) == 0);
  files->CloseFile(data);
  const fmgFileHandle written = files->CreateFile(u"written.bin");
  check(u"FMG CreateFile", written != fmgNoFile);
  check(u"FMG WriteFile", files->WriteFile(written, "12345", 5) == 5);
  files->CloseFile(written);
  check(u"FMG FileExists", files->FileExists(u"data.bin", fmgSearchDisk) == 1 &&
                               files->FileExists(u"missing.bin", fmgSearchAny) == 0);
  check(u"FMG GetFileSize", files->GetFileSize(u"data.bin", fmgSearchAny) == 17 &&
                                files->GetFileSize(u"written.bin", fmgSearchDisk) == 5);

  check(u"FMG PushDirectory", files->PushDirectory() == 1);
  // An empty folder name must be refused. The working directory changed here is put back by
  // PopDirectory, which needs the PushDirectory before it.
  check(u"FMG ChangeDirectory", files->ChangeDirectory(folder) == 1 && files->ChangeDirectory(u"") == 0);
  files->PopDirectory();

  char16_t cacheBefore[iniPathSize];
  files->GetCacheDirectory(cacheBefore, iniPathSize);
  files->SetCacheDirectory(cache);
  files->GetCacheDirectory(seen, iniPathSize);
  check(u"FMG SetCacheDirectory and GetCacheDirectory", Same(seen, cache) && files->DirectoryExists(cache) == 1);
  files->EnableCacheWrites(1);
  // The folder part of a cached name does not count: what is written as any\cached.txt is found
  // below as elsewhere\cached.txt, with its 3 bytes.
  check(u"FMG WriteCacheFile", files->WriteCacheFile(u"any\\cached.txt", "abc", 3) == 1);
  check(u"FMG finds the cache file", files->GetFileSize(u"elsewhere\\cached.txt", fmgSearchAny) == 3);
  files->ClearCache();
  check(u"FMG ClearCache", files->FileExists(u"elsewhere\\cached.txt", fmgSearchAny) == 0);
  files->EnableCacheWrites(0);
  // With writes disabled the call must report 0. This is also the state in which the cache is left
  // for the rest of the run.
  check(u"FMG EnableCacheWrites(0)", files->WriteCacheFile(u"cached.txt", "abc", 3) == 0);
  files->SetCacheDirectory(cacheBefore);

  const uint32_t crc = 0x1882D0AFu;  // CRC-32 of "contract one data"
  // The second call keeps the right length and flips the lowest bit of the checksum, so only the
  // checksum can be the reason for its refusal.
  check(u"FMG VerifyFile", files->VerifyFile(u"data.bin", 17, crc) == 1 && files->VerifyFile(u"data.bin", 17, crc ^ 1u) == 0);
  check(u"FMG GetCheckSum", files->GetCheckSum(u"data.bin", fmgSearchAny) == crc);
  // The catalog was closed above, so a search limited to catalogs must miss data.bin although it
  // is still on disk. The limit is lifted right after, since later checks open files from disk.
  files->SetCatalogsOnly(1);
  check(u"FMG SetCatalogsOnly(1)", files->FileExists(u"data.bin", fmgSearchAny) == 0);
  files->SetCatalogsOnly(0);
  check(u"FMG SetCatalogsOnly(0)", files->FileExists(u"data.bin", fmgSearchAny) == 1);
  files->SetRootDirectory(root);
}

void CheckRandom(Checker& check) {
  Service<rndIRandomClass> random(u"RND", check);
  if (!random) return;
  check(u"RND is the glue's", random.operator->() == g_pRandom);
  // Kept so that the generator can be seeded with it again at the end; the checks in between use
  // the fixed seed 7.
  const uint32_t before = random->GetSeed();
  random->SeedRandom(7);
  check(u"RND GetSeed", random->GetSeed() == 7);
  const float real = random->GetRandomFloat(1.0f);
  const int32_t ranged = random->GetRandomRange(10);
  const int32_t plain = random->GetRandom();
  check(u"RND GetRandomFloat", real >= 0.0f && real < 1.0f);
  check(u"RND GetRandomRange", ranged >= 0 && ranged < 10);
  check(u"RND GetRandom", plain >= 0 && plain <= 32766);
  random->SeedRandom(7);
  // The draws are repeated in the same order as before, float, range, plain, because each one
  // moves the generator on. The && operators keep that order, and a first mismatch ends the
  // sequence.
  check(u"RND the same seed gives the same draws", random->GetRandomFloat(1.0f) == real &&
                                                       random->GetRandomRange(10) == ranged && random->GetRandom() == plain);
  random->SeedRandom(before);
}

void CheckClock(Checker& check) {
  Service<clkIClockClass> clock(u"CLK", check);
  if (!clock) return;
  // The sequence is reset, update, wait, update: the two updates enclose the wait, so the frame
  // delta must cover at least its 30 milliseconds. The upper limit of 30000 leaves room for a slow
  // or busy machine.
  clock->ResetClock();
  clock->SetFrameTime(16);  // stored; no operation reads it
  const uint32_t start = clock->GetTime();
  clock->UpdateClock();
  clock->WaitFrame(30);
  clock->UpdateClock();
  const uint32_t time = clock->GetTime();
  const uint32_t delta = clock->GetFrameDelta();
  check(u"CLK GetTime", time >= start + 30);
  // Allows 1.5 milliseconds either way for float rounding and the time between the calls. A time
  // of 1000 must give between 0.9985 and 1.0015 seconds.
  check(u"CLK GetTimeSeconds", clock->GetTimeSeconds() > (static_cast<float>(time) - 1.5f) / 1000.0f &&
                                   clock->GetTimeSeconds() < (static_cast<float>(time) + 1.5f) / 1000.0f);
  check(u"CLK WaitFrame and GetFrameDelta", delta >= 30 && delta < 30000);
  const float seconds = clock->GetFrameDeltaSeconds();
  check(u"CLK GetFrameDeltaSeconds", seconds > (static_cast<float>(delta) - 0.5f) / 1000.0f &&
                                         seconds < (static_cast<float>(delta) + 0.5f) / 1000.0f);
  const float rate = clock->GetFrameRate();
  // A delta of at least 30 milliseconds means at most about 33.3 frames per second; the limit 1000
  // / 29, about 34.5, leaves one millisecond of tolerance.
  check(u"CLK GetFrameRate", rate > 0.0f && rate <= 1000.0f / 29.0f);
  // Off, as it was: the core's clock starts without a fixed step.
  clock->SetFixedStep(0, 0);
}

void CheckRegistry(Checker& check, intIInterfaceManagerClass* registry) {
  // Only the address of this object is used, as something to register and compare. s_Released is
  // static because the unload callback is a plain function pointer, and a lambda that converts to
  // one cannot capture locals.
  static int32_t s_Object = 0;
  static kvModuleHandle s_Released = nullptr;
  // An owner of this module's making, so that the pending mark of
  // CanUnloadModule falls on an entry of its own and not on "TC1".
  static char s_OwnerMark = 0;
  const auto owner = reinterpret_cast<kvModuleHandle>(&s_OwnerMark);
  check(u"registry is the glue's", registry == g_pInterfaceManager);
  check(u"registry RegisterInterface", registry->RegisterInterface(u"TC1X", &s_Object, owner) == 1);
  // A tag that is already present is refused rather than replaced.
  check(u"registry RegisterInterface of a present tag", registry->RegisterInterface(u"TC1X", &s_Object, owner) == 0);
  check(u"registry CanUnloadModule while unused", registry->CanUnloadModule(owner, nullptr) == 1);
  void* iface = nullptr;
  check(u"registry GetInterface", registry->GetInterface(u"TC1X", &iface) == 1 && iface == &s_Object);
  // The entry is in use, so the answer is 0 and the registry keeps the callback. It is called when
  // the reference is given back below, with the owner as its argument.
  check(u"registry CanUnloadModule while used",
        registry->CanUnloadModule(owner, [](kvModuleHandle module) { s_Released = module; }) == 0);
  check(u"registry ReleaseInterface", registry->ReleaseInterface(u"TC1X", &iface) == 1 && iface == nullptr);
  check(u"registry calls the unload callback", s_Released == owner);
  // The first call removes the entry and the second, evaluated after it, must find nothing. This
  // also leaves the registry without the test's own tag.
  check(u"registry UnregisterInterface", registry->UnregisterInterface(u"TC1X") == 1 &&
                                             registry->UnregisterInterface(u"TC1X") == 0);
  // Starts out non-null so that the check can tell whether a failed GetInterface leaves the
  // caller's pointer alone.
  void* untouched = &s_Object;
  check(u"registry GetInterface of a missing tag", registry->GetInterface(u"TC1X", &untouched) == 0 && untouched == &s_Object);
  check(u"registry CanUnloadModule of the shell", registry->CanUnloadModule(nullptr, nullptr) == 1);
}

void CheckContract(Checker& check) {
  Service<abiIContractClass> contract(u"ABI", check);
  if (!contract) return;
  const int32_t number = contract->GetContractNumber();
  // The shell may be newer than this module but not older: a shell with contract 2 passes, one
  // with 0 fails. The next check pins the module's own number to 1, so building it against later
  // headers would show.
  check(u"ABI GetContractNumber", number >= kvContractNumber);
  check(u"this module's contract is 1", kvContractNumber == 1);
  check.Number(u"contract", number);
}

// Does nothing; its address serves as the identity under which the callback is added and removed.
void OnMessage(uintptr_t, intptr_t) {}

void CheckApplication(Checker& check) {
  Service<appIApplicationShellClass> app(u"APP", check);
  if (!app) return;
  check(u"APP is the glue's", app.operator->() == g_pApplicationShell);
  // Names with a leading :: are the glue's forwarders. Here and below they are called beside the
  // interface's own operations, so both routes into the shell are checked.
  check(u"APP PumpMessages before a quit", app->PumpMessages() == 1 && ::PumpMessages() == 1);
  const int32_t active = app->IsActive();
  app->SetActive(active);  // the same value again
  check(u"APP IsActive and SetActive", app->IsActive() == active && ::IsActive() == active);
  // The module cannot know the right program name or start folder, so it passes them on as values
  // for the test program to compare.
  check.Value(u"program", app->GetProgramName());
  check.Value(u"start", app->GetStartDirectory());
  check(u"APP folder getters", app->GetLocalDataDirectory() != nullptr && app->GetUserDirectory() != nullptr &&
                                   app->GetCommonDataDirectory() != nullptr);
  check(u"APP getters and the glue's forwarders agree",
        Same(app->GetProgramName(), ::GetProgramName()) && Same(app->GetStartDirectory(), ::GetStartDirectory()) &&
            Same(app->GetLocalDataDirectory(), ::GetLocalDataDirectory()) &&
            Same(app->GetUserDirectory(), ::GetUserDirectory()) &&
            Same(app->GetCommonDataDirectory(), ::GetCommonDataDirectory()));
  // Copies are taken because the getters return the shell's own texts, which the setters below may
  // overwrite. Each folder is set through one route and put back through the other, so both forms
  // of each setter are used.
  char16_t local[iniPathSize], user[iniPathSize];
  CopyString(local, app->GetLocalDataDirectory(), iniPathSize);
  CopyString(user, app->GetUserDirectory(), iniPathSize);
  app->SetLocalDataDirectory(u"contract one local");
  ::SetUserDirectory(u"contract one user");
  check(u"APP SetLocalDataDirectory and SetUserDirectory", Same(app->GetLocalDataDirectory(), u"contract one local") &&
                                                              Same(app->GetUserDirectory(), u"contract one user"));
  ::SetLocalDataDirectory(local);
  app->SetUserDirectory(user);
  // The previous mode is kept and restored, because only the stored flag is of interest here.
  const int32_t windowed = app->IsWindowed();
  app->SetWindowed(1);
  check(u"APP SetWindowed and IsWindowed", app->IsWindowed() == 1 && ::IsWindowed() == 1);
  ::SetWindowed(windowed);
  check(u"APP SetWindowed back", app->IsWindowed() == windowed);

  // The test's core has no main window: the window operations then leave
  // everything as it is, and GetWindowRectangle does not write.
  check(u"APP GetWindowHandle", app->GetWindowHandle() == g_hWnd && app->GetWindowHandle() == nullptr);
  app->appSetForeground(0);
  ::appSetForeground(0);
  // The value -7 is a marker: if it is still there after both calls, nothing was written.
  appRectangle rectangle = {-7, -7, -7, -7};
  app->GetWindowRectangle(&rectangle);
  ::GetWindowRectangle(&rectangle);
  check(u"APP GetWindowRectangle without a window", rectangle.left == -7 && rectangle.bottom == -7);
  app->SetWindowRectangle(0, 0, 640, 480);
  ::SetWindowRectangle(0, 0, 640, 480);
  app->MinimizeWindow();
  app->RestoreWindow();
  ::MinimizeWindow();
  ::RestoreWindow();
  // Starts at -1, which the check rejects, so a call that writes nothing is noticed. The null
  // pointers passed below must simply be tolerated.
  int32_t width = -1, height = -1;
  app->GetScreenSize(&width, &height);
  app->GetScreenSize(nullptr, nullptr);
  int32_t width2 = -1, height2 = -1;
  ::GetScreenSize(&width2, &height2);
  check(u"APP GetScreenSize", width >= 0 && height >= 0 && width == width2 && height == height2);
  check.Number(u"screen width", width);
  app->ShowMouseCursor(1);
  ::ShowMouseCursor(1);
  check(u"APP GetProcessorCount", app->GetProcessorCount() >= 1 && app->GetProcessorCount() == ::GetProcessorCount());
  check(u"APP HasPendingText before", app->HasPendingText() == 0 && ::HasPendingText() == 0);
  app->SetPendingText(u"contract one");
  // The pending text is left in place afterwards, so HasPendingText stays 1 as far as this
  // function is concerned.
  check(u"APP SetPendingText and HasPendingText", app->HasPendingText() == 1 && ::HasPendingText() == 1);
  check(u"APP GetInstanceHandle", app->GetInstanceHandle() == g_hInstance);
  const kvGuid* guid = app->GetApplicationGuid();
  // A null GUID is accepted. Otherwise its bytes must equal those of the glue's variable; the two
  // addresses may differ.
  check(u"APP GetApplicationGuid", guid == nullptr || std::memcmp(guid, &g_ApplicationGuid, sizeof(kvGuid)) == 0);
  app->ReservedA();
  app->ReservedB();
  // Added twice: the second is refused with a note the test finds in the log.
  app->AddMessageCallback(0x4C1, &OnMessage);
  app->AddMessageCallback(0x4C1, &OnMessage);
  // One removal is enough, since the second registration was refused and there is only one entry.
  app->RemoveMessageCallback(0x4C1, &OnMessage);
  app->RemoveMessageCallback(0x4C1, &OnMessage);  // no longer there: nothing
  // The quit request is never cleared; the test program runs no message
  // loop after this, and this is its only core.
  app->RequestQuit();
  check(u"APP RequestQuit", app->PumpMessages() == 0 && ::PumpMessages() == 0);
}

void CheckOptions(Checker& check, const char16_t* folder) {
  Service<optIOptionsClass> options(u"OPT", check);
  if (!options) return;
  char16_t path[iniPathSize];
  MakePath(folder, u"options.ini", path, iniPathSize);
  // Nobody borrows the document in the test's core, so a new one may be
  // loaded.
  iniFileClass* loaded = options->LoadOptions(path);
  // Everything below dereferences the document, so a failed load ends the function here.
  if (!check(u"OPT LoadOptions", loaded != nullptr)) return;
  CheckOptionsDocument(check, loaded, path);
  iniFileClass* doc = nullptr;
  // Borrowing hands out the loaded document itself, not a copy, so changes made through doc are
  // changes to the shell's document.
  check(u"OPT AcquireOptions", options->AcquireOptions(&doc) == 1 && doc == loaded);
  options->ReleaseOptions(&doc);
  check(u"OPT ReleaseOptions", doc == nullptr);

  check(u"OPT AcquireOptions again", options->AcquireOptions(&doc) == 1 && doc == loaded);
  // Today's document code (the module's copy) on the shell's document, its
  // effects read at the frozen offsets.
  check(u"INI GetInt", doc->GetInt(u"Contract", u"Count", 0) == 42);
  // A typed read turns the key into the kind that was asked for but keeps its text, so the kind is
  // now integer while "42" is still there.
  check(u"INI GetInt makes an integer key", KeyIs(KeyNamed(SectionAt(doc, 0), u"Count"), u"Count", iniKindInteger, u"42", 42, 42.0f));
  // The order matters: GetFloat has to run first, because it is what changes the kind that the
  // second half reads.
  check(u"INI GetFloat", doc->GetFloat(u"Contract", u"Ratio", 0.0f) == 2.5f &&
                             KeyNamed(SectionAt(doc, 0), u"Ratio")->m_nKind == iniKindReal);
  check(u"INI GetBool", doc->GetBool(u"Second", u"Flag", 0) == 1);
  // A flag's text is the document's own constant text.
  check(u"INI SetBool", doc->SetBool(u"Second", u"Flag", 0) == 1 &&
                            KeyNamed(SectionAt(doc, 1), u"Flag")->m_pszText == doc->m_pszFalse);
  // Write-back is on for this document, so asking for an absent key adds it. CheckOwnObjects runs
  // the same kind of call with write-back off, where the default is returned but nothing is
  // stored.
  check(u"INI GetInt of a missing key stores its default", doc->GetInt(u"Contract", u"Missing", 5) == 5);
  const iniSectionClass* contract = SectionAt(doc, 0);
  // The new key goes to the tail as the fourth, holding the integer 5 and the real 5.0 but no text
  // yet; the text "5" appears only once the document has been saved and read again.
  check(u"INI the default is the last key", contract->m_Keys.m_nCount == 4 && ListIsWhole(contract->m_Keys) &&
                                                KeyIs(static_cast<const iniKeyClass*>(contract->m_Keys.m_pTail->pItem),
                                                      u"Missing", iniKindInteger, nullptr, 5, 5.0f));
  // FindSection moves the list's cursor, while SectionAt leaves it alone, so the two can be
  // compared. With two sections the second has index 1 and is also the tail.
  iniSectionClass* second = doc->FindSection(u"Second");
  check(u"INI FindSection leaves the cursor on it",
        second == SectionAt(doc, 1) && doc->m_Sections.m_pCursor == doc->m_Sections.m_pTail && doc->m_Sections.m_nIndex == 1);
  // Neither the section nor the key exists yet, so one call must create both and bring the section
  // count from 2 to 3.
  check(u"INI SetString", doc->SetString(u"Added", u"Text", u"new text") == 1 && doc->m_Sections.m_nCount == 3 &&
                              KeyIs(KeyAt(SectionAt(doc, 2), 0), u"Text", iniKindText, u"new text", 0, 0.0f));
  char16_t text[32];
  doc->GetString(u"Contract", u"Name", u"", text, 32, 1);
  check(u"INI GetString", Same(text, u"FROZEN"));

  // The result is the resulting write-back flag, not the argument: suppressing gives 0 and
  // allowing again gives 1. It is turned back on before the save.
  check(u"OPT SuppressDefaultWrites(1)", options->SuppressDefaultWrites(1) == 0 && doc->m_nWriteBack == 0);
  check(u"OPT SuppressDefaultWrites(0)", options->SuppressDefaultWrites(0) == 1);
  // Saves, ends the loan and clears doc. The record pointers taken above, such as contract and
  // second, are not used after this point; the next check borrows again and looks its records up
  // afresh.
  check(u"OPT SaveAndReleaseOptions", options->SaveAndReleaseOptions(&doc) == 1 && doc == nullptr);

  // The document read back from the file just written.
  iniFileClass* saved = nullptr;
  if (check(u"OPT AcquireOptions after the save", options->AcquireOptions(&saved) == 1 && saved != nullptr)) {
    const iniSectionClass* reread = SectionAt(saved, 0);
    // After the round trip the stored default has become a text key with "5", and the added
    // section is the third. Its number fields are filled again from the text.
    check(u"OPT saved document", saved->m_Sections.m_nCount == 3 && saved->m_nNotRead == 0 &&
                                     KeyIs(KeyNamed(reread, u"Missing"), u"Missing", iniKindText, u"5", 5, 5.0f) &&
                                     KeyIs(KeyAt(SectionAt(saved, 2), 0), u"Text", iniKindText, u"new text", 0, 0.0f));
    // This change stays in memory. ReloadOptions then drops it, so Count must show the file's 42
    // again and not 99.
    saved->SetInt(u"Contract", u"Count", 99);
    check(u"INI SetInt", KeyNamed(SectionAt(saved, 0), u"Count")->m_nInteger == 99);
    options->ReloadOptions();
    // The section is looked up again instead of using reread, because reloading may replace the
    // records. The document object itself stays the same one, still borrowed through saved.
    check(u"OPT ReloadOptions", KeyIs(KeyNamed(SectionAt(saved, 0), u"Count"), u"Count", iniKindText, u"42", 42, 42.0f));
    options->ReleaseOptions(&saved);
  }
}

void CheckVersion(Checker& check, const char16_t* folder) {
  Service<verIVersionClass> version(u"VER", check);
  if (!version) return;
  char16_t path[iniPathSize];
  MakePath(folder, u"BuildVersion.ini", path, iniPathSize);
  // BuildVersion.ini holds [Build] Number = 7.
  iniFileClass* doc = version->OpenVersionFile(path);
  if (check(u"VER OpenVersionFile", doc != nullptr)) {
    check(u"VER document", Same(doc->m_szFileName, path) && doc->m_nNotRead == 0 && doc->m_nWriteBack == 1 &&
                               doc->m_Sections.m_nCount == 1 && Same(SectionAt(doc, 0)->m_pszName, u"Build") &&
                               KeyIs(KeyAt(SectionAt(doc, 0), 0), u"Number", iniKindText, u"7", 7, 7.0f));
    // Ends the use of the document, which is why all the reads from it come before this line.
    version->ReleaseVersionFile();
  }
  const int32_t changed = version->IsBuildChanged();
  // The setter returns the flag it has just set. Both values are tried so that a constant answer
  // cannot pass, and the value found at the start is put back below.
  check(u"VER SetBuildChanged and IsBuildChanged", version->SetBuildChanged(0) == 0 && version->IsBuildChanged() == 0 &&
                                                      version->SetBuildChanged(1) == 1 && version->IsBuildChanged() == 1);
  version->SetBuildChanged(changed);
}

// Objects of the contract's classes made by the module, at the frozen
// sizes, with today's code running on them; the guard words after each
// must stay as they were.
constexpr uint32_t kGuard = 0xC0DE0001u;

template <class T>
struct Guarded {
  // Sized by the frozen header and followed by 32 bytes of guard. If linked code takes the class
  // to be larger, its writes past the end land in the guard words, where Intact finds them.
  alignas(16) unsigned char storage[sizeof(T)];
  uint32_t guard[8];
  Guarded() {
    for (uint32_t& word : guard) word = kGuard;
  }
  // The cast to void* selects the standard placement form of new, which allocates nothing. Nothing
  // destroys the object automatically, so each user calls its destructor by hand.
  T* Make() { return new (static_cast<void*>(storage)) T(); }
  bool Intact() const {
    for (uint32_t word : guard)
      if (word != kGuard) return false;
    return true;
  }
};

// CursorList knows its items only as untyped pointers, so Find can reach the text only through the
// start of the item; the name has to be the first field.
struct Named {
  const char16_t* name;
};

void CheckOwnObjects(Checker& check, const char16_t* folder) {
  {
    Guarded<CursorList> cell;
    CursorList* list = cell.Make();
    Named a{u"alpha"}, b{u"beta"}, c{u"gamma"};
    // Append leaves the cursor on the new item, so after three calls it is on the tail with index
    // 2. The items are locals, so the list must not delete them.
    list->Append(&a);
    list->Append(&b);
    list->Append(&c);
    check(u"CursorList Append", list->m_nCount == 3 && ListIsWhole(*list) && list->m_pHead->pItem == &a &&
                                    list->m_pTail->pItem == &c && list->m_pCursor == list->m_pTail && list->m_nIndex == 2);
    // "BETA" has to find "beta", so the search ignores case; it also moves the cursor to the item
    // found.
    check(u"CursorList Find", list->Find(u"BETA") == 1 && list->CurrentItem() == &b && list->m_nIndex == 1);
    list->RemoveCurrent();
    // With beta gone the cursor passes to the item after it, gamma. The list is now alpha, gamma,
    // and moving the current item to the front makes it gamma, alpha.
    check(u"CursorList RemoveCurrent", list->m_nCount == 2 && ListIsWhole(*list) && list->CurrentItem() == &c);
    list->MoveCurrentToFront();
    check(u"CursorList MoveCurrentToFront", list->m_pHead->pItem == &c && list->m_nIndex == 0 && ListIsWhole(*list));
    list->Clear();
    // An empty list has no current item, which is expressed by a null cursor together with index
    // -1.
    check(u"CursorList Clear", list->m_pHead == nullptr && list->m_pTail == nullptr && list->m_pCursor == nullptr &&
                                   list->m_nCount == 0 && list->m_nIndex == -1);
    // The destructor runs before the guard is examined, so that writes made during destruction are
    // covered too.
    list->~CursorList();
    check(u"CursorList keeps to its size", cell.Intact());
  }
  {
    Guarded<strBufferClass> cell;
    strBufferClass* text = cell.Make();
    check(u"strBuffer starts empty", text->m_pBase == nullptr && text->m_nCapacity == 0);
    text->Allocate(20);
    check(u"strBuffer Allocate", text->m_pBase != nullptr && text->m_pWrite == text->m_pBase &&
                                     text->m_pCurrent == text->m_pBase && text->m_nCapacity == 21);  // n + 1
    text->AppendText(u"one");
    text->AppendText(u"two");
    // "one" and "two" with their terminators use 8 of the 21 characters, which leaves 13 free. The
    // current text is the one added last, at base + 4.
    check(u"strBuffer AppendText", text->m_pWrite == text->m_pBase + 8 && Same(text->m_pCurrent, u"two") &&
                                       text->UsedChars() == 8 && text->FreeChars() == 13);
    text->Rewind();
    text->Next();
    // Rewind returns to "one" and Next steps over its 3 characters and the terminator, which lands
    // on offset 4.
    check(u"strBuffer Rewind and Next", text->Current() == text->m_pBase + 4);
    text->Free();
    check(u"strBuffer Free", text->m_pBase == nullptr);
    text->~strBufferClass();
    check(u"strBuffer keeps to its size", cell.Intact());
  }
  {
    char16_t path[iniPathSize];
    MakePath(folder, u"options.ini", path, iniPathSize);
    Guarded<iniFileClass> cell;
    iniFileClass* doc = cell.Make();
    check(u"INI empty document", doc->m_Sections.m_nCount == 0 && doc->m_Text.m_pBase == nullptr);
    // The second argument 0 turns write-back off for this document, in contrast to the one the
    // shell loads.
    doc->Load(path, 0, 0);
    // At least two sections are asked for, not exactly two, because CheckOptions has by now saved
    // the file with a third one.
    check(u"INI own document", Same(doc->m_szFileName, path) && doc->m_nWriteBack == 0 && doc->m_nNotRead == 0 &&
                                   doc->m_Sections.m_nCount >= 2 && Same(SectionAt(doc, 0)->m_pszName, u"Contract") &&
                                   KeyNamed(SectionAt(doc, 0), u"Ratio") != nullptr &&
                                   KeyNamed(SectionAt(doc, 0), u"Ratio")->m_fReal == 2.5f);
    check(u"INI own document typed read", doc->GetInt(u"Contract", u"Count", 0) == 42 &&
                                              doc->GetInt(u"Contract", u"Absent", 3) == 3 &&
                                              KeyNamed(SectionAt(doc, 0), u"Absent") == nullptr);
    doc->~iniFileClass();
    check(u"INI document keeps to its size", cell.Intact());
  }
  {
    // A document made with the module's new, as a module would.
    iniFileClass* doc = new iniFileClass();
    check(u"INI document from new", doc->m_Sections.m_nCount == 0 && doc->m_Sections.m_pHead == nullptr);
    delete doc;
  }
}

// The glue's module variables, as the shell's glue filled them at attach.
void CheckModuleVariables(Checker& check, intIInterfaceManagerClass* registry) {
  // InitDLL attaches as "Contract1", nine characters, but the glue keeps only the first seven.
  check(u"module name", Same(g_szModuleName, u"Contrac"));
  // This compares pointers: the owner name must be the module name's own buffer, not an equal text
  // elsewhere.
  check(u"owner name", g_pszOwnerName == g_szModuleName);
  check(u"glue registry", g_pInterfaceManager == registry);
  check(u"glue services", g_pApplicationShell != nullptr && g_pLibraryManager != nullptr && g_pFileManager != nullptr &&
                              g_pRandom != nullptr && g_pDebug != nullptr && g_pMemoryManager != nullptr);
  check(u"glue texts", g_pszNoticeText != nullptr && Same(GetNoticeText(), g_pszNoticeText) &&
                           g_pszBuildDate != nullptr && Same(GetBuildDateText(), g_pszBuildDate));
}

// ---- The game's interfaces, as contract 1 lays them out ----

tstIContractReportClass* s_pCalls = nullptr;

// Reports "TAG Operation arguments...": texts as they are, numbers in
// decimal, separated by blanks; to the listener when there is one, and to
// the log ("contract 1: TAG Operation ...") in every case.
class CallText {
 public:
  // Meant to be used as a temporary: the arguments are added in a chain, and the destructor sends
  // the finished line at the end of the statement. CallText(u"SND SetSoundVolume").Add(7) thus
  // reports "SND SetSoundVolume 7" exactly once.
  explicit CallText(const char16_t* operation) { Add(operation); }
  CallText& Add(const char16_t* text) {
    // The blank goes before an argument and not before the operation's name, when the buffer is
    // still empty. An empty text adds just the blank, so the line shows that an argument was
    // passed.
    if (m_nLength > 0) Put(u' ');
    for (const char16_t* c = text != nullptr ? text : u"(null)"; *c != 0; ++c) Put(*c);
    return *this;
  }
  CallText& Add(int32_t value) {
    char16_t digits[16];
    int32_t n = 0;
    // The unsigned negation keeps the lowest int32_t correct. The digits come out in reverse and
    // are written from the last one back, so 42 is stored as '2', '4' and output as "42".
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
      digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (m_nLength > 0) Put(u' ');
    if (value < 0) Put(u'-');
    while (n > 0) Put(digits[--n]);
    return *this;
  }
  ~CallText() {
    // Put stops at 255 characters, so there is always room for this terminator in the 256.
    m_szText[m_nLength] = 0;
    if (s_pCalls != nullptr) s_pCalls->Value(u"call", m_szText);
    dbgPrintInfo(u"contract 1: %s", m_szText);
  }
  CallText(const CallText&) = delete;
  CallText& operator=(const CallText&) = delete;

 private:
  void Put(char16_t c) {
    // Characters beyond 255 are dropped, so a very long argument gives a shortened line.
    if (m_nLength < 255) m_szText[m_nLength++] = c;
  }
  char16_t m_szText[256];
  int32_t m_nLength = 0;
};

class SoundManager final : public sndISoundManagerClass {
 public:
  void SetDirectory(const char16_t* soundFolder) override { CallText(u"SND SetDirectory").Add(soundFolder); }
  void SetSoundVolume(int32_t volume) override { CallText(u"SND SetSoundVolume").Add(volume); }
  void SetSecondaryVolume(int32_t volume) override { CallText(u"SND SetSecondaryVolume").Add(volume); }
};

class ObjectManager final : public objIObjectManagerClass {
 public:
  void Initialize(const char16_t* initFile) override { CallText(u"OBJ Initialize").Add(initFile); }
  void Shutdown() override { CallText(u"OBJ Shutdown"); }
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    CallText(u"OBJ SetDirectories").Add(start).Add(user);
  }
};

class TerrainEngine final : public terITerrainEngineClass {
 public:
  void Initialize() override { CallText(u"TER Initialize"); }
  void Shutdown() override { CallText(u"TER Shutdown"); }
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    CallText(u"TER SetDirectories").Add(start).Add(user);
  }
};

class ControlMap final : public ctlIControlMapClass {
 public:
  void SetDirectory(const char16_t* controlsFolder) override { CallText(u"CTL SetDirectory").Add(controlsFolder); }
};

class MissionManager final : public mmgIMissionManagerClass {
 public:
  void Initialize(const char16_t* initFile) override { CallText(u"MMG Initialize").Add(initFile); }
  void Shutdown() override { CallText(u"MMG Shutdown"); }
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    CallText(u"MMG SetDirectories").Add(start).Add(user);
  }
  void SetMissionsDirectory(const char16_t* folder) override { CallText(u"MMG SetMissionsDirectory").Add(folder); }
  void SetCampaignsDirectory(const char16_t* folder) override { CallText(u"MMG SetCampaignsDirectory").Add(folder); }
  void SetNetworkLayer(const char16_t* moduleName) override { CallText(u"MMG SetNetworkLayer").Add(moduleName); }
  void SetPilotDataDirectory(const char16_t* folder) override { CallText(u"MMG SetPilotDataDirectory").Add(folder); }
  void SetPilotListFile(const char16_t* file) override { CallText(u"MMG SetPilotListFile").Add(file); }
  void SetSharedDirectory(const char16_t* folder) override { CallText(u"MMG SetSharedDirectory").Add(folder); }
};

class MenuSystem final : public mnuIMenuSystemClass {
 public:
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    CallText(u"MNU SetDirectories").Add(start).Add(user);
  }
  int32_t Run(const char16_t* initFile, const char16_t* startScreen, int32_t* forceDX9) override {
    // The incoming value is reported, with -1 standing for a null pointer. The line is sent when
    // this statement ends, before the next one overwrites the value with 1 for the caller to see.
    CallText(u"MNU Run").Add(initFile).Add(startScreen).Add(forceDX9 != nullptr ? *forceDX9 : -1);
    if (forceDX9 != nullptr) *forceDX9 = 1;
    // The operations that return a number each give a different one, 11 and 12 here, 21 and 22 in
    // the flight engine, so the caller can also tell by the result which slot it reached.
    return 11;
  }
  int32_t CheckBuild(const char16_t* buildDate) override {
    CallText(u"MNU CheckBuild").Add(buildDate);
    return 12;
  }
};

class FlightEngine final : public fltIFlightEngineClass {
 public:
  void SetDirectories(const char16_t* start, const char16_t* user) override {
    CallText(u"FLT SetDirectories").Add(start).Add(user);
  }
  int32_t Run(const char16_t* initFile) override {
    CallText(u"FLT Run").Add(initFile);
    return 21;
  }
  void SetScreenShotDirectory(const char16_t* folder) override { CallText(u"FLT SetScreenShotDirectory").Add(folder); }
  int32_t CheckBuild(const char16_t* buildDate) override {
    CallText(u"FLT CheckBuild").Add(buildDate);
    return 22;
  }
};

class MissionScreens final : public msnIMissionScreensClass {
 public:
  void GetNextScreen(char16_t* buffer, int32_t capacity) override {
    // Only the capacity is reported, because the buffer is for output and its content before the
    // call has no meaning.
    CallText(u"MSN GetNextScreen").Add(capacity);
    CopyString(buffer, u"NextScreen", capacity);
  }
  void SetSpeechFiles(const char16_t* userSpeechFolder, const char16_t* dataFile, const char16_t* textFile) override {
    CallText(u"MSN SetSpeechFiles").Add(userSpeechFolder).Add(dataFile).Add(textFile);
  }
};

class InputManager final : public inpIInputManagerClass {
 public:
  void SetActive(int32_t active) override { CallText(u"INP SetActive").Add(active); }
};

class DisplayManager final : public dspIDisplayManagerClass {
 public:
  void SetActive(int32_t active) override { CallText(u"DSP SetActive").Add(active); }
};

class GraphicsEngine final : public gfxIGraphicsEngineClass {
 public:
  void SetActive(int32_t active) override { CallText(u"GFX SetActive").Add(active); }
};

class NetworkLayer final : public netINetworkLayerClass {
 public:
  void OnDeactivate() override { CallText(u"NET OnDeactivate"); }
};

// These objects are static because the registry keeps their addresses; they must exist until
// ExitDLL has taken their tags back.
SoundManager s_Sound;
ObjectManager s_Objects;
TerrainEngine s_Terrain;
ControlMap s_Controls;
MissionManager s_Missions;
MenuSystem s_Menu;
FlightEngine s_Flight;
MissionScreens s_Screens;
InputManager s_Input;
DisplayManager s_Display;
GraphicsEngine s_Graphics;
NetworkLayer s_Network;

struct Published {
  const char16_t* tag;
  void* iface;
};
// Each as the pointer to the interface class the shell casts it to.
const Published kPublished[] = {
    {kSoundManagerTag, static_cast<sndISoundManagerClass*>(&s_Sound)},
    {kObjectManagerTag, static_cast<objIObjectManagerClass*>(&s_Objects)},
    {kTerrainEngineTag, static_cast<terITerrainEngineClass*>(&s_Terrain)},
    {kControlMapTag, static_cast<ctlIControlMapClass*>(&s_Controls)},
    {kMissionManagerTag, static_cast<mmgIMissionManagerClass*>(&s_Missions)},
    {kMenuSystemTag, static_cast<mnuIMenuSystemClass*>(&s_Menu)},
    {kFlightEngineTag, static_cast<fltIFlightEngineClass*>(&s_Flight)},
    {kMissionScreensTag, static_cast<msnIMissionScreensClass*>(&s_Screens)},
    {kInputManagerTag, static_cast<inpIInputManagerClass*>(&s_Input)},
    {kDisplayManagerTag, static_cast<dspIDisplayManagerClass*>(&s_Display)},
    {kGraphicsEngineTag, static_cast<gfxIGraphicsEngineClass*>(&s_Graphics)},
    {kNetworkLayerTag, static_cast<netINetworkLayerClass*>(&s_Network)},
};

class Checks final : public tstIContractChecksClass {
 public:
  // The order is partly fixed. CheckOptions rewrites options.ini, which CheckOwnObjects loads
  // afterwards, and CheckApplication requests a quit that stays in force, so a check that needs
  // message pumping to report 1 belongs before it.
  int32_t RunChecks(tstIContractReportClass* report, const char16_t* folder) override {
    Checker check(report);
    intIInterfaceManagerClass* registry = g_pInterfaceManager;
    // Without the registry or a folder the other checks could not run, so the function ends here
    // with a result of 1.
    if (!check(u"attached", registry != nullptr && folder != nullptr)) return check.Failed();
    CheckModuleVariables(check, registry);
    CheckDebug(check);
    CheckMemory(check);
    CheckFileManager(check, folder);
    CheckRandom(check);
    CheckClock(check);
    CheckOptions(check, folder);
    CheckVersion(check, folder);
    CheckApplication(check);
    CheckContract(check);
    CheckRegistry(check, registry);
    CheckOwnObjects(check, folder);
    // Last: UnloadAllModules marks this module for the delayed unload.
    CheckLibraryManager(check);
    return check.Failed();
  }
  // The pointer is kept without taking ownership, so the caller has to pass null before its report
  // object goes away.
  void ListenForCalls(tstIContractReportClass* report) override { s_pCalls = report; }
};

Checks s_Checks;

}  // namespace

// Returns 0 when the module cannot be used and 1 when it is in place. Attaching comes first,
// because it fills the glue's variables that the log and the published objects rely on.
int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  if (AttachShell(u"Contract1", registry) == 0) return 0;
  if (registry->RegisterInterface(kContractChecksTag, static_cast<tstIContractChecksClass*>(&s_Checks), self) == 0) {
    // The module was already attached when its tag was refused, so it must detach before reporting
    // failure; nothing has been registered under its name at this point.
    DetachShell(g_szModuleName);
    return 0;
  }
  for (const Published& entry : kPublished) registry->RegisterInterface(entry.tag, entry.iface, self);
  return 1;
}

// Undoes InitDLL with the log line and the registry calls first, since both go through the glue,
// and the detach last.
int32_t ExitDLL() {
  dbgPrintInfo(u"contract 1: ExitDLL");
  // Cleared before the tags are taken back, so that a call arriving during the shutdown goes to
  // the log and not to a listener that may be gone.
  s_pCalls = nullptr;
  for (const Published& entry : kPublished) g_pInterfaceManager->UnregisterInterface(entry.tag);
  g_pInterfaceManager->UnregisterInterface(kContractChecksTag);
  DetachShell(g_szModuleName);
  return 1;
}
