#pragma once
// What the demo game's modules offer one another, beyond what the shell
// calls. Two kinds:
//
// - A richer form of a tag the shell fetches ("INP", "SND", "CTL", "OBJ",
//   "GFX", "TER", "MMG", "DSP"): derived from the shell's interface, so the
//   shell's operations keep their slots and the demo's own follow them
//   (interfaces/game_modules.h).
// - Tags of the demo's own for the modules the shell fetches nothing from
//   (TextManager, Fader and the flight modules).
//
// Rules as in interfaces/game_modules.h: texts are UTF-16 and lent for the
// call; every operation runs on the main thread, between a GetInterface and
// its ReleaseInterface; no operation throws. A caller that keeps a use of a
// phase module's tag past the phase delays that module's unload, so the
// modules here hold each other's tags only while they run.
#include <cstdint>

#include "interfaces/game_modules.h"

// ---- Richer forms of the shell's tags ----

// "INP", InputManager: the activation and the keys pressed in the main
// window (seen through a message callback of "APP").
class inpIDemoInputClass : public inpIInputManagerClass {
 public:
  // The last activation value given to SetActive (1 before any).
  virtual int32_t GetActive() = 0;
  // The oldest key pressed and not yet taken (a Win32 virtual-key code), or
  // 0 when none waits. Keys arrive while somebody pumps messages.
  virtual int32_t TakeKey() = 0;
};

// "SND", SoundManager: sound cues of the phase's sound bank ("Sounds.ini",
// which the phase's data catalog holds).
class sndIDemoSoundClass : public sndISoundManagerClass {
 public:
  // Starts the cue named in section "Cues" of the sound bank: its sound file
  // is looked for in the sound folder, then in the open catalogs, and must
  // be a PCM WAVE file. 1 when it plays; 0 (reported) otherwise.
  virtual int32_t PlayCue(const char16_t* cue) = 0;
};

// "CTL", ControlMap: the player's key bindings.
class ctlIDemoControlsClass : public ctlIControlMapClass {
 public:
  // The key (virtual-key code) bound to action in section "Keys" of the
  // player's control map (the controls folder + [ControlOptions] ControlMap
  // of the options file, read on first use), or 0 when it is unbound.
  virtual int32_t GetBinding(const char16_t* action) = 0;
};

// One object of the object list, owned by the ObjectManager from its
// Initialize to its Shutdown.
struct objDemoObject {
  char16_t szName[32];    // its name in the list ("SPAD13")
  char16_t szTitle[64];   // what the player reads
  int32_t nRevision;      // of its definition: a later update catalog raises it
  float fCruiseSpeed;     // km/h
  float fClimbRate;       // m/s
};

// "OBJ", ObjectManager.
class objIDemoObjectsClass : public objIObjectManagerClass {
 public:
  virtual int32_t GetObjectCount() = 0;
  // The object of that name (without regard to case), or null.
  virtual const objDemoObject* FindObject(const char16_t* name) = 0;
};

// "GFX", GraphicsEngine: draws the flight into the main window.
class gfxIDemoGraphicsClass : public gfxIGraphicsEngineClass {
 public:
  // Draws one frame: a title line and a status line over the background,
  // dimmed to brightness (0 black .. 255 full). 1 when the window was
  // painted; 0 while the application is inactive or where there is nothing
  // to paint on (the headless POSIX window).
  virtual int32_t DrawFrame(const char16_t* title, const char16_t* status, int32_t brightness) = 0;
  // Where the aircraft is for the frames that follow: its height in metres
  // and the seconds flown, which move the horizon.
  virtual void SetFlight(float altitude, float seconds) = 0;
};

// "TER", TerrainEngine.
class terIDemoTerrainClass : public terITerrainEngineClass {
 public:
  // The map in use (its name in the terrain list), "" before Initialize.
  virtual const char16_t* GetMapName() = 0;
  // Height of the ground in metres at (x, y), metres from the map's origin.
  virtual float GetGroundHeight(float x, float y) = 0;
};

// "MMG", MissionManager.
class mmgIDemoMissionsClass : public mmgIMissionManagerClass {
 public:
  // The mission the next flight flies: its title and the aircraft.
  virtual const char16_t* GetMissionTitle() = 0;
  virtual const char16_t* GetMissionAircraft() = 0;
  // The flight of the present mission ended; the next call of "MSN"
  // GetNextScreen hands out its debriefing screen, and the next mission in
  // the list becomes the present one.
  virtual void CompleteMission(int32_t success) = 0;
  // The flights that ended (CompleteMission) since the module was loaded.
  virtual int32_t GetFlightsFlown() = 0;
};

