// ObjectManager ("OBJ"): the objects of the game (aircraft), from the object
// list ([Objects] InitFile, in the object catalogs) and one definition file
// per object, looked for in the player's object folder and then in the
// catalogs, the update catalogs first: a definition in ObjectData004 wins
// over the one in ObjectData001.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/format.h"
#include "util/path.h"
#include "util/wide_string.h"

// Builds a table of object definitions and lets callers look them up by name. Initialize walks the
// object list and has ReadDefinition fill one slot of s_Objects for each name whose definition can
// be read. SetDirectories has to run first, because the definition paths are built from s_szUser.
// Shutdown only sets the count to zero, after which FindObject returns null for every name.
KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"ObjectManager", u"Object"};
constexpr int32_t kChars = 260;
constexpr int32_t kMaxObjects = 16;

char16_t s_szStart[kChars] = {};
char16_t s_szUser[kChars] = {};
objDemoObject s_Objects[kMaxObjects];
int32_t s_nObjects = 0;

// Reads the definition of the object name into object: true when found.
bool ReadDefinition(const char16_t* name, objDemoObject& object) {
  char16_t file[kChars];
  char16_t path[kChars];
  CopyString(file, name, kChars);
  AppendString(file, u".ini", kChars);
  MakePath(s_szUser, file, path, kChars);
  iniFileClass definition;
  // Leaves before object is touched, so Initialize can offer the same slot to the next name.
  if (!DemoReadSettings(definition, path)) return false;
  CopyString(object.szName, name, 32);
  definition.GetString(u"Object", u"Title", name, object.szTitle, 64);
  object.nRevision = definition.GetInt(u"Object", u"Revision", 1);
  object.fCruiseSpeed = definition.GetFloat(u"Object", u"CruiseSpeed", 150.0f);
  object.fClimbRate = definition.GetFloat(u"Object", u"ClimbRate", 3.0f);
  return true;
}

class Objects final : public objIDemoObjectsClass {
 public:
  void Initialize(const char16_t* initFile) override {
    DemoReportCatalogs(u"ObjectManager");
    s_nObjects = 0;
    iniFileClass list;
    if (!DemoReadSettings(list, initFile)) {
      dbgPrintError(u"no object list in %s!", initFile);
      return;
    }
    const int32_t count = list.GetInt(u"Objects", u"Count", 0);
    std::u16string summary;
    for (int32_t i = 1; i <= count && s_nObjects < kMaxObjects; ++i) {
      char16_t key[16];
      char16_t name[32];
      FormatString(key, 16, u"Object%d", i);
      list.GetString(u"Objects", key, u"", name, 32);
      if (IsEmpty(name)) continue;
      // The slot is taken only by the increment after a successful read. With Object1 read and the
      // definition of Object2 not found, Object3 goes into slot 1, so the table has no gaps and
      // s_nObjects is enough to bound the search in FindObject.
      objDemoObject& object = s_Objects[s_nObjects];
      if (!ReadDefinition(name, object)) continue;
      ++s_nObjects;
      // Objects "A" and "B" at revisions 1 and 4 give "A r1, B r4".
      summary += FormatToString(u"%s%s r%d", summary.empty() ? u"" : u", ", object.szName, object.nRevision);
    }
    dbgPrintInfo(u"objects: %d (%s)", s_nObjects, summary.c_str());
  }
  void Shutdown() override {
    dbgPrintInfo(u"objects released: %d", s_nObjects);
    s_nObjects = 0;
  }
  void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) override {
    CopyString(s_szStart, startFolder, kChars);
    CopyString(s_szUser, userFolder, kChars);
  }
  int32_t GetObjectCount() override { return s_nObjects; }
  // The pointer leads straight into s_Objects, so what it shows can change when Initialize runs
  // again. Of two entries with the same name the first is returned.
  const objDemoObject* FindObject(const char16_t* name) override {
    for (int32_t i = 0; i < s_nObjects; ++i) {
      if (EqualStrings(s_Objects[i].szName, name, 0)) return &s_Objects[i];
    }
    return nullptr;
  }
};

Objects s_Manager;
const demoPublished kTags[] = {{kObjectManagerTag, static_cast<objIObjectManagerClass*>(&s_Manager)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  return DemoAttach(kWho, self, registry, kTags, 1);
}

int32_t ExitDLL() { return DemoDetach(kWho, kTags, 1); }
