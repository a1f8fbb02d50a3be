// DisplayManager ("DSP"): shows the menu's screens in the main window, in
// the colours of "DisplayManager.ini" (the menu data catalog): the screen's
// title large, the keys that work on it, and the frame. Paints nothing while
// the application is inactive.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "interfaces/app_application_shell.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "modules/demo/common/demo_paint.h"
#include "util/format.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"DisplayManager", u"Display"};

uint32_t s_nBackground = 0x101828;
uint32_t s_nInk = 0xE8E8E8;
int32_t s_nActive = 1;
char16_t s_szScreen[64] = {};
char16_t s_szTitle[128] = {};
int32_t s_nShown = 0;
int32_t s_nPainted = 0;

kvWindowHandle MainWindow() {
  return g_pApplicationShell != nullptr ? g_pApplicationShell->GetWindowHandle() : g_hWnd;
}

// What the screen showed, once it is left.
void ReportScreen() {
  if (IsEmpty(s_szScreen)) return;
  dbgPrintInfo(u"screen %s: %d frames shown, %d painted", s_szScreen, s_nShown, s_nPainted);
  SetEmpty(s_szScreen);
}

class Display final : public dspIDemoDisplayClass {
 public:
  void SetActive(int32_t active) override { s_nActive = active; }
  void ShowScreen(const char16_t* name, const char16_t* title) override {
    ReportScreen();
    CopyString(s_szScreen, name, 64);
    CopyString(s_szTitle, title, 128);
    s_nShown = 0;
    s_nPainted = 0;
    dbgPrintInfo(u"showing %s: \"%s\"", s_szScreen, s_szTitle);
  }
  int32_t PresentFrame(uint32_t frame, int32_t brightness) override {
    if (s_nActive == 0) return 0;
    ++s_nShown;
    if (DemoPaintsFrame(s_nShown) == 0) return 0;
    char16_t status[128];
    FormatString(status, 128, u"%s - frame %u", s_szScreen, frame);
    const char16_t* lines[] = {s_szTitle, u"Enter: next screen     Esc: quit the game", u"", status};
    const demoPicture picture{DemoDimColour(s_nBackground, brightness), DemoDimColour(s_nInk, brightness), 0, -1,
                              lines, 4, 1};
    const int32_t painted = DemoPaintPicture(MainWindow(), picture);
    s_nPainted += painted;
    return painted;
  }
};

Display s_Display;
const demoPublished kTags[] = {{kDisplayManagerTag, static_cast<dspIDisplayManagerClass*>(&s_Display)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  // A module may stay mapped between two loads: nothing is left from before.
  s_nBackground = 0x101828;
  s_nInk = 0xE8E8E8;
  SetEmpty(s_szScreen);
  DemoAttach(kWho, self, registry, kTags, 1);
  s_nActive = g_pApplicationShell != nullptr ? g_pApplicationShell->IsActive() : 1;
  iniFileClass settings;
  if (DemoReadSettings(settings, u"DisplayManager.ini")) {
    s_nBackground = settings.GetHex(u"Display", u"Background", s_nBackground) & 0xFFFFFFu;
    s_nInk = settings.GetHex(u"Display", u"Text", s_nInk) & 0xFFFFFFu;
  }
  return 1;
}

int32_t ExitDLL() {
  ReportScreen();
  DemoPaintRelease();
  return DemoDetach(kWho, kTags, 1);
}
