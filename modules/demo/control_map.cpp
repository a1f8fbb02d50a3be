// ControlMap ("CTL"): the player's key bindings, from the control map in
// the controls folder that [ControlOptions] ControlMap of the options file
// names ("Default.ini", which the shell restores from "Default.bak"). Read
// on first use.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/path.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"ControlMap", u"Control"};
constexpr int32_t kChars = 260;

char16_t s_szFolder[kChars] = {};
iniFileClass s_Map;
bool s_bRead = false;

void ReadMap() {
  s_bRead = true;
  char16_t name[kChars];
  {
    demoOptions options;
    options.GetString(u"ControlOptions", u"ControlMap", u"Default.ini", name, kChars);
  }
  char16_t path[kChars];
  MakePath(s_szFolder, name, path, kChars);
  if (DemoReadSettings(s_Map, path)) {
    dbgPrintInfo(u"control map %s: %d keys bound", name, s_Map.GetKeyCount(u"Keys"));
  }
}

class Controls final : public ctlIDemoControlsClass {
 public:
  void SetDirectory(const char16_t* folder) override {
    CopyString(s_szFolder, folder, kChars);
    dbgPrintInfo(u"controls folder %s", s_szFolder);
  }
  int32_t GetBinding(const char16_t* action) override {
    if (!s_bRead) ReadMap();
    return s_Map.GetInt(u"Keys", action, 0);
  }
};

Controls s_Controls;
const demoPublished kTags[] = {{kControlMapTag, static_cast<ctlIControlMapClass*>(&s_Controls)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() {
  s_Map.Release();
  return DemoDetach(kWho, kTags, 1);
}
