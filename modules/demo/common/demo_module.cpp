/*
 * Ties a demo module to the shell and gives it settings, borrowed options and a list of the open
 * catalogs. DemoAttach and DemoDetach bracket a module's life and work from the module's table of
 * tags. DemoSoakRounds reads its number through DemoReadSettings and caches it, and
 * DemoPaintsFrame decides from it which frames to paint. DemoReportCatalogs logs the text
 * DemoListCatalogs builds, one MarkerTitle per marker member.
 */
#include "modules/demo/common/demo_module.h"

#include "glue/attach.h"
#include "glue/messages.h"
#include "glue/shell_forwarders.h"
#include "ini/ini_file.h"
#include "interfaces/fmg_file_manager.h"
#include "interfaces/opt_options.h"
#include "util/path.h"
#include "util/str_buffer.h"
#include "util/wide_string.h"

namespace {

constexpr char16_t kMarkerDirectory[] = u"Catalogs";
constexpr char16_t kMarkerExtension[] = u"id";
constexpr int32_t kNameChars = 260;

// The catalog's name as the marker member stored (its catalog holds the
// member names in capitals): its text, ASCII; the member name when the
// marker cannot be read.
void MarkerTitle(const char16_t* member, char16_t* out, int32_t capacity) {
  // The fallback goes in first, so an unopened, empty or unreadable marker leaves the member name
  // standing.
  CopyString(out, member, capacity);
  char16_t path[kNameChars];
  CopyString(path, kMarkerDirectory, kNameChars);
  AppendString(path, u"\\", kNameChars);
  AppendString(path, member, kNameChars);
  AppendString(path, u".", kNameChars);
  AppendString(path, kMarkerExtension, kNameChars);
  // g_pFileManager is used unchecked here: DemoListCatalogs has already returned when it is null.
  const fmgFileHandle file = g_pFileManager->OpenFile(path, fmgSearchCatalogs);
  if (file == fmgNoFile) return;
  char bytes[64];
  const int32_t read = g_pFileManager->ReadFile(file, bytes, sizeof bytes - 1);
  g_pFileManager->CloseFile(file);
  int32_t n = 0;
  for (; n < read && n < capacity - 1; ++n) {
    const char c = bytes[n];
    // Stops at the first blank, line end or non-ASCII byte, whether char is signed or not:
    // "MenuData\r\n" gives "MenuData".
    if (c < 0x21 || c > 0x7E) break;
    out[n] = static_cast<char16_t>(c);
  }
  // Cuts off what is left of a longer member name; with n at 0 the member name stays whole.
  if (n > 0) out[n] = u'\0';
}

}  // namespace

int32_t DemoAttach(const demoIdentity& who, kvModuleHandle self, intIInterfaceManagerClass* registry,
                   const demoPublished* tags, int32_t count) {
  if (AttachShell(who.shortName, registry) == 0) return 0;
  dbgPrintInfo(u"%s loaded", who.title);
  // Without a registry the module still counts as attached, with no tags published.
  if (registry == nullptr) return 1;
  for (int32_t i = 0; i < count; ++i) {
    // A refused tag is only logged: the remaining tags are still tried and the result stays 1.
    if (!registry->RegisterInterface(tags[i].tag, tags[i].object, self)) {
      dbgPrintError(u"%s: unable to register the interface %s!", who.title, tags[i].tag);
    }
  }
  return 1;
}

int32_t DemoDetach(const demoIdentity& who, const demoPublished* tags, int32_t count) {
  if (g_pInterfaceManager != nullptr) {
    for (int32_t i = 0; i < count; ++i) g_pInterfaceManager->UnregisterInterface(tags[i].tag);
  }
  dbgPrintInfo(u"%s unloaded", who.title);
  DetachShell(who.shortName);
  return 1;
}

