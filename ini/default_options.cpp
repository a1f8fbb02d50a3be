#include "ini/default_options.h"

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "ini/ini_file.h"
#include "interfaces/app_application_shell.h"
#include "util/wide_string.h"

namespace {

// Decides which call the loop makes for a row and which value field of the row counts. The
// enumerators have to stay scoped: Text, Real and Remove are also the names of builder functions
// in this namespace.
enum class Kind { Text, Integer, Real, Boolean, Remove };

// Texts that come from the settings rather than from the table.
enum class Value { Fixed, Aircraft, Map, Password, UserFolder, ScreenWidth, ScreenHeight, Aspect };

// One row of the table. The builders below fill it by position, so moving or inserting a field
// means changing each of them. The strings are not owned; they point at literals and constants
// that live as long as the program.
struct Option {
  const char16_t* section;
  const char16_t* key;
  Kind kind;
  const char16_t* text = nullptr;  // Text
  int32_t integer = 0;             // Integer, Boolean
  float real = 0.0f;               // Real
  // Anything but Fixed makes the constant fields irrelevant and takes the value from Resolved
  // instead. The marker must suit the kind: TextOf knows only the text markers and IntegerOf only
  // the two screen sizes, and a wrong pairing silently yields the unused constant, null or 0.
  Value value = Value::Fixed;
};

constexpr Option Text(const char16_t* s, const char16_t* k, const char16_t* t) {
  return {s, k, Kind::Text, t};
}
// The overload is picked by the third argument: a string gives a constant, a Value gives a marker.
// The fillers nullptr, 0 and 0.0f are there only to reach the last field.
constexpr Option Text(const char16_t* s, const char16_t* k, Value v) {
  return {s, k, Kind::Text, nullptr, 0, 0.0f, v};
}
constexpr Option Int(const char16_t* s, const char16_t* k, int32_t i) {
  return {s, k, Kind::Integer, nullptr, i};
}
// A plain 0 in the table cannot land here by mistake, because a scoped enumeration takes no
// implicit conversion from an integer.
constexpr Option Int(const char16_t* s, const char16_t* k, Value v) {
  return {s, k, Kind::Integer, nullptr, 0, 0.0f, v};
}
constexpr Option Real(const char16_t* s, const char16_t* k, float r) {
  return {s, k, Kind::Real, nullptr, 0, r};
}
constexpr Option Real(const char16_t* s, const char16_t* k, Value v) {
  return {s, k, Kind::Real, nullptr, 0, 0.0f, v};
}
// Shares the integer field with Int; only the kind differs, and with it the call used to read the
// option.
constexpr Option Bool(const char16_t* s, const char16_t* k, int32_t b) {
  return {s, k, Kind::Boolean, nullptr, b};
}
// Carries no value at all; the loop uses just the section and the key.
constexpr Option Remove(const char16_t* s, const char16_t* k) { return {s, k, Kind::Remove}; }

// Each section name is spelled once, so a slip in a table row fails to compile instead of opening
// a second section. Note that MultiplayerOptions and Multiplayer are two different sections.
constexpr char16_t kPilot[] = u"Pilot";
constexpr char16_t kOptions[] = u"Options";
constexpr char16_t kGameplay[] = u"GameplayOptions";
constexpr char16_t kGraphics[] = u"GraphicsOptions";
constexpr char16_t kSound[] = u"SoundOptions";
constexpr char16_t kControl[] = u"ControlOptions";
constexpr char16_t kMultiplayerOptions[] = u"MultiplayerOptions";
constexpr char16_t kMisc[] = u"MiscOptions";
constexpr char16_t kInstant[] = u"InstantAction";
constexpr char16_t kSingle[] = u"SingleMission";
constexpr char16_t kCampaign[] = u"Campaign";
constexpr char16_t kMultiplayer[] = u"Multiplayer";
constexpr char16_t kDogfightHost[] = u"DogfightHost";
constexpr char16_t kDogfightPlayer[] = u"DogfightPlayer";
constexpr char16_t kCoop[] = u"CoopMission";
constexpr char16_t kExporter[] = u"MotionExporter";
constexpr char16_t kMods[] = u"Mods";
constexpr char16_t kScreenShots[] = u"ScreenShots";

// Defaults shared by several rows. The date is plain text in month/day/year order, as the 18 in
// the middle shows, and nothing here parses it.
constexpr char16_t kDate[] = u"09/18/1918";
constexpr char16_t kUSAS[] = u"USAS";
constexpr char16_t kRandom[] = u"RANDOM";
constexpr char16_t kNormal[] = u"NORMAL";

// Every option in the order it is read: a file made from nothing has
// exactly this layout.
constexpr Option kOptionsTable[] = {
    Text(kPilot, u"LastName", u"Pilot"),
    Text(kPilot, u"FirstName", u"Ace"),
    Text(kPilot, u"Callsign", u"Snoopy"),
    Text(kPilot, u"Service", kUSAS),

    Int(kOptions, u"Section", 0),

    Int(kGameplay, u"MissionStart", 0),
    Int(kGameplay, u"CockpitView", 1),
    Int(kGameplay, u"DisplayUnit", 0),
    Int(kGameplay, u"EnemySkill", 1),
    Int(kGameplay, u"Simulation", 1),
    Int(kGameplay, u"FlightModel", 1),
    Int(kGameplay, u"WeaponEffectiveness", 1),
    Int(kGameplay, u"Avionics", 1),
    Int(kGameplay, u"Targeting", 1),
    Int(kGameplay, u"HUDDisplay", 1),
    Int(kGameplay, u"Landing", 1),
    Int(kGameplay, u"Collision", 1),
    Int(kGameplay, u"Blackout", 1),
    Int(kGameplay, u"AmmoUsage", 1),
    Int(kGameplay, u"FuelUsage", 1),

    Int(kGraphics, u"DisplayDeviceID", 0),
    Int(kGraphics, u"DisplayWidth", Value::ScreenWidth),
    Int(kGraphics, u"DisplayHeight", Value::ScreenHeight),
    Int(kGraphics, u"DisplayDepth", 32),
    Real(kGraphics, u"AspectRatio", Value::Aspect),
    Int(kGraphics, u"AntiAliasing", 4),
    Int(kGraphics, u"UseAdvancedShaders", 1),
    Bool(kGraphics, u"ForceDX9", 0),
    Bool(kGraphics, u"ForceVSyncOff", 0),
    Int(kGraphics, u"LensFlare", 0),
    Int(kGraphics, u"DetailLevel", 2),
    Int(kGraphics, u"ObjectDetail", 2),
    Int(kGraphics, u"ObjectTexture", 2),
    Int(kGraphics, u"CockpitTexture", 2),
    Int(kGraphics, u"CockpitMirrors", 1),
    Int(kGraphics, u"CockpitReflection", 1),
    Int(kGraphics, u"EffectsDetail", 2),
    Int(kGraphics, u"TerrainDetail", 2),
    Int(kGraphics, u"TerrainTexture", 2),
    Int(kGraphics, u"HorizonDistance", 2),
    Int(kGraphics, u"GroundObjectDensity", 2),
    Int(kGraphics, u"WaterDetail", 2),
    Int(kGraphics, u"CloudsDetail", 2),
    Int(kGraphics, u"Shadow", 2),

    Int(kSound, u"SoundVolume", 100),
    Int(kSound, u"SpeechVolume", 100),
    Int(kSound, u"MusicVolume", 75),
    Int(kSound, u"NumChannels", 16),
    Int(kSound, u"ReverseStereo", 0),
    Int(kSound, u"SpeechSubtitles", 1),

    Text(kControl, u"ControlMap", u"Default.ini"),
    Int(kControl, u"Sensitivity", 90),
    Int(kControl, u"DeadZone", 10),
    Int(kControl, u"ForceFeedback", 1),
    Int(kControl, u"ForceFeedbackGain", 100),
    Int(kControl, u"TrackIR", 1),

    Bool(kMultiplayerOptions, u"LobbyLaunched", 0),

    Int(kMisc, u"HUDDisplay", 1),
    Bool(kMisc, u"ForceAIPilot", 0),

    Text(kInstant, u"AircraftType", Value::Aircraft),
    Text(kInstant, u"MissionMap", Value::Map),
    Text(kInstant, u"StartTime", u"16:30:00"),
    Text(kInstant, u"StartDate", kDate),
    Int(kInstant, u"StartTimeDeviation", 120),
    Int(kInstant, u"TextureSet", 0),
    Int(kInstant, u"NationalMarking", 0),
    Int(kInstant, u"SquadronMarking", 0),
    Int(kInstant, u"AircraftNumber", 0),
    Int(kInstant, u"KillMarking", 0),

    Text(kSingle, u"AircraftType", Value::Aircraft),
    Text(kSingle, u"Service", kUSAS),
    Text(kSingle, u"MissionMap", Value::Map),
    Text(kSingle, u"MissionType", u"SWEEP"),
    Text(kSingle, u"MissionTime", kRandom),
    Text(kSingle, u"MissionWeather", kRandom),
    Text(kSingle, u"AirActivity", kRandom),
    Text(kSingle, u"AirDefenseActivity", kRandom),
    Bool(kSingle, u"LoadMission", 0),
    Text(kSingle, u"LoadMissionFilename", u""),
    Text(kSingle, u"MissionDate", kDate),
    Int(kSingle, u"StartYear", 0),
    Int(kSingle, u"EndYear", 0),
    Remove(kSingle, u"MissionYear"),

    Text(kCampaign, u"CampaignName", u""),
    Text(kCampaign, u"PlayerService", kUSAS),
    Text(kCampaign, u"PlayerUnit", u""),
    Text(kCampaign, u"Difficulty", kNormal),
    Text(kCampaign, u"Length", kNormal),
    Text(kCampaign, u"AircraftSupply", kNormal),
    Text(kCampaign, u"WeaponSupply", kNormal),
    Bool(kCampaign, u"LoadCampaign", 0),
    Text(kCampaign, u"CampaignSavename", u"DefaultCampaignSave"),

    Int(kMultiplayer, u"Connection", 0),
    Int(kMultiplayer, u"PlayerColor", 0),
    Int(kMultiplayer, u"SessionType", 0),
    Int(kMultiplayer, u"GameType", 0),
    Text(kMultiplayer, u"Password", Value::Password),
    Int(kMultiplayer, u"MaxPlayers", 8),
    Text(kMultiplayer, u"IPAddress", u"127.0.0.1"),

    Text(kDogfightHost, u"MissionMap", Value::Map),
    Text(kDogfightHost, u"MissionDate", kDate),
    Int(kDogfightHost, u"Loadout", 0),
    Text(kDogfightHost, u"StartTime", u"10:30:00"),
    Int(kDogfightHost, u"StartTimeDeviation", 240),
    Int(kDogfightHost, u"RespawnTime", 60),
    Real(kDogfightHost, u"RespawnDistance", 4000.0f),
    Real(kDogfightHost, u"MinHeight", 5000.0f),
    Real(kDogfightHost, u"MaxHeight", 12000.0f),
    Real(kDogfightHost, u"HeightDeviation", 5000.0f),
    Real(kDogfightHost, u"ContrailAlt", 7000.0f),
    Int(kDogfightHost, u"ScreenshotsDelay", 60),
    Int(kDogfightHost, u"StartYear", 0),
    Int(kDogfightHost, u"EndYear", 0),
    Text(kDogfightHost, u"WeatherType", u"SCATTERED"),
    Remove(kDogfightHost, u"MissionYear"),

    Text(kDogfightPlayer, u"AircraftType", Value::Aircraft),
    Text(kDogfightPlayer, u"TextureSet", u"DefaultTextureSet"),
    Text(kDogfightPlayer, u"PlayerService", kUSAS),
    Text(kDogfightPlayer, u"Squadron", u"DefaultTextureSet"),

    Text(kCoop, u"MissionMap", Value::Map),
    Text(kCoop, u"MissionDate", kDate),
    Real(kCoop, u"ContrailAlt", 7000.0f),
    Text(kCoop, u"Service1", kUSAS),
    Text(kCoop, u"Service2", u"GERMANY"),
    Text(kCoop, u"Mission1", u"SWEEP"),
    Text(kCoop, u"AircraftType1", Value::Aircraft),
    Text(kCoop, u"AircraftType2", Value::Aircraft),
    Text(kCoop, u"AircraftType3", u"FokkerD7"),
    Text(kCoop, u"AircraftType4", u"FokkerD7"),
    Int(kCoop, u"ScreenshotsDelay", 60),
    Int(kCoop, u"StartYear", 0),
    Int(kCoop, u"EndYear", 0),
    Text(kCoop, u"WeatherType", u"SCATTERED"),
    Remove(kCoop, u"MissionYear"),

    Text(kExporter, u"ExporterDLL", u""),

    Bool(kMods, u"ModsEnabled", 1),
    Text(kMods, u"Directory", Value::UserFolder),
    Text(kMods, u"Editors", u"Kestrova"),

    Text(kScreenShots, u"Directory", u""),
    Text(kScreenShots, u"Format", u"JPG"),
};

// The run-time values behind the markers, filled once per call of EnsureOptionDefaults. The
// pointers are borrowed from its arguments or from constants, so the structure must not outlive
// the call.
struct Resolved {
  const char16_t* aircraft;
  const char16_t* map;
  const char16_t* password;
  const char16_t* userFolder;
  int32_t width;
  int32_t height;
  float aspect;
};

// The default branch serves the Fixed rows. An AircraftType row gets the resolved aircraft, for
// example, while Callsign gets its own "Snoopy".
const char16_t* TextOf(const Option& option, const Resolved& r) {
  switch (option.value) {
    case Value::Aircraft: return r.aircraft;
    case Value::Map: return r.map;
    case Value::Password: return r.password;
    case Value::UserFolder: return r.userFolder;
    default: return option.text;
  }
}

// With a width of 1920, DisplayWidth yields 1920, while DisplayDepth is Fixed and yields its 32.
int32_t IntegerOf(const Option& option, const Resolved& r) {
  switch (option.value) {
    case Value::ScreenWidth: return r.width;
    case Value::ScreenHeight: return r.height;
    default: return option.integer;
  }
}

}  // namespace

