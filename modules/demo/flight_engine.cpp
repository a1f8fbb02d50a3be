// FlightEngine ("FLT"): the flight. Its settings are the flight file
// ([FlightEngine] InitFile, "FlightEngine.ini" in the flight data catalog
// unless the player's flight folder holds one):
//
//   [Flight]  Frames=240      frames the flight lasts
//             FrameTime=10    milliseconds per frame (paced by "CLK")
//             Result=0        what Run returns: 0 back to the menu
//
// Every frame moves the world, the time of day, the particles, the camera
// and the messages, and the graphics engine draws it; the mission ("MMG")
// names the aircraft, and is told when the flight is over. The bound Quit
// key ends the flight early (back to the menu); a quit request seen while
// pumping messages ends the program. [Demo] FlightModule of the shell
// settings file names a module loaded with each flight engine and unloaded
// with it (the soak's SoakTls).
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "ini/ini_file.h"
#include "interfaces/dll_library_manager.h"
#include "modules/demo/common/demo_frames.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"FlightEngine", u"Flight"};
constexpr int32_t kChars = 260;
constexpr int32_t kEnd = 1;
constexpr int32_t kUnattendedFrames = 240;  // a flight's frames at most in unattended rounds

char16_t s_szStart[kChars] = {};
// [Demo] FlightModule=NAME of the shell settings file: a module of the
// tester's loaded with each flight engine and unloaded with it (the soak's
// SoakTls, tests/soak); empty when none is named or it did not load.
char16_t s_szFlightModule[kChars] = {};
char16_t s_szUser[kChars] = {};
char16_t s_szScreenShots[kChars] = {};

// The flight's partners for one Run.
struct Partners {
  Partners()
      : missions(kMissionManagerTag),
        world(kDemoWorldTag),
        environment(kDemoEnvironmentTag),
        particles(kDemoParticlesTag),
        view(kDemoViewTag),
        messages(kDemoMessagesTag),
        speech(kDemoSpeechTag),
        fader(kDemoFaderTag),
        graphics(kGraphicsEngineTag),
        sound(kSoundManagerTag),
        input(kInputManagerTag),
        controls(kControlMapTag),
        text(kDemoTextTag) {}
  demoHeld<mmgIDemoMissionsClass> missions;
  demoHeld<wldIDemoWorldClass> world;
  demoHeld<envIDemoEnvironmentClass> environment;
  demoHeld<prtIDemoParticlesClass> particles;
  demoHeld<vewIDemoViewClass> view;
  demoHeld<msgIDemoMessagesClass> messages;
  demoHeld<spcIDemoSpeechClass> speech;
  demoHeld<fadIDemoFaderClass> fader;
  demoHeld<gfxIDemoGraphicsClass> graphics;
  demoHeld<sndIDemoSoundClass> sound;
  demoHeld<inpIDemoInputClass> input;
  demoHeld<ctlIDemoControlsClass> controls;
  demoHeld<txtIDemoTextClass> text;

  // What each module missing from the flight would leave out.
  bool Complete() const {
    return missions && world && environment && particles && view && messages && speech && fader &&
           graphics && sound;
  }
};

// Something said on the radio and shown on screen.
void Announce(Partners& with, const char16_t* key) {
  with.speech->Say(key);
  with.messages->Post(key);
}

// The status line of a frame.
std::u16string Status(Partners& with, int32_t particles, float flown) {
  float x = 0, y = 0, z = 0;
  with.world->GetPosition(&x, &y, &z);
  char16_t clock[16];
  char16_t view[96];
  char16_t message[128];
  with.environment->GetClock(clock, 16);
  with.view->Describe(view, 96);
  with.messages->GetShown(message, 128);
  const int32_t tenths = static_cast<int32_t>(flown * 10.0f);
  return FormatToString(u"%s  flight time %d.%d s  alt %d m  %d m flown  wind %d m/s  %d particles  %s  %s", clock,
                        tenths / 10, tenths % 10,
                        static_cast<int32_t>(z), static_cast<int32_t>(with.world->GetDistance() * 1000.0f),
                        static_cast<int32_t>(with.environment->GetWind()), particles, view, message);
}

