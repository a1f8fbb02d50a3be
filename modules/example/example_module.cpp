// The example module: attaches to the shell, publishes "EXM" with its own
// handle as owner, keeps a small in-memory INI document of settings and
// reports through the shell's log.
#include <cstdint>

#include "example_interface.h"
#include <kestrova/glue/attach.h>
#include <kestrova/glue/messages.h>
#include <kestrova/glue/module_export.h>
#include <kestrova/glue/module_variables.h>
#include <kestrova/ini/ini_file.h>
#include <kestrova/interfaces/int_interface_manager.h>
#include <kestrova/interfaces/kv_types.h>
#include <kestrova/util/format.h>

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr char16_t kName[] = u"Example";  // at most seven characters
constexpr char16_t kTag[] = u"EXM";

class Example final : public exmIExampleClass {
 public:
  int32_t Greet(char16_t* out, int32_t size) override {
    ++m_nGreetings;
    char16_t greeting[64];
    m_pSettings->GetString(u"Example", u"Greeting", u"Hello", greeting, 64);
    return FormatString(out, size, u"%s from %s (glue of %s)", greeting, g_szModuleName, GetBuildDateText());
  }
  int32_t GreetCount() override { return m_nGreetings; }

  // Settings that live in memory only: no file is read or written.
  void Open() {
    m_pSettings = new iniFileClass(u"Example", 0, 1);
    m_pSettings->SetString(u"Example", u"Greeting", u"Hello");
  }
  void Close() {
    delete m_pSettings;
    m_pSettings = nullptr;
  }

 private:
  iniFileClass* m_pSettings = nullptr;
  int32_t m_nGreetings = 0;
};

Example s_Example;

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  if (AttachShell(kName, registry) == 0) return 0;
  s_Example.Open();
  registry->RegisterInterface(kTag, static_cast<exmIExampleClass*>(&s_Example), self);
  dbgPrintInfo(u"Example module loaded...");
  return 1;
}

int32_t ExitDLL() {
  g_pInterfaceManager->UnregisterInterface(kTag);
  s_Example.Close();
  dbgPrintInfo(u"Example module unloaded...");
  return DetachShell(kName);
}
