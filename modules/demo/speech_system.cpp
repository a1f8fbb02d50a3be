// SpeechSystem ("SPC"): radio chatter. The speech catalogs of a flight come
// from "MSN" SetSpeechFiles; this module opens them and closes them when it
// is unloaded at the end of the flight. A phrase is a sample named in
// "Speech.ini" (the speech data catalog), found in the player's speech
// folder or the catalogs, with its words from "SpeechText.ini" (the speech
// text catalog, through "TXT").
#include <cstdint>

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

constexpr demoIdentity kWho{u"SpeechSystem", u"Speech"};
constexpr int32_t kChars = 260;

char16_t s_szFolder[kChars] = {};
char16_t s_szData[kChars] = {};
char16_t s_szText[kChars] = {};
iniFileClass s_Phrases;
int32_t s_nSaid = 0;

void CloseCatalogs() {
  if (g_pFileManager == nullptr) return;
  if (!IsEmpty(s_szText)) g_pFileManager->CloseCatalog(s_szText);
  if (!IsEmpty(s_szData)) g_pFileManager->CloseCatalog(s_szData);
  SetEmpty(s_szText);
  SetEmpty(s_szData);
}

// Opens the catalog at path, keeping the path only when it opened.
void OpenCatalog(const char16_t* path, char16_t* kept) {
  SetEmpty(kept);
  if (g_pFileManager != nullptr && !IsEmpty(path) && g_pFileManager->OpenCatalog(path)) {
    CopyString(kept, path, kChars);
  }
}

class Speech final : public spcIDemoSpeechClass {
 public:
  void SetFiles(const char16_t* userFolder, const char16_t* dataFile, const char16_t* textFile) override {
    CloseCatalogs();
    CopyString(s_szFolder, userFolder, kChars);
    OpenCatalog(dataFile, s_szData);
    OpenCatalog(textFile, s_szText);
    if (DemoReadSettings(s_Phrases, u"Speech.ini")) {
      dbgPrintInfo(u"speech: %d phrases", s_Phrases.GetKeyCount(u"Phrases"));
    }
  }
  int32_t Say(const char16_t* key) override {
    char16_t sample[kChars];
    s_Phrases.GetString(u"Phrases", key, u"", sample, kChars);
    if (IsEmpty(sample) || g_pFileManager == nullptr) return 0;
    char16_t path[kChars];
    MakePath(s_szFolder, sample, path, kChars);
    if (!g_pFileManager->FileExists(path, fmgSearchAny)) {
      dbgPrintWarning(u"no speech sample %s", sample);
      return 0;
    }
    char16_t words[128];
    {
      demoHeld<txtIDemoTextClass> text(kDemoTextTag);
      if (text) {
        text->GetText(u"SpeechText.ini", key, words, 128);
      } else {
        CopyString(words, key, 128);
      }
    }
    int32_t subtitles = 1;
    {
      demoOptions options;
      subtitles = options.GetInt(u"SoundOptions", u"SpeechSubtitles", 1);
    }
    ++s_nSaid;
    dbgPrintInfo(u"radio: %s%s%s (%s)", subtitles ? u"\"" : u"", subtitles ? words : u"...",
                 subtitles ? u"\"" : u"", sample);
    return 1;
  }
};

Speech s_Speech;
const demoPublished kTags[] = {{kDemoSpeechTag, static_cast<spcIDemoSpeechClass*>(&s_Speech)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  SetEmpty(s_szFolder);
  SetEmpty(s_szData);
  SetEmpty(s_szText);
  s_nSaid = 0;
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() {
  dbgPrintInfo(u"%d phrases said", s_nSaid);
  s_Phrases.Release();
  CloseCatalogs();
  return DemoDetach(kWho, kTags, 1);
}
