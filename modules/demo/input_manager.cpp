// InputManager ("INP"): the application's activation and the keys pressed
// in the main window, which it sees through a message callback of "APP"
// while anybody pumps messages.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "interfaces/app_application_shell.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"InputManager", u"Input"};
constexpr uint32_t kKeyDownMessage = 0x0100;  // WM_KEYDOWN
constexpr int32_t kQueueSize = 32;

int32_t s_nActive = 1;
int32_t s_Queue[kQueueSize];
int32_t s_nFirst = 0;
int32_t s_nWaiting = 0;
int32_t s_nPressed = 0;

// The window gets keys only while it has the focus, so every key that comes
// is kept; a full queue drops the newest.
void OnKeyDown(uintptr_t wParam, intptr_t) {
  if (s_nWaiting == kQueueSize) return;
  s_Queue[(s_nFirst + s_nWaiting) % kQueueSize] = static_cast<int32_t>(wParam & 0xFFFF);
  ++s_nWaiting;
  ++s_nPressed;
}

class Input final : public inpIDemoInputClass {
 public:
  void SetActive(int32_t active) override {
    if (active != s_nActive) dbgPrintInfo(u"activation %d", active);
    s_nActive = active;
  }
  int32_t GetActive() override { return s_nActive; }
  int32_t TakeKey() override {
    if (s_nWaiting == 0) return 0;
    const int32_t key = s_Queue[s_nFirst];
    s_nFirst = (s_nFirst + 1) % kQueueSize;
    --s_nWaiting;
    return key;
  }
};

Input s_Input;
const demoPublished kTags[] = {{kInputManagerTag, static_cast<inpIInputManagerClass*>(&s_Input)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  DemoAttach(kWho, self, registry, kTags, 1);
  if (g_pApplicationShell != nullptr) g_pApplicationShell->AddMessageCallback(kKeyDownMessage, &OnKeyDown);
  return 1;
}

int32_t ExitDLL() {
  if (g_pApplicationShell != nullptr) g_pApplicationShell->RemoveMessageCallback(kKeyDownMessage, &OnKeyDown);
  dbgPrintInfo(u"%d keys pressed", s_nPressed);
  return DemoDetach(kWho, kTags, 1);
}
