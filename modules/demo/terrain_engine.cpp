// TerrainEngine ("TER"): the map. Its data is a catalog of its own,
// "Terrains.cat" in the start-side terrain folder, opened by Initialize and
// closed by Shutdown; the terrain list in it names the maps, and the options'
// [InstantAction] MissionMap chooses one (the first when it names none).
// The ground is a field of rolling hills described by the map's section.
#include <cmath>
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

constexpr demoIdentity kWho{u"TerrainEngine", u"Terrain"};
constexpr int32_t kChars = 260;

char16_t s_szStart[kChars] = {};
char16_t s_szUser[kChars] = {};
char16_t s_szCatalog[kChars] = {};
char16_t s_szMap[64] = {};
float s_fBase = 0.0f;
float s_fHills = 0.0f;
float s_fSpacing = 1000.0f;

// The map to use: the options' choice when the list holds it, else the
// first of the list.
void ChooseMap(iniFileClass& list) {
  char16_t wanted[64];
  {
    demoOptions options;
    options.GetString(u"InstantAction", u"MissionMap", u"", wanted, 64);
  }
  SetEmpty(s_szMap);
  if (!IsEmpty(wanted) && list.HasSection(wanted)) CopyString(s_szMap, wanted, 64);
  if (IsEmpty(s_szMap)) list.GetString(u"Terrains", u"Terrain1", u"", s_szMap, 64);
}

class Terrain final : public terIDemoTerrainClass {
 public:
  void Initialize() override {
    MakePath(s_szStart, u"Terrains.cat", s_szCatalog, kChars);
    if (g_pFileManager == nullptr || !g_pFileManager->OpenCatalog(s_szCatalog)) SetEmpty(s_szCatalog);
    char16_t path[kChars];
    MakePath(s_szUser, u"TerrainList.ini", path, kChars);
    iniFileClass list;
    if (!DemoReadSettings(list, path)) return;
    ChooseMap(list);
    if (IsEmpty(s_szMap)) {
      dbgPrintError(u"the terrain list names no map!");
      return;
    }
    char16_t title[64];
    list.GetString(s_szMap, u"Title", s_szMap, title, 64);
    s_fBase = list.GetFloat(s_szMap, u"BaseHeight", 0.0f);
    s_fHills = list.GetFloat(s_szMap, u"HillHeight", 0.0f);
    s_fSpacing = list.GetFloat(s_szMap, u"HillSpacing", 1000.0f);
    if (s_fSpacing < 1.0f) s_fSpacing = 1.0f;
    dbgPrintInfo(u"terrain %s (%s): ground from %d to %d m", s_szMap, title, static_cast<int32_t>(s_fBase),
                 static_cast<int32_t>(s_fBase + s_fHills));
  }
  void Shutdown() override {
    if (!IsEmpty(s_szCatalog) && g_pFileManager != nullptr) g_pFileManager->CloseCatalog(s_szCatalog);
    SetEmpty(s_szCatalog);
    SetEmpty(s_szMap);
  }
  void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) override {
    CopyString(s_szStart, startFolder, kChars);
    CopyString(s_szUser, userFolder, kChars);
  }
  const char16_t* GetMapName() override { return s_szMap; }
  float GetGroundHeight(float x, float y) override {
    const float wave = std::sin(x / s_fSpacing) * std::cos(y / s_fSpacing);
    return s_fBase + s_fHills * 0.5f * (1.0f + wave);
  }
};

Terrain s_Terrain;
const demoPublished kTags[] = {{kTerrainEngineTag, static_cast<terITerrainEngineClass*>(&s_Terrain)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() { return DemoDetach(kWho, kTags, 1); }