// Snaps a screen size to one of four ratios. 1280x1024 is 1.25 and stays so, 1024x768 gives 1.333,
// 1920x1200 gives 1.6 and 1920x1080 gives 1.7777778. Sizes in between go to the band they fall in:
// 1440x960 is 1.5 and becomes 1.6. Anything wider than 1.68 ends at 1.7777778, and portrait sizes
// end at 1.25.
float optDefaultAspectRatio(int32_t width, int32_t height) {
  // A height of zero or less never reaches the division; the ratio 0 then falls into the first
  // band and gives 1.25.
  const float ratio =
      height > 0 ? static_cast<float>(static_cast<double>(width) / static_cast<double>(height)) : 0.0f;
  // The tests depend on their order, as each one only checks the upper edge of its band.
  if (ratio < 1.26f) return 1.25f;
  if (ratio <= 1.46f) return 1.333f;
  if (ratio <= 1.68f) return 1.6f;
  return 1.7777778f;
}

int32_t EnsureOptionDefaults(iniFileClass* options, const char16_t* userGameFolder,
                             const optDefaultSettings& settings) {
  if (options == nullptr) return 0;
  Resolved r;
  r.aircraft = IsEmpty(settings.pszDefaultAircraft) ? optFallbackAircraft : settings.pszDefaultAircraft;
  r.map = settings.pszDefaultMap != nullptr ? settings.pszDefaultMap : u"";
  r.password = settings.pszDefaultPassword != nullptr ? settings.pszDefaultPassword
                                                      : optPasswordSettingDefault;
  r.userFolder = userGameFolder != nullptr ? userGameFolder : u"";
  r.width = settings.nScreenWidth;
  r.height = settings.nScreenHeight;
  if (r.width == 0 && r.height == 0 && g_pApplicationShell != nullptr)
    g_pApplicationShell->GetScreenSize(&r.width, &r.height);
  r.aspect = optDefaultAspectRatio(r.width, r.height);

  char16_t work[iniPathSize];
  for (const Option& option : kOptionsTable) {
    switch (option.kind) {
      case Kind::Text:
        options->GetString(option.section, option.key, TextOf(option, r), work, iniPathSize, 0);
        break;
      case Kind::Integer:
        options->GetInt(option.section, option.key, IntegerOf(option, r));
        break;
      case Kind::Real:
        options->GetFloat(option.section, option.key,
                          option.value == Value::Aspect ? r.aspect : option.real);
        break;
      case Kind::Boolean:
        options->GetBool(option.section, option.key, option.integer);
        break;
      case Kind::Remove:
        options->RemoveKey(option.section, option.key);
        break;
    }
  }
  if (options->Save(nullptr) == 0) {
    if (options->m_nNotRead != iniNotReadUnreadable) dbgPrintError(u"...unable to save default option .ini file!");
    return 0;
  }
  return 1;
}