int32_t DemoReadSettings(iniFileClass& file, const char16_t* name) {
  file.Load(name, 0, 0);
  // Success is judged by m_nNotRead after the load, where 0 means the file was read.
  return file.m_nNotRead == 0 ? 1 : 0;
}

demoOptions::demoOptions() {
  if (g_pInterfaceManager == nullptr || !g_pInterfaceManager->GetInterface(u"OPT", &m_pHolder)) return;
  // On failure the holder is kept and only m_pOptions is cleared, so the destructor still gives
  // "OPT" back.
  if (m_pHolder != nullptr && !static_cast<optIOptionsClass*>(m_pHolder)->AcquireOptions(&m_pOptions)) {
    m_pOptions = nullptr;
  }
}

demoOptions::~demoOptions() {
  if (m_pHolder == nullptr) return;
  auto* holder = static_cast<optIOptionsClass*>(m_pHolder);
  // The options go back through the holder, so this must come before the holder itself is
  // released.
  if (m_pOptions != nullptr) holder->ReleaseOptions(&m_pOptions);
  g_pInterfaceManager->ReleaseInterface(u"OPT", &m_pHolder);
}

void demoOptions::GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                            char16_t* out, int32_t capacity) const {
  if (m_pOptions == nullptr) {
    CopyString(out, def, capacity);
    return;
  }
  m_pOptions->GetString(section, key, def, out, capacity);
}

int32_t demoOptions::GetInt(const char16_t* section, const char16_t* key, int32_t def) const {
  return m_pOptions != nullptr ? m_pOptions->GetInt(section, key, def) : def;
}

int32_t DemoSoakRounds() {
  static int32_t s_nRounds = -1;
  if (s_nRounds >= 0) return s_nRounds;
  char16_t path[kNameChars];
  MakePathExt(GetStartDirectory(), GetProgramName(), u"INI", path, kNameChars);
  iniFileClass settings;
  const int32_t rounds = DemoReadSettings(settings, path) ? settings.GetInt(u"Demo", u"Rounds", 0) : 0;
  // Failure is cached as 0 too, so a missing file is looked for only once.
  s_nRounds = rounds > 0 ? rounds : 0;
  return s_nRounds;
}

int32_t DemoPaintsFrame(int32_t shown) {
  constexpr int32_t kUnattendedPaintEvery = 32;
  // The conditional covers the whole "or". In unattended rounds frames 1, 33, 65 and so on are
  // painted.
  return DemoSoakRounds() == 0 || shown % kUnattendedPaintEvery == 1 ? 1 : 0;
}

int32_t DemoListCatalogs(char16_t* out, int32_t capacity) {
  // Emptied first, so each early return leaves a valid, empty text.
  CopyString(out, u"", capacity);
  if (g_pFileManager == nullptr) return 0;
  const int32_t count = g_pFileManager->CountCatalogFiles(kMarkerDirectory, kMarkerExtension);
  if (count <= 0) return 0;
  strBufferClass names;
  // Room for a full-length name per marker: 3 markers ask for 780.
  if (!names.Allocate(count * kNameChars)) return 0;
  g_pFileManager->ListCatalogFiles(&names, kMarkerDirectory, kMarkerExtension, 1);
  int32_t listed = 0;
  for (names.Rewind(); names.HasMore(); names.Next()) {
    // The blank goes before each name but the first, so none trails.
    if (listed > 0) AppendString(out, u" ", capacity);
    char16_t name[kNameChars];
    MarkerTitle(names.Current(), name, kNameChars);
    AppendString(out, name, capacity);
    ++listed;
  }
  return listed;
}

void DemoReportCatalogs(const char16_t* when) {
  char16_t list[2048];
  // A missing file manager or a failed allocation also gives 0 and is logged as "none".
  if (DemoListCatalogs(list, 2048) == 0) {
    dbgPrintInfo(u"%s: catalogs open: none", when);
    return;
  }
  dbgPrintInfo(u"%s: catalogs open: %s", when, list);
}
