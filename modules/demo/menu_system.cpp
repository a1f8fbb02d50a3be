// MenuSystem ("MNU"): the menu. Its screens are sections of the menu file
// ([MenuSystem] InitFile, "MenuSystem.ini" in the menu data catalog unless
// the player's menu folder holds one):
//
//   [Menu]        FrameTime=16            milliseconds per frame
//   [MainScreen]  Title=MainTitle         key of the screen's title in MenuText.ini
//                 Frames=30               how long the screen stays
//                 Music=MenuTheme         sound cue started with the screen
//                 Next=BriefingScreen     the screen after it, or Flight
//                                         (Run returns 0) or Quit (nonzero)
//
// Each screen fades in, stays its frames (paced by "CLK" WaitFrame), fades
// out over its last frames (a quarter of them, at most 12) and goes on; the bound Select key goes on at once and the Quit key ends the
// program. A quit request seen while pumping messages ends the menu.
//
// Unattended rounds ([Demo] Rounds of the shell settings file, see
// DemoSoakRounds): a screen that would end the game starts another flight
// instead until that many flights have been flown, and no screen stays more
// than 30 frames.
#include <algorithm>
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "glue/shell_forwarders.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_frames.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"MenuSystem", u"Menu"};
constexpr int32_t kChars = 260;
constexpr int32_t kMaxScreens = 32;  // screens one Run may pass through
constexpr int32_t kFadeOutFrames = 12;  // at most, of a screen's frames
constexpr int32_t kUnattendedFrames = 30;  // a screen's frames at most in unattended rounds
constexpr int32_t kGoOn = 0;
constexpr int32_t kEnd = 1;

char16_t s_szStart[kChars] = {};
char16_t s_szUser[kChars] = {};

// The menu's partners for one Run.
struct Partners {
  Partners()
      : display(kDisplayManagerTag),
        fader(kDemoFaderTag),
        sound(kSoundManagerTag),
        text(kDemoTextTag),
        input(kInputManagerTag),
        controls(kControlMapTag),
        missions(kMissionManagerTag) {}
  demoHeld<dspIDemoDisplayClass> display;
  demoHeld<fadIDemoFaderClass> fader;
  demoHeld<sndIDemoSoundClass> sound;
  demoHeld<txtIDemoTextClass> text;
  demoHeld<inpIDemoInputClass> input;
  demoHeld<ctlIDemoControlsClass> controls;
  demoHeld<mmgIDemoMissionsClass> missions;
};

// Unattended rounds still to fly before the game may end.
int32_t RoundsToGo(const Partners& with) {
  const int32_t rounds = DemoSoakRounds();
  if (rounds == 0 || !with.missions) return 0;
  const int32_t flown = with.missions->GetFlightsFlown();
  return flown < rounds ? rounds - flown : 0;
}

enum class Leave { Timeout, Select, Quit, QuitRequested };

// Shows one screen for its frames.
Leave ShowScreen(iniFileClass& menu, const char16_t* screen, Partners& with, demoFramePacer& pacer,
                 int32_t frameTime) {
  char16_t titleKey[64];
  char16_t title[128];
  char16_t music[64];
  menu.GetString(screen, u"Title", screen, titleKey, 64);
  menu.GetString(screen, u"Music", u"", music, 64);
  // Unattended rounds hold no screen for a reader: at most a short stay.
  const int32_t held = menu.GetInt(screen, u"Frames", 30);
  const int32_t frames = DemoSoakRounds() > 0 ? std::min(held, kUnattendedFrames) : held;
  if (with.text) {
    with.text->GetText(u"MenuText.ini", titleKey, title, 128);
  } else {
    CopyString(title, titleKey, 128);
  }
  const int32_t selectKey = with.controls ? with.controls->GetBinding(u"Select") : 0;
  const int32_t quitKey = with.controls ? with.controls->GetBinding(u"Quit") : 0;

  if (with.display) with.display->ShowScreen(screen, title);
  if (with.fader) with.fader->StartFade(1);
  if (!IsEmpty(music) && with.sound) with.sound->PlayCue(music);

  pacer.Begin();
  Leave leave = Leave::Timeout;
  int32_t frame = 0;
  for (; frame < frames; ++frame) {
    if (!PumpMessages()) {
      leave = Leave::QuitRequested;
      break;
    }
    const int32_t key = with.input ? with.input->TakeKey() : 0;
    if (key != 0 && key == quitKey) {
      leave = Leave::Quit;
      break;
    }
    if (key != 0 && key == selectKey) {
      leave = Leave::Select;
      break;
    }
    // Held at full brightness until a short fade out at its end.
    if (with.fader && frame == frames - std::min(frames / 4, kFadeOutFrames)) with.fader->StartFade(0);
    const int32_t brightness = with.fader ? with.fader->StepFade() : 255;
    if (with.display) with.display->PresentFrame(static_cast<uint32_t>(frame), brightness);
    pacer.EndFrame(static_cast<uint32_t>(frameTime));
  }
  dbgPrintInfo(u"%s: %d frames in %u ms", screen, frame, pacer.Elapsed());
  return leave;
}

