/*
 * Loads and unloads modules through g_pLibraryManager, using one constant row and one load counter
 * per module. LoadShellModule asks the manager for the file, counts the load, then looks up the
 * row's tag in g_pInterfaceManager; UnloadShellModule works the counter back down to zero. Both
 * failure paths end in ReportLoadFailure, so a missing tag gives two error lines. The file name is
 * read from the configuration at each call, so a module's name must not change between its load
 * and its unload.
 */
#include "shell/module_table.h"

#include "core/library_manager.h"
#include "glue/messages.h"
#include "glue/module_variables.h"
#include "interfaces/dll_library_manager.h"
#include "interfaces/int_interface_manager.h"
#include "util/format.h"

namespace {

// Rows are found by position and the module field is not read here, so a row out of order would
// give another module's text and tag.
struct ModuleRow {
  StartupModule module;
  const char16_t* loadFailureText;
  const char16_t* requiredTag;
};

// In the order of StartupModule.
constexpr ModuleRow kRows[kStartupModuleCount] = {
    {StartupModule::InputManager, u"Unable to load InputManager DLL %s!", nullptr},
    {StartupModule::SoundManager, u"Unable to load SoundManager DLL %s!", u"SND"},
    {StartupModule::DisplayManager, u"Unable to load DisplayManager DLL %s!", nullptr},
    {StartupModule::TextManager, u"Unable to load TextManager DLL %s!", nullptr},
    {StartupModule::MenuSystem, u"Unable to load MenuSystem DLL %s!", u"MNU"},
    {StartupModule::FlightEngine, u"Unable to load FlightEngine DLL %s!", u"FLT"},
    {StartupModule::GraphicsEngine, u"Unable to load GraphicsEngine DLL %s!", nullptr},
    {StartupModule::TerrainEngine, u"Unable to load TerrainEngine DLL %s!", u"TER"},
    {StartupModule::ObjectManager, u"Unable to load ObjectManager DLL %s!", u"OBJ"},
    {StartupModule::ViewManager, u"Unable to load ViewManager DLL %s!", nullptr},
    {StartupModule::ControlMap, u"Unable to load ControlMap DLL %s!", u"CTL"},
    {StartupModule::ParticleSystem, u"Unable to load ParticleSystem DLL %s!", nullptr},
    {StartupModule::EnvironmentSystem, u"Unable to load EnvironmentSystem DLL %s!", nullptr},
    {StartupModule::WorldManager, u"Unable to load WorldManager DLL %s!", nullptr},
    {StartupModule::MessageSystem, u"Unable to load MessageSystem DLL %s!", nullptr},
    {StartupModule::SpeechSystem, u"Unable to load SpeechSystem DLL %s!", nullptr},
    {StartupModule::MissionManager, u"Unable to load MissionManager DLL %s!", u"MMG"},
    {StartupModule::Fader, u"Unable to load Fader DLL %s!", nullptr},
    {StartupModule::NetworkLayer, nullptr, nullptr},
};

// The loads the shell made of each module and has not unloaded yet.
int32_t s_loads[kStartupModuleCount] = {};

// Keeps table accesses in bounds: a value below 0 or from kStartupModuleCount up gives 0, the
// first row and counter.
int32_t Index(StartupModule module) {
  const int32_t i = static_cast<int32_t>(module);
  return (i >= 0 && i < kStartupModuleCount) ? i : 0;
}

const ModuleRow& Row(StartupModule module) { return kRows[Index(module)]; }

// The module's own text; when the library manager found the file but the
// system could not load it, with the system's reason after it.
void ReportLoadFailure(StartupModule module, const StartupConfiguration& config) {
  const char16_t* text = Row(module).loadFailureText;
  if (!text) return;
  char16_t reason[platformLibraryFailure::kReasonChars] = {};
  // Only the process's own manager object is asked for a reason; with another one behind the
  // pointer, or none, the buffer stays empty and the plain text is reported.
  if (g_pLibraryManager == &GetLibraryManager()) GetLibraryManager().GetLastLoadFailure(reason, platformLibraryFailure::kReasonChars);
  if (reason[0] == u'\0') {
    dbgPrintError(text, config.ModuleName(module));
    return;
  }
  char16_t told[512];
  FormatString(told, 512, text, config.ModuleName(module));
  // The finished text goes in as an argument, so a percent sign in the file name or the reason is
  // not read as a format.
  dbgPrintError(u"%s (%s)", told, reason);
}

// 1 when tag is registered now. The use counted by the look-up is given back
// at once.
bool IsRegistered(const char16_t* tag) {
  // Without an interface manager no tag counts as registered, so a module that requires one fails.
  if (!g_pInterfaceManager) return false;
  void* iface = nullptr;
  if (!g_pInterfaceManager->GetInterface(tag, &iface)) return false;
  g_pInterfaceManager->ReleaseInterface(tag, &iface);
  return true;
}

}  // namespace

const char16_t* ModuleLoadFailureText(StartupModule module) { return Row(module).loadFailureText; }

const char16_t* ModuleRequiredTag(StartupModule module) { return Row(module).requiredTag; }

bool LoadShellModule(StartupModule module, const StartupConfiguration& config) {
  if (!g_pLibraryManager || !g_pLibraryManager->LoadModule(config.ModuleName(module))) {
    ReportLoadFailure(module, config);
    return false;
  }
  // Counted before the tag is checked, because the library is loaded either way: after a missing
  // tag UnloadShellModule still gives this load back.
  ++s_loads[Index(module)];
  const char16_t* tag = Row(module).requiredTag;
  if (tag && !IsRegistered(tag)) {
    ReportMissingInterface(module, config);
    return false;
  }
  return true;
}

void UnloadShellModule(StartupModule module, const StartupConfiguration& config) {
  int32_t& loads = s_loads[Index(module)];
  // After two loads this calls UnloadModule twice and leaves 0. Without a manager the counter
  // still drops to 0.
  while (loads > 0) {
    --loads;
    if (g_pLibraryManager) g_pLibraryManager->UnloadModule(config.ModuleName(module));
  }
}

int32_t ShellModuleLoads(StartupModule module) { return s_loads[Index(module)]; }

void ReportMissingInterface(StartupModule module, const StartupConfiguration& config) {
  const char16_t* tag = Row(module).requiredTag;
  dbgPrintError(u"%s DLL %s does not register the interface %s!", StartupModuleTitle(module),
                config.ModuleName(module), tag ? tag : u"");
  ReportLoadFailure(module, config);
}
