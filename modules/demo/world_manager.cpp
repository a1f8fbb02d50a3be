// WorldManager ("WLD"): the player's aircraft flying over the terrain. It
// starts at the point "WorldManager.ini" of the flight data catalog gives,
// climbs at the aircraft's climb rate ("OBJ") to its cruise height above
// the ground ("TER") and flies on at the aircraft's cruise speed.
#include <cmath>
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/wide_string.h"

// Moves one aircraft in a straight line over the terrain, with its whole state in file-level
// variables. InitDLL loads the start point, heading and cruise height; StartWorld takes speed and
// climb rate from the object list and puts the aircraft on the ground; each Update then advances
// it. Until a StartWorld succeeds the speed is zero and Update does nothing.
KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"WorldManager", u"World"};

struct Settings {
  float startX = 0.0f;
  float startY = 0.0f;
  float heading = 90.0f;  // degrees, 0 north (+y), 90 east (+x)
  float cruiseHeight = 1000.0f;
};

Settings s_Settings;
float s_fX = 0.0f, s_fY = 0.0f, s_fZ = 0.0f;
float s_fSpeed = 0.0f;  // m/s
float s_fClimb = 0.0f;  // m/s
float s_fDistance = 0.0f;
char16_t s_szAircraft[32] = {};

// Gets the terrain anew for each query and answers 0 when there is none, so the flight then runs
// over flat ground.
float Ground(float x, float y) {
  demoHeld<terIDemoTerrainClass> terrain(kTerrainEngineTag);
  return terrain ? terrain->GetGroundHeight(x, y) : 0.0f;
}

class World final : public wldIDemoWorldClass {
 public:
  int32_t StartWorld(const char16_t* aircraft) override {
    demoHeld<objIDemoObjectsClass> objects(kObjectManagerTag);
    const objDemoObject* object = objects ? objects->FindObject(aircraft) : nullptr;
    // Returning before any state is written leaves a flight already under way untouched when the
    // name is unknown.
    if (object == nullptr) {
      dbgPrintError(u"no aircraft %s in the object list!", aircraft);
      return 0;
    }
    CopyString(s_szAircraft, object->szName, 32);
    // The list gives km/h while Update works in m/s: 720 km/h becomes 200 m/s.
    s_fSpeed = object->fCruiseSpeed / 3.6f;
    s_fClimb = object->fClimbRate;
    s_fX = s_Settings.startX;
    s_fY = s_Settings.startY;
    s_fZ = Ground(s_fX, s_fY);
    s_fDistance = 0.0f;
    dbgPrintInfo(u"%s (%s) takes off at %d m, %d km/h", object->szName, object->szTitle,
                 static_cast<int32_t>(s_fZ), static_cast<int32_t>(object->fCruiseSpeed));
    return 1;
  }
  void Update(float seconds) override {
    if (seconds <= 0.0f || s_fSpeed <= 0.0f) return;
    const float radians = s_Settings.heading * 3.14159265f / 180.0f;
    const float step = s_fSpeed * seconds;
    // The heading turns clockwise from north, so sine drives x and cosine y: at 90 degrees the
    // whole step goes into x.
    s_fX += step * std::sin(radians);
    s_fY += step * std::cos(radians);
    // Kept in kilometres: 200 m/s for 5 s adds 1.
    s_fDistance += step / 1000.0f;
    const float ground = Ground(s_fX, s_fY);
    const float cruise = ground + s_Settings.cruiseHeight;
    // The climb stops at the cruise height: from 1195 m at 10 m/s, one second with a cruise height
    // of 1200 m ends at 1200, not 1205. Where the ground falls away the aircraft keeps its height,
    // as nothing here lowers it.
    if (s_fZ < cruise) s_fZ = std::fmin(cruise, s_fZ + s_fClimb * seconds);
    if (s_fZ < ground) s_fZ = ground;  // hills rise faster than it climbs
  }
  void GetPosition(float* x, float* y, float* z) override {
    if (x) *x = s_fX;
    if (y) *y = s_fY;
    if (z) *z = s_fZ;
  }
  float GetDistance() override { return s_fDistance; }
};

World s_World;
const demoPublished kTags[] = {{kDemoWorldTag, static_cast<wldIDemoWorldClass*>(&s_World)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  s_Settings = Settings{};
  s_fSpeed = s_fClimb = s_fDistance = 0.0f;
  SetEmpty(s_szAircraft);
  DemoAttach(kWho, self, registry, kTags, 1);
  iniFileClass settings;
  if (DemoReadSettings(settings, u"WorldManager.ini")) {
    s_Settings.startX = settings.GetFloat(u"World", u"StartX", s_Settings.startX);
    s_Settings.startY = settings.GetFloat(u"World", u"StartY", s_Settings.startY);
    s_Settings.heading = settings.GetFloat(u"World", u"Heading", s_Settings.heading);
    s_Settings.cruiseHeight = settings.GetFloat(u"World", u"CruiseHeight", s_Settings.cruiseHeight);
  }
  return 1;
}

int32_t ExitDLL() {
  // The name is set only by a successful StartWorld, so a run without a flight logs no summary.
  if (!IsEmpty(s_szAircraft)) {
    dbgPrintInfo(u"%s flew %d m at last %d m high", s_szAircraft, static_cast<int32_t>(s_fDistance * 1000.0f),
                 static_cast<int32_t>(s_fZ));
  }
  return DemoDetach(kWho, kTags, 1);
}
