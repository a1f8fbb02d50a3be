// ViewManager ("VEW"): the camera, which follows the aircraft in the view
// that "ViewManager.ini" of the flight data catalog sets.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/format.h"
#include "util/wide_string.h"

// Keeps the camera's height in file-level state that one published view object works on. InitDLL
// sets the defaults, publishes the object and then lays the settings over them; each Update
// derives the height anew, and Describe formats the latest one. ExitDLL logs the update count
// before it detaches.
KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"ViewManager", u"View"};

char16_t s_szView[32] = {};
float s_fDistance = 30.0f;
float s_fHeight = 8.0f;
float s_fCameraZ = 0.0f;
int32_t s_nUpdates = 0;

class View final : public vewIDemoViewClass {
 public:
  void Update(float, float, float z) override {
    // Only z matters here: an aircraft at 100 m with the default 8 m puts the camera at 108 m.
    s_fCameraZ = z + s_fHeight;
    ++s_nUpdates;
  }
  void Describe(char16_t* out, int32_t capacity) override {
    // The casts cut towards zero, so 108.9 is shown as 108.
    FormatString(out, capacity, u"%s view %d m behind, camera at %d m", s_szView,
                 static_cast<int32_t>(s_fDistance), static_cast<int32_t>(s_fCameraZ));
  }
};

View s_View;
const demoPublished kTags[] = {{kDemoViewTag, static_cast<vewIDemoViewClass*>(&s_View)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  // These defaults must be set before the settings are read: the current values serve as fallbacks
  // for missing keys.
  CopyString(s_szView, u"Chase", 32);
  s_fDistance = 30.0f;
  s_fHeight = 8.0f;
  s_nUpdates = 0;
  DemoAttach(kWho, self, registry, kTags, 1);
  iniFileClass settings;
  if (DemoReadSettings(settings, u"ViewManager.ini")) {
    settings.GetString(u"View", u"Name", u"Chase", s_szView, 32);
    s_fDistance = settings.GetFloat(u"View", u"Distance", s_fDistance);
    s_fHeight = settings.GetFloat(u"View", u"Height", s_fHeight);
  }
  return 1;
}

int32_t ExitDLL() {
  dbgPrintInfo(u"%s view: %d updates", s_szView, s_nUpdates);
  return DemoDetach(kWho, kTags, 1);
}
