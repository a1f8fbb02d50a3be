// ParticleSystem ("PRT"): short-lived particles, as many as
// "ParticleSystem.ini" of the flight data catalog allows, each living its
// lifetime give or take a random share ("RND").
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "interfaces/rnd_random.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"

// Tracks particles as nothing more than the seconds each has left. Emit adds lifetimes at the end
// of s_Life up to s_nLimit, Update ages them and drops the expired ones, and InitDLL resets the
// state and reads the settings Emit works with.
KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"ParticleSystem", u"Particl"};
constexpr int32_t kCapacity = 1024;

float s_Life[kCapacity];  // seconds left, for the first s_nAlive entries
int32_t s_nAlive = 0;
int32_t s_nLimit = 256;
float s_fLifetime = 1.5f;
float s_fJitter = 0.5f;
int32_t s_nEmitted = 0;
int32_t s_nPeak = 0;

float Lifetime() {
  // A draw of 0.25 with a jitter of 0.5 gives a spread of -0.25, so 1.5 seconds become 1.125.
  // Without a random module the spread is 0.
  const float spread = g_pRandom != nullptr ? g_pRandom->GetRandomFloat(2.0f * s_fJitter) - s_fJitter : 0.0f;
  const float life = s_fLifetime * (1.0f + spread);
  return life > 0.05f ? life : 0.05f;
}

class Particles final : public prtIDemoParticlesClass {
 public:
  int32_t Emit(int32_t count) override {
    int32_t added = 0;
    while (added < count && s_nAlive < s_nLimit) {
      s_Life[s_nAlive++] = Lifetime();
      ++added;
    }
    s_nEmitted += added;
    if (s_nAlive > s_nPeak) s_nPeak = s_nAlive;
    return added;
  }
  int32_t Update(float seconds) override {
    for (int32_t i = 0; i < s_nAlive;) {
      s_Life[i] -= seconds;
      if (s_Life[i] <= 0.0f) {
        // The index stays put because the entry moved in from the end has not been aged yet. Lives
        // of 0.1, 0.5 and 0.3 become 0.1 and 0.3 after 0.2 seconds.
        s_Life[i] = s_Life[--s_nAlive];  // order does not matter
      } else {
        ++i;
      }
    }
    return s_nAlive;
  }
};

Particles s_Particles;
const demoPublished kTags[] = {{kDemoParticlesTag, static_cast<prtIDemoParticlesClass*>(&s_Particles)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  s_nAlive = s_nEmitted = s_nPeak = 0;
  s_nLimit = 256;
  s_fLifetime = 1.5f;
  s_fJitter = 0.5f;
  DemoAttach(kWho, self, registry, kTags, 1);
  iniFileClass settings;
  if (DemoReadSettings(settings, u"ParticleSystem.ini")) {
    const int32_t limit = settings.GetInt(u"Particles", u"MaxParticles", s_nLimit);
    // Emit has no other check against the size of s_Life, so the limit must stay within 0 to
    // kCapacity: 2000 becomes 1024 and -5 becomes 0.
    s_nLimit = limit < 0 ? 0 : (limit > kCapacity ? kCapacity : limit);
    s_fLifetime = settings.GetFloat(u"Particles", u"Lifetime", s_fLifetime);
    s_fJitter = settings.GetFloat(u"Particles", u"Jitter", s_fJitter);
  }
  return 1;
}

int32_t ExitDLL() {
  dbgPrintInfo(u"particles: %d emitted, at most %d at once", s_nEmitted, s_nPeak);
  return DemoDetach(kWho, kTags, 1);
}
