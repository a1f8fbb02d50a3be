// TextManager ("TXT"): the texts the player reads. A text table is an INI
// file with a section "Text", found like any file (the player's folder
// first, then the open catalogs: the phase's text catalog holds the
// phase's tables). Tables are read on first use and kept until the phase
// that owns their catalog says to forget them.
#include <cstdint>
#include <new>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"TextManager", u"Text"};
constexpr int32_t kTables = 8;
constexpr int32_t kNameChars = 64;

struct Table {
  char16_t szName[kNameChars];
  iniFileClass* pDocument;
};

Table s_Tables[kTables] = {};
int32_t s_nLookups = 0;

// The table of that name, read now when it is not held yet; null when
// every slot is taken or memory runs out.
iniFileClass* FindTable(const char16_t* name) {
  Table* free = nullptr;
  for (Table& t : s_Tables) {
    if (t.pDocument != nullptr && EqualStrings(t.szName, name, 0)) return t.pDocument;
    if (t.pDocument == nullptr && free == nullptr) free = &t;
  }
  if (free == nullptr) {
    dbgPrintWarning(u"no room for the text table %s", name);
    return nullptr;
  }
  auto* document = new (std::nothrow) iniFileClass();
  if (document == nullptr) return nullptr;
  if (DemoReadSettings(*document, name)) {
    dbgPrintInfo(u"text table %s: %d texts", name, document->GetKeyCount(u"Text"));
  }
  CopyString(free->szName, name, kNameChars);
  free->pDocument = document;  // kept even when unread, so a missing table is reported once
  return document;
}

class Text final : public txtIDemoTextClass {
 public:
  int32_t GetText(const char16_t* table, const char16_t* key, char16_t* out, int32_t capacity) override {
    ++s_nLookups;
    iniFileClass* document = IsEmpty(table) ? nullptr : FindTable(table);
    if (document != nullptr) {
      document->GetString(u"Text", key, u"", out, capacity);
      if (!IsEmpty(out)) return 1;
    }
    CopyString(out, key, capacity);
    return 0;
  }
  void ForgetTables() override {
    for (Table& t : s_Tables) {
      delete t.pDocument;
      t.pDocument = nullptr;
    }
  }
};

Text s_Text;
const demoPublished kTags[] = {{kDemoTextTag, static_cast<txtIDemoTextClass*>(&s_Text)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() {
  s_Text.ForgetTables();
  dbgPrintInfo(u"%d texts looked up", s_nLookups);
  return DemoDetach(kWho, kTags, 1);
}
