// SoundManager ("SND"): the volumes, and the sound cues of the phase's sound
// bank ("Sounds.ini" of the phase's data catalog, read again at the start of
// every phase). A cue's sound file is looked for in the player's sound
// folder, then in the open catalogs; it is checked to be a PCM WAVE file
// and described. There is no audio device in the demo: a cue "plays" by
// being found, checked and reported.
#include <cstdint>
#include <cstring>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "interfaces/fmg_file_manager.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/path.h"
#include "util/wide_string.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"SoundManager", u"Sound"};
constexpr int32_t kChars = 260;

char16_t s_szFolder[kChars] = {};
int32_t s_nVolume = 0;
int32_t s_nSecondary = 0;
iniFileClass s_Bank;
int32_t s_nPlayed = 0;

int32_t Clamp(int32_t volume) { return volume < 0 ? 0 : (volume > 100 ? 100 : volume); }

uint32_t Little32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct WaveFormat {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t dataBytes = 0;
};

// Reads the RIFF chunks of a WAVE file up to its "data" chunk: true for
// uncompressed PCM with a format and some data.
bool ReadWave(fmgFileHandle file, WaveFormat& out) {
  unsigned char header[12];
  if (g_pFileManager->ReadFile(file, header, 12) != 12) return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
  bool haveFormat = false;
  for (int chunks = 0; chunks < 16; ++chunks) {
    unsigned char chunk[8];
    if (g_pFileManager->ReadFile(file, chunk, 8) != 8) return false;
    const uint32_t size = Little32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char format[16];
      if (size < 16 || g_pFileManager->ReadFile(file, format, 16) != 16) return false;
      if (Little16(format) != 1) return false;  // PCM only
      out.channels = Little16(format + 2);
      out.rate = Little32(format + 4);
      out.bits = Little16(format + 14);
      haveFormat = out.channels > 0 && out.rate > 0 && out.bits > 0;
      const uint32_t rest = size - 16 + (size & 1);
      if (rest > 0) g_pFileManager->SeekFile(file, static_cast<int32_t>(rest), 1);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      out.dataBytes = size;
      return haveFormat && size > 0;
    } else {
      g_pFileManager->SeekFile(file, static_cast<int32_t>(size + (size & 1)), 1);
    }
  }
  return false;
}

class Sound final : public sndIDemoSoundClass {
 public:
  void SetDirectory(const char16_t* folder) override {
    CopyString(s_szFolder, folder, kChars);
    dbgPrintInfo(u"sound folder %s", s_szFolder);
  }
  void SetSoundVolume(int32_t volume) override {
    s_nVolume = Clamp(volume);
    // A new phase: its data catalog holds its own sound bank.
    if (DemoReadSettings(s_Bank, u"Sounds.ini")) {
      dbgPrintInfo(u"sound bank: %d cues, volume %d", s_Bank.GetKeyCount(u"Cues"), s_nVolume);
    }
  }
  void SetSecondaryVolume(int32_t volume) override {
    s_nSecondary = Clamp(volume);
    dbgPrintInfo(u"music and speech volume %d", s_nSecondary);
  }
  int32_t PlayCue(const char16_t* cue) override {
    char16_t name[kChars];
    s_Bank.GetString(u"Cues", cue, u"", name, kChars);
    if (IsEmpty(name)) {
      dbgPrintWarning(u"no sound cue %s in the sound bank", cue);
      return 0;
    }
    if (g_pFileManager == nullptr) return 0;
    char16_t path[kChars];
    MakePath(s_szFolder, name, path, kChars);
    const fmgFileHandle file = g_pFileManager->OpenFile(path, fmgSearchAny);
    if (file == fmgNoFile) return 0;
    WaveFormat format;
    const bool ok = ReadWave(file, format);
    g_pFileManager->CloseFile(file);
    if (!ok) {
      dbgPrintError(u"sound file %s is not a PCM wave file!", name);
      return 0;
    }
    const uint32_t frameBytes = static_cast<uint32_t>(format.channels) * ((format.bits + 7u) / 8u);
    const uint32_t ms = frameBytes > 0 ? static_cast<uint32_t>(
                                             (static_cast<uint64_t>(format.dataBytes) / frameBytes) * 1000u /
                                             format.rate)
                                       : 0;
    ++s_nPlayed;
    dbgPrintInfo(u"cue %s: %s, %u ms, %u Hz, %d bits, %d channel(s), volume %d", cue, name, ms, format.rate,
                 static_cast<int32_t>(format.bits), static_cast<int32_t>(format.channels), s_nVolume);
    return 1;
  }
};

Sound s_Sound;
const demoPublished kTags[] = {{kSoundManagerTag, static_cast<sndISoundManagerClass*>(&s_Sound)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() {
  dbgPrintInfo(u"%d cues played", s_nPlayed);
  s_Bank.Release();
  return DemoDetach(kWho, kTags, 1);
}
