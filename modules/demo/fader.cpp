// Fader ("FAD"): fades the picture in and out over the number of frames
// that "Fader.ini" of the phase's data catalog sets. Loaded by both phases,
// each with a catalog of its own, so the menu and the flight fade at their
// own pace.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"Fader", u"Fader"};
constexpr int32_t kFull = 255;

int32_t s_nFrames = 10;
int32_t s_nBrightness = 0;  // a phase starts black
int32_t s_nTarget = 0;
int32_t s_nFades = 0;

class Fader final : public fadIDemoFaderClass {
 public:
  void StartFade(int32_t fadeIn) override {
    s_nTarget = fadeIn ? kFull : 0;
    ++s_nFades;
  }
  int32_t StepFade() override {
    const int32_t step = (kFull + s_nFrames - 1) / s_nFrames;
    if (s_nBrightness < s_nTarget) {
      s_nBrightness = s_nBrightness + step > s_nTarget ? s_nTarget : s_nBrightness + step;
    } else if (s_nBrightness > s_nTarget) {
      s_nBrightness = s_nBrightness - step < s_nTarget ? s_nTarget : s_nBrightness - step;
    }
    return s_nBrightness;
  }
  int32_t IsFading() override { return s_nBrightness != s_nTarget ? 1 : 0; }
};

Fader s_Fader;
const demoPublished kTags[] = {{kDemoFaderTag, static_cast<fadIDemoFaderClass*>(&s_Fader)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  // A module may stay mapped between two loads: nothing is left from before.
  s_nFrames = 10;
  s_nBrightness = 0;
  s_nTarget = 0;
  s_nFades = 0;
  DemoAttach(kWho, self, registry, kTags, 1);
  iniFileClass settings;
  if (DemoReadSettings(settings, u"Fader.ini")) {
    const int32_t frames = settings.GetInt(u"Fader", u"Frames", s_nFrames);
    s_nFrames = frames < 1 ? 1 : frames;
  }
  dbgPrintInfo(u"fades over %d frames", s_nFrames);
  return 1;
}

int32_t ExitDLL() {
  dbgPrintInfo(u"%d fades", s_nFades);
  return DemoDetach(kWho, kTags, 1);
}
