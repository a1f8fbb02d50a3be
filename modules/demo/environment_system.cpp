// EnvironmentSystem ("ENV"): the time of day, from the options' start time
// ([InstantAction] StartTime) running TimeScale times faster than real time,
// and a gusting wind ("EnvironmentSystem.ini" of the flight data catalog).
#include <cmath>
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/format.h"

// Keeps a time of day and a wind in file-scope variables and offers them through the one object
// published under kDemoEnvironmentTag. InitDLL first sets defaults, then reads the settings, then
// sets the clock from the player's options. After that Update alone moves time forward, and
// GetClock and GetWind work out their answers from the stored values when asked.
KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"EnvironmentSystem", u"Environ"};
constexpr double kDay = 86400.0;

double s_fClock = 12.0 * 3600.0;  // seconds since midnight
double s_fElapsed = 0.0;
float s_fTimeScale = 1.0f;
float s_fWind = 0.0f;
float s_fGust = 0.0f;

// "HH:MM:SS" (or "HH:MM") as seconds since midnight; noon when unreadable.
double ParseTime(const char16_t* text) {
  int32_t parts[3] = {0, 0, 0};
  int32_t n = 0;
  bool digits = false;
  for (const char16_t* p = text; *p != u'\0' && n < 3; ++p) {
    if (*p >= u'0' && *p <= u'9') {
      parts[n] = parts[n] * 10 + (*p - u'0');
      digits = true;
    } else if (*p == u':' && digits) {
      ++n;
      digits = false;
    } else {
      return 12.0 * 3600.0;
    }
  }
  // Ranges are checked only once the text is read, so "24:00" gives noon too. "06:30" leaves the
  // seconds at 0 and gives 6 * 3600 + 30 * 60 = 23400.
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return 12.0 * 3600.0;
  return parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
}

class Environment final : public envIDemoEnvironmentClass {
 public:
  void Update(float seconds) override {
    // Counts unscaled seconds, so TimeScale speeds up the clock but not the gusts.
    s_fElapsed += seconds;
    // The remainder wraps the clock at midnight: 86390 plus 0.5 s at scale 60 is 86420, which
    // becomes 20.
    s_fClock = std::fmod(s_fClock + seconds * s_fTimeScale, kDay);
  }
  void GetClock(char16_t* out, int32_t capacity) override {
    // Whole minutes, rounded down: 45296 s is 754 minutes, shown as 12:34.
    const int32_t minutes = static_cast<int32_t>(s_fClock / 60.0);
    FormatString(out, capacity, u"%02d:%02d", minutes / 60, minutes % 60);
  }
  float GetWind() override {
    // The gust swings around the steady wind about every 9 seconds; wind 5 with gust 2 stays
    // between 3 and 7.
    return s_fWind + s_fGust * static_cast<float>(std::sin(s_fElapsed * 0.7));
  }
};

Environment s_Environment;
const demoPublished kTags[] = {{kDemoEnvironmentTag, static_cast<envIDemoEnvironmentClass*>(&s_Environment)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  // Reset before reading, because the current values serve as fallbacks for keys the settings
  // leave out.
  s_fElapsed = 0.0;
  s_fTimeScale = 1.0f;
  s_fWind = s_fGust = 0.0f;
  DemoAttach(kWho, self, registry, kTags, 1);
  iniFileClass settings;
  if (DemoReadSettings(settings, u"EnvironmentSystem.ini")) {
    s_fTimeScale = settings.GetFloat(u"Environment", u"TimeScale", s_fTimeScale);
    s_fWind = settings.GetFloat(u"Environment", u"Wind", s_fWind);
    s_fGust = settings.GetFloat(u"Environment", u"Gust", s_fGust);
  }
  char16_t start[32];
  {
    demoOptions options;
    options.GetString(u"InstantAction", u"StartTime", u"12:00:00", start, 32);
  }
  s_fClock = ParseTime(start);
  char16_t now[16];
  s_Environment.GetClock(now, 16);
  dbgPrintInfo(u"time of day %s, wind %d m/s", now, static_cast<int32_t>(s_fWind));
  return 1;
}

int32_t ExitDLL() {
  char16_t now[16];
  s_Environment.GetClock(now, 16);
  dbgPrintInfo(u"the flight ends at %s", now);
  return DemoDetach(kWho, kTags, 1);
}
