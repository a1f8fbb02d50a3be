// GraphicsEngine ("GFX"): draws the flight into the main window (GDI on
// Windows, SDL on POSIX; the headless window has no pixels): the sky, the
// ground below a horizon that sinks as the aircraft climbs and sways with
// time, the title large and the status fields one a line. Stops drawing
// while the application is inactive.
#include <cmath>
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
constexpr uint32_t kSky = 0x2F5F9A;
constexpr uint32_t kGround = 0x3C5A28;
constexpr uint32_t kInk = 0xFFFFFF;
constexpr int32_t kMaxLines = 12;
constexpr int32_t kFieldChars = 128;

int32_t s_nActive = 1;
bool s_bDescribed = false;
int32_t s_nDrawn = 0;
int32_t s_nPainted = 0;
float s_fAltitude = 0.0f;
float s_fSeconds = 0.0f;

// The horizon for the present flight state, in thousandths of the height
// from the top: lower as the aircraft climbs, swaying slowly.
int32_t Horizon() {
  const float climb = std::fmin(std::fmax(s_fAltitude, 0.0f), 3000.0f) / 3000.0f;
  return static_cast<int32_t>(620.0f + 260.0f * climb + 45.0f * std::sin(s_fSeconds * 1.3f));
}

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
    if (DemoPaintsFrame(s_nDrawn) == 0) return 0;
    // The status fields are separated by two blanks: one a line (in fixed
    // storage: nothing is allocated per frame).
    static char16_t fields[kMaxLines][kFieldChars];
    const char16_t* lines[kMaxLines];
    int32_t count = 0;
    lines[count++] = title;
    lines[count++] = u"Esc: end the flight";
    for (const char16_t* at = status; at != nullptr && *at != u'\0' && count < kMaxLines;) {
      int32_t n = 0;
      char16_t* field = fields[count];
      while (at[n] != u'\0' && !(at[n] == u' ' && at[n + 1] == u' ')) {
        if (n < kFieldChars - 1) field[n] = at[n];
        ++n;
      }
      field[n < kFieldChars - 1 ? n : kFieldChars - 1] = u'\0';
      if (n > 0) lines[count++] = field;
      at += n;
      while (*at == u' ') ++at;
    }
    const demoPicture picture{DemoDimColour(kSky, brightness), DemoDimColour(kInk, brightness),
                              DemoDimColour(kGround, brightness), Horizon(), lines, count, 1};
    const int32_t painted = DemoPaintPicture(MainWindow(), picture);
    s_nPainted += painted;
    return painted;
  }
  void SetFlight(float altitude, float seconds) override {
    s_fAltitude = altitude;
    s_fSeconds = seconds;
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
  DemoPaintRelease();
  return DemoDetach(kWho, kTags, 1);
}
