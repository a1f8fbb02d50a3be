// GraphicsEngine ("GFX"): draws the flight into the main window (GDI on
// Windows; the POSIX window has no surface) and stops drawing while the
// application is inactive.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "interfaces/app_application_shell.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "modules/demo/common/demo_paint.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"GraphicsEngine", u"Graphic"};
constexpr uint32_t kSky = 0x4A78B0;
constexpr uint32_t kInk = 0xF4F0E0;

int32_t s_nActive = 1;
bool s_bDescribed = false;
int32_t s_nDrawn = 0;
int32_t s_nPainted = 0;

kvWindowHandle MainWindow() {
  return g_pApplicationShell != nullptr ? g_pApplicationShell->GetWindowHandle() : g_hWnd;
}

class Graphics final : public gfxIDemoGraphicsClass {
 public:
  void SetActive(int32_t active) override { s_nActive = active; }
  int32_t DrawFrame(const char16_t* title, const char16_t* status, int32_t brightness) override {
    if (!s_bDescribed) {
      s_bDescribed = true;
      demoOptions options;
      dbgPrintInfo(u"drawing at %dx%d, %d bits", options.GetInt(u"GraphicsOptions", u"DisplayWidth", 0),
                   options.GetInt(u"GraphicsOptions", u"DisplayHeight", 0),
                   options.GetInt(u"GraphicsOptions", u"DisplayDepth", 32));
    }
    if (s_nActive == 0) return 0;
    ++s_nDrawn;
    const char16_t* lines[] = {title, status};
    const int32_t painted =
        DemoPaintWindow(MainWindow(), DemoDimColour(kSky, brightness), DemoDimColour(kInk, brightness), lines, 2);
    s_nPainted += painted;
    return painted;
  }
};

Graphics s_Graphics;
const demoPublished kTags[] = {{kGraphicsEngineTag, static_cast<gfxIGraphicsEngineClass*>(&s_Graphics)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() {
  dbgPrintInfo(u"frames drawn: %d, painted: %d", s_nDrawn, s_nPainted);
  return DemoDetach(kWho, kTags, 1);
}