class Flight final : public fltIFlightEngineClass {
 public:
  void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) override {
    CopyString(s_szStart, startFolder, kChars);
    CopyString(s_szUser, userFolder, kChars);
  }

  int32_t Run(const char16_t* initFile) override {
    DemoReportCatalogs(u"FlightEngine");
    iniFileClass flight;
    if (!DemoReadSettings(flight, initFile)) {
      dbgPrintError(u"no flight in %s!", initFile);
      return kEnd;
    }
    // Unattended rounds fly at most the 240 frames of a short flight.
    const int32_t length = flight.GetInt(u"Flight", u"Frames", 240);
    const int32_t frames = DemoSoakRounds() > 0 && length > kUnattendedFrames ? kUnattendedFrames : length;
    const int32_t frameTime = flight.GetInt(u"Flight", u"FrameTime", 10);
    const int32_t result = flight.GetInt(u"Flight", u"Result", 0);

    Partners with;
    demoFramePacer pacer;
    if (!with.Complete() || !pacer.Ready()) {
      dbgPrintError(u"the flight lacks one of its modules!");
      return kEnd;
    }
    const char16_t* title = with.missions->GetMissionTitle();
    char16_t aircraft[32];
    CopyString(aircraft, with.missions->GetMissionAircraft(), 32);
    if (IsEmpty(aircraft)) {
      demoOptions options;
      options.GetString(u"InstantAction", u"AircraftType", u"SPAD13", aircraft, 32);
    }
    dbgPrintInfo(u"flight \"%s\" in a %s, %d frames of %d ms", title, aircraft, frames, frameTime);
    if (!with.world->StartWorld(aircraft)) return kEnd;
    const int32_t quitKey = with.controls ? with.controls->GetBinding(u"Quit") : 0;

    with.fader->StartFade(1);
    with.sound->PlayCue(u"Engine");
    Announce(with, u"Takeoff");
    pacer.Begin();
    int32_t painted = 0;
    int32_t frame = 0;
    float flown = 0.0f;  // seconds
    bool quit = false;
    for (; frame < frames; ++frame) {
      if (!PumpMessages()) {
        quit = true;
        break;
      }
      if (quitKey != 0 && with.input && with.input->TakeKey() == quitKey) {
        dbgPrintInfo(u"the player ends the flight");
        break;
      }
      const float seconds = frame == 0 ? frameTime / 1000.0f : pacer.DeltaSeconds();
      flown += seconds;
      with.world->Update(seconds);
      with.environment->Update(seconds);
      with.messages->Update(seconds);
      if (frame < frames / 2) with.particles->Emit(4);  // smoke of the climb
      const int32_t alive = with.particles->Update(seconds);
      float x = 0, y = 0, z = 0;
      with.world->GetPosition(&x, &y, &z);
      with.view->Update(x, y, z);
      if (frame == frames / 2) Announce(with, u"Waypoint");
      if (frame == frames - frames / 5) {
        Announce(with, u"Landing");
        with.fader->StartFade(0);
      }
      const std::u16string status = Status(with, alive, flown);
      with.graphics->SetFlight(z, flown);
      painted += with.graphics->DrawFrame(title, status.c_str(), with.fader->StepFade());
      pacer.EndFrame(static_cast<uint32_t>(frameTime));
    }
    const uint32_t ms = pacer.Elapsed();
    dbgPrintInfo(u"flight: %d frames in %u ms (%.1f per second), %d painted", frame, ms,
                 ms > 0 ? frame * 1000.0 / ms : 0.0, painted);
    with.missions->CompleteMission(quit ? 0 : 1);
    if (with.text) with.text->ForgetTables();  // the flight's text catalogs close with the phase
    return quit ? kEnd : result;
  }

  void SetScreenShotDirectory(const char16_t* folder) override {
    CopyString(s_szScreenShots, folder, kChars);
    dbgPrintInfo(u"screenshots go to %s", s_szScreenShots);
  }

  int32_t CheckBuild(const char16_t* buildDate) override {
    if (IsEmpty(buildDate)) {
      dbgPrintError(u"the flight refuses a build without a date!");
      return 1;
    }
    return 0;
  }
};

Flight s_Flight;
const demoPublished kTags[] = {{kFlightEngineTag, static_cast<fltIFlightEngineClass*>(&s_Flight)}};

void LoadFlightModule() {
  SetEmpty(s_szFlightModule);
  char16_t path[kChars];
  MakePathExt(GetStartDirectory(), GetProgramName(), u"INI", path, kChars);
  iniFileClass settings;
  if (DemoReadSettings(settings, path) == 0) return;
  settings.GetString(u"Demo", u"FlightModule", u"", s_szFlightModule, kChars);
  if (!IsEmpty(s_szFlightModule) && g_pLibraryManager->LoadModule(s_szFlightModule) == 0) {
    SetEmpty(s_szFlightModule);
  }
}

void UnloadFlightModule() {
  if (!IsEmpty(s_szFlightModule)) g_pLibraryManager->UnloadModule(s_szFlightModule);
  SetEmpty(s_szFlightModule);
}

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  if (DemoAttach(kWho, self, registry, kTags, 1) == 0) return 0;
  LoadFlightModule();
  return 1;
}

int32_t ExitDLL() {
  UnloadFlightModule();
  return DemoDetach(kWho, kTags, 1);
}