class Menu final : public mnuIMenuSystemClass {
 public:
  void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) override {
    CopyString(s_szStart, startFolder, kChars);
    CopyString(s_szUser, userFolder, kChars);
  }

  int32_t Run(const char16_t* initFile, const char16_t* startScreen, int32_t* forceDX9) override {
    DemoReportCatalogs(u"MenuSystem");
    iniFileClass menu;
    if (!DemoReadSettings(menu, initFile)) {
      dbgPrintError(u"no menu in %s!", initFile);
      return kEnd;
    }
    dbgPrintInfo(u"menu from %s, renderer %s", startScreen,
                 forceDX9 != nullptr && *forceDX9 ? u"DirectX 9 (forced)" : u"default");
    Partners with;
    demoFramePacer pacer;
    if (!pacer.Ready()) {
      dbgPrintError(u"no clock for the menu!");
      return kEnd;
    }
    const int32_t frameTime = menu.GetInt(u"Menu", u"FrameTime", 16);
    char16_t screen[64];
    CopyString(screen, startScreen, 64);
    if (!menu.HasSection(screen)) {
      dbgPrintWarning(u"no menu screen %s", screen);
      menu.GetString(u"Menu", u"FirstScreen", u"MainScreen", screen, 64);
    }

    int32_t result = kEnd;
    for (int32_t visited = 0; visited < kMaxScreens; ++visited) {
      const Leave leave = ShowScreen(menu, screen, with, pacer, frameTime);
      if (leave == Leave::QuitRequested || leave == Leave::Quit) {
        dbgPrintInfo(u"%s: %s", screen, leave == Leave::Quit ? u"the player quits" : u"quit requested");
        break;
      }
      char16_t next[64];
      menu.GetString(screen, u"Next", u"Quit", next, 64);
      if (EqualStrings(next, u"Quit", 0) && RoundsToGo(with) > 0) CopyString(next, u"Flight", 64);
      if (EqualStrings(next, u"Flight", 0)) {
        dbgPrintInfo(u"%s: on to a flight", screen);
        result = kGoOn;
        break;
      }
      if (EqualStrings(next, u"Quit", 0) || !menu.HasSection(next)) {
        dbgPrintInfo(u"%s: the menu ends the game", screen);
        break;
      }
      CopyString(screen, next, 64);
    }
    // The menu's text catalog closes with the phase.
    if (with.text) with.text->ForgetTables();
    return result;
  }

  int32_t CheckBuild(const char16_t* buildDate) override {
    if (IsEmpty(buildDate)) {
      dbgPrintError(u"the menu refuses a build without a date!");
      return 1;
    }
    dbgPrintInfo(u"build %s accepted", buildDate);
    return 0;
  }
};

Menu s_Menu;
const demoPublished kTags[] = {{kMenuSystemTag, static_cast<mnuIMenuSystemClass*>(&s_Menu)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() { return DemoDetach(kWho, kTags, 1); }