// "DSP", DisplayManager: the menu's screens in the main window.
class dspIDemoDisplayClass : public dspIDisplayManagerClass {
 public:
  // The screen shown from now on: its name and the title the player reads.
  virtual void ShowScreen(const char16_t* name, const char16_t* title) = 0;
  // Paints frame number frame of the present screen at brightness (0..255):
  // 1 when painted (as gfxIDemoGraphicsClass::DrawFrame).
  virtual int32_t PresentFrame(uint32_t frame, int32_t brightness) = 0;
};

// ---- The demo's own tags ----

// "TXT", TextManager: the texts the player reads, from text tables (INI
// files of the open text catalogs, a section "Text" each).
inline constexpr char16_t kDemoTextTag[] = u"TXT";
class txtIDemoTextClass {
 public:
  // The text of key in table (a file name such as "MenuText.ini") into out
  // (capacity characters): 1 when found; else the key itself, 0. A table is
  // read once and kept until ForgetTables.
  virtual int32_t GetText(const char16_t* table, const char16_t* key, char16_t* out,
                          int32_t capacity) = 0;
  // Drops every table read (the phase that owned their catalogs ends).
  virtual void ForgetTables() = 0;
};

// "FAD", Fader: fades in and out over a number of frames ("Fader.ini" of
// the phase's data catalog).
inline constexpr char16_t kDemoFaderTag[] = u"FAD";
class fadIDemoFaderClass {
 public:
  // Starts a fade in (nonzero) or out (0) from the present brightness.
  virtual void StartFade(int32_t fadeIn) = 0;
  // Advances one frame: the brightness of this frame, 0 .. 255.
  virtual int32_t StepFade() = 0;
  // 1 while a fade is under way.
  virtual int32_t IsFading() = 0;
};

// "PRT", ParticleSystem: short-lived particles (smoke, sparks).
inline constexpr char16_t kDemoParticlesTag[] = u"PRT";
class prtIDemoParticlesClass {
 public:
  // Adds up to count particles (no more than the system's limit in all):
  // the number added.
  virtual int32_t Emit(int32_t count) = 0;
  // Ages every particle by seconds and removes those whose life is over:
  // the number alive.
  virtual int32_t Update(float seconds) = 0;
};

// "ENV", EnvironmentSystem: time of day and wind.
inline constexpr char16_t kDemoEnvironmentTag[] = u"ENV";
class envIDemoEnvironmentClass {
 public:
  virtual void Update(float seconds) = 0;
  // The time of day as "HH:MM" into out.
  virtual void GetClock(char16_t* out, int32_t capacity) = 0;
  // Wind in m/s.
  virtual float GetWind() = 0;
};

// "WLD", WorldManager: the player's aircraft over the terrain.
inline constexpr char16_t kDemoWorldTag[] = u"WLD";
class wldIDemoWorldClass {
 public:
  // Puts the aircraft of that name (an "OBJ" object) at its start point: 1,
  // or 0 when the object is unknown.
  virtual int32_t StartWorld(const char16_t* aircraft) = 0;
  virtual void Update(float seconds) = 0;
  // Position in metres: x and y from the map's origin, z above sea level.
  virtual void GetPosition(float* x, float* y, float* z) = 0;
  // Kilometres flown since StartWorld.
  virtual float GetDistance() = 0;
};

// "VEW", ViewManager: the camera.
inline constexpr char16_t kDemoViewTag[] = u"VEW";
class vewIDemoViewClass {
 public:
  // Follows the aircraft at (x, y, z).
  virtual void Update(float x, float y, float z) = 0;
  // What the camera shows, for the status line ("chase view, 30 m").
  virtual void Describe(char16_t* out, int32_t capacity) = 0;
};

// "MSG", MessageSystem: messages on screen for a while.
inline constexpr char16_t kDemoMessagesTag[] = u"MSG";
class msgIDemoMessagesClass {
 public:
  // Shows the text of key of the flight's text table: 1 when posted.
  virtual int32_t Post(const char16_t* key) = 0;
  virtual void Update(float seconds) = 0;
  // The newest message still on screen into out: 1, or 0 and "" when none.
  virtual int32_t GetShown(char16_t* out, int32_t capacity) = 0;
};

// "SPC", SpeechSystem: radio chatter from the speech catalogs.
inline constexpr char16_t kDemoSpeechTag[] = u"SPC";
class spcIDemoSpeechClass {
 public:
  // The speech catalogs of this flight (from "MSN" SetSpeechFiles): opened
  // here, closed when the module is unloaded.
  virtual void SetFiles(const char16_t* userFolder, const char16_t* dataFile,
                        const char16_t* textFile) = 0;
  // Says the phrase of that key: 1 when the speech data has it.
  virtual int32_t Say(const char16_t* key) = 0;
};
