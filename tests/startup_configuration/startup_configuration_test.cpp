// The configuration stage of the start-up, run against a started core in a
// sandbox: which folders and files result on disk, what the configuration
// and "APP" hold afterwards, and what the options file says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_system.h"
#include "core/options_holder.h"
#include "files/catalog_builder.h"
#include "files/file_operations.h"
#include "glue/shell_forwarders.h"
#include "interfaces/fmg_file_manager.h"
#include "platform/file_faults.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "shell/shell_settings.h"
#include "shell/startup_configuration.h"
#include "tests/startup_configuration/sandbox.h"
#include "util/file_system.h"
#include "util/wide_string.h"

namespace kvstart {
namespace {

// a + "\" + b, without doubling a backslash at the end of a.
std::u16string Join(std::u16string a, const std::u16string& b) {
  if (!a.empty() && a.back() != u'\\') a += u'\\';
  return a + b;
}

bool SamePath(const std::u16string& a, const std::u16string& b) {
  return EqualStrings(a.c_str(), b.c_str(), 0) != 0;
}

#define EXPECT_PATH(actual, expected) \
  EXPECT_PRED2(SamePath, std::u16string(actual), std::u16string(expected))

bool IsFolder(const std::u16string& path) { return std::filesystem::is_directory(Native(path)); }

class Configuration : public ::testing::Test {
 protected:
  void SetUp() override {
    core = std::make_unique<StartSandbox>(temp.Native("start"), temp.Native("home"));
    ASSERT_TRUE(core->Started());
    program = GetProgramName();
    start = GetStartDirectory();
    userRoot = GetUserDirectory();
    localRoot = GetLocalDataDirectory();
    commonRoot = GetCommonDataDirectory();
    // POSIX keeps the net cache under a cache root of its own; Windows under
    // the local root.
    cacheRoot = GetApplicationShellObject().GetCacheDirectory();
    if (cacheRoot.empty()) cacheRoot = localRoot;
    ASSERT_PATH_IN_SANDBOX();
    CleanDefaultBase();
    config = std::make_unique<StartupConfiguration>();
  }
  void TearDown() override {
    EndStartupConfiguration(*config);
    core.reset();  // the current directory back where it was
    RemoveOwnBase();
    CleanDefaultBase();
  }

  // On POSIX the roots must lie in the test's folder; under Wine they are
  // the prefix's own folders.
  void ASSERT_PATH_IN_SANDBOX() {
    for (const std::u16string& root : {userRoot, localRoot, commonRoot, cacheRoot}) {
      ASSERT_FALSE(root.empty());
      if (root[0] == u'\\') {
        ASSERT_TRUE(Sandboxed(root)) << Narrow(root);
      }
    }
  }
  bool Sandboxed(const std::u16string& path) const {
    const std::u16string top = temp.Path();
    return path.size() >= top.size() && SamePath(path.substr(0, top.size()), top);
  }
  // The folders of this test's own base under the real roots. The current
  // directory leaves them first: Windows keeps a current directory.
  void RemoveOwnBase() {
    if (base.empty()) return;
    std::error_code ignored;
    if (core) std::filesystem::current_path(temp.Native(), ignored);
    for (const std::u16string& root : {userRoot, localRoot, commonRoot, cacheRoot})
      if (!Sandboxed(root)) RemoveAll(Join(root, base));
  }
  static void RemoveAll(const std::u16string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(Native(path), ignored);
  }
  // The default base folder of the real roots: this program's folders in
  // it, then the base itself when nothing else is left there.
  void CleanDefaultBase() {
    for (const std::u16string& root : {userRoot, localRoot, commonRoot, cacheRoot}) {
      if (Sandboxed(root)) continue;
      const std::u16string halvane = Join(root, u"Halvane");
      RemoveAll(Join(halvane, program));
      std::error_code ignored;
      std::filesystem::remove(Native(halvane), ignored);  // only when empty
    }
  }

  // A base folder of this test's own, so that tests never share folders
  // under the real roots of Wine.
  std::string OwnBase() {
    static int serial = 0;
    base = U16("KvBase" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007) +
               "x" + std::to_string(serial++));
    return Narrow(base);
  }
  // The shell settings file in the start folder (8-bit text).
  void Settings(const std::string& text) {
    WriteBytes(Native(Join(start, program + u".INI")), Ansi(text));
  }
  void SettingsWithOwnBase(const std::string& more = "") {
    Settings("[Directory]\r\nBaseDirectory=" + OwnBase() + "\r\n" + more);
  }
  std::u16string BaseName() const { return base.empty() ? u"Halvane" : base; }
  std::u16string UserGame(const std::u16string& game) const {
    return Join(Join(userRoot, BaseName()), game);
  }
  std::u16string LocalGame() const { return Join(Join(localRoot, BaseName()), program); }
  std::u16string CommonGame() const { return Join(Join(commonRoot, BaseName()), program); }
  std::u16string CacheGame() const { return Join(Join(cacheRoot, BaseName()), program); }
  // The options file put in place before the run.
  void Options(const std::u16string& game, const std::string& text) {
    WriteBytes(Native(Join(UserGame(game), u"Options.ini")), Ansi(text));
  }

  // One configuration stage. The stage hands "APP" the user folder as the
  // user root; a later stage of the same test starts from the real root
  // again, as a new process would.
  int32_t Run(const char16_t* commandLine, int32_t outputLevel = 0) {
    SetUserDirectory(userRoot.c_str());
    ShellSettings settings;
    settings.nOutputLevel = outputLevel;
    return RunStartupConfiguration(*config, commandLine, settings);
  }
  // The stage's options saved, and the file as text.
  std::u16string SavedOptions(const std::u16string& game) {
    ReadGraphicsAndExporterOptions(*config);
    EXPECT_EQ(SaveAndReleaseStartupOptions(*config), 1);
    return ReadIni(Native(Join(UserGame(game), u"Options.ini")));
  }
  static std::u16string CurrentDir() {
    char16_t buffer[260];
    GetCurrentDir(buffer, 260);
    return buffer;
  }
  static optOptionsClass& Holder() {
    void* holder = nullptr;
    g_pInterfaceManager->GetInterface(u"OPT", &holder);
    auto* options = static_cast<optOptionsClass*>(holder);
    g_pInterfaceManager->ReleaseInterface(u"OPT", &holder);
    return *options;
  }

  TempFolder temp{"config"};
  std::unique_ptr<StartSandbox> core;
  std::unique_ptr<StartupConfiguration> config;
  std::u16string program, start, userRoot, localRoot, commonRoot, cacheRoot, base;
};

TEST_F(Configuration, NoSettingsFileAndNoCommandLine) {
  ASSERT_EQ(Run(u""), 1);
  const StartupFolders& f = config->folders;
  const std::u16string game = UserGame(program);

  EXPECT_PATH(f.szUserGameFolder, game);
  EXPECT_PATH(config->szOptionsFile, Join(game, u"Options.ini"));
  EXPECT_TRUE(std::filesystem::is_regular_file(Native(config->szOptionsFile)));
  EXPECT_EQ(config->bModsEnabled, 1);
  EXPECT_PATH(f.szModFolder, game);
  EXPECT_PATH(f.szUserFolder, game);
  EXPECT_PATH(f.szUserDataFolder, game);
  EXPECT_PATH(GetUserDirectory(), game);
  EXPECT_PATH(CurrentDir(), game);
  EXPECT_PATH(f.szLocalGameFolder, LocalGame());
  EXPECT_PATH(f.szCommonGameFolder, CommonGame());

  // Module files: the built-in names, in the start directory's "Core".
  EXPECT_PATH(f.szLibrary, Join(start, u"Core"));
  EXPECT_EQ(std::u16string(config->ModuleName(StartupModule::InputManager)), u"InputManager");
  EXPECT_EQ(std::u16string(config->ModuleName(StartupModule::GraphicsEngine)), u"GraphicsEngine");
  EXPECT_EQ(std::u16string(config->ModuleName(StartupModule::Fader)), u"Fader");
  EXPECT_EQ(std::u16string(config->ModuleName(StartupModule::NetworkLayer)), u"");
  EXPECT_EQ(std::u16string(config->szStartupScreen), u"MainScreen");

  // Start side and user side.
  const StartupFiles& files = config->files;
  EXPECT_PATH(files.szMenuInit, Join(game, u"Menu\\MenuSystem.ini"));
  EXPECT_PATH(files.szMenuData, Join(start, u"Menu\\MenuData.cat"));
  EXPECT_PATH(files.szFlightText, Join(start, u"Flight\\FlightText.cat"));
  EXPECT_PATH(files.szObjectData, Join(start, u"Objects\\ObjectData.cat"));
  EXPECT_PATH(files.szObjectInit, Join(game, u"Objects\\ObjectList.ini"));
  EXPECT_PATH(files.szMissionInit, Join(game, u"Flight\\MissionControlList.ini"));
  EXPECT_PATH(files.szMissionData, Join(start, u"Flight\\MissionData.cat"));
  EXPECT_PATH(files.szPilotList, Join(game, u"PilotData\\PilotList.ini"));
  EXPECT_PATH(files.szSpeechText, Join(start, u"Speech\\SpeechText.cat"));
  EXPECT_EQ(std::u16string(files.szModuleData), u"");
  EXPECT_PATH(f.szSound, Join(game, u"Sounds"));
  EXPECT_PATH(f.szUserTerrain, Join(game, u"Terrains"));
  EXPECT_PATH(f.szCampaigns, Join(game, u"Campaigns"));

  // The folders made, and only those.
  for (const std::u16string& made :
       {Join(CacheGame(), u"NetCache"), Join(game, u"ScreenShots"), Join(game, u"Missions"),
        Join(game, u"PilotData"), Join(game, u"Controls"), Join(game, u"Objects"), CommonGame()})
    EXPECT_TRUE(IsFolder(made)) << Narrow(made);
  for (const std::u16string& notMade : {Join(game, u"Menu"), Join(game, u"Campaigns"), Join(start, u"Core")})
    EXPECT_FALSE(IsFolder(notMade)) << Narrow(notMade);

  // The options file: completed, and the screenshots folder recorded.
  EXPECT_EQ(UseCount(u"OPT"), 1);
  const std::string saved = Narrow(SavedOptions(program));
  EXPECT_NE(saved.find("[Mods]\r\nModsEnabled=TRUE\r\nDirectory=" + Narrow(game) + "\r\n"), std::string::npos);
  EXPECT_NE(saved.find("[ScreenShots]\r\nDirectory=" + Narrow(Join(game, u"ScreenShots")) + "\r\nFormat=JPG\r\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(UseCount(u"OPT"), 0);
  EXPECT_EQ(Holder().m_nReferenceCount, 0);
}

// Roots the system could not give: the game folders are anchored at the
// start directory before the current directory changes, so the options file
// that was loaded is the one saved, and later files go beside it rather
// than into a copy of the folder tree below it.
TEST_F(Configuration, RootsThatAreNotKnownAreAnchoredAtTheStartDirectory) {
  SettingsWithOwnBase("[Debug]\r\nOutputLevel=2\r\n");
  for (const char16_t* missing : {u"", u"Relative\\Root"}) {
    SCOPED_TRACE(Narrow(missing));
    SetLocalDataDirectory(missing);
    SetUserDirectory(missing);
    const std::u16string anchor = std::u16string(missing).empty() ? start : Join(start, missing);
    std::filesystem::create_directories(Native(anchor));
    ShellSettings settings;
    settings.nOutputLevel = 2;
    ASSERT_EQ(RunStartupConfiguration(*config, u"", settings), 1);
    const StartupFolders& f = config->folders;
    const std::u16string game = Join(Join(anchor, base), program);
    EXPECT_PATH(f.szUserGameFolder, game);
    EXPECT_PATH(f.szLocalGameFolder, game);
    EXPECT_PATH(config->szOptionsFile, Join(game, u"Options.ini"));
    EXPECT_PATH(CurrentDir(), game);
    // The net cache follows the local root unless it has a root of its own.
    const std::u16string cache = cacheRoot == localRoot ? Join(game, u"NetCache") : Join(CacheGame(), u"NetCache");
    EXPECT_PATH(f.szNetCache, cache);
    EXPECT_TRUE(IsFolder(cache));
    EXPECT_FALSE(IsFolder(Join(Join(game, base), program))) << "nothing below the user folder itself";

    ReadGraphicsAndExporterOptions(*config);
    ASSERT_EQ(SaveAndReleaseStartupOptions(*config), 1);
    EXPECT_NE(Narrow(ReadIni(Native(Join(game, u"Options.ini")))).find("[Mods]"), std::string::npos);
    EndStartupConfiguration(*config);
    std::filesystem::current_path(temp.Native());
  }
}

// The "folder" switch names the user game folder unless the settings file
// does; the local and common game folders keep the program's name.
TEST_F(Configuration, TheFolderSwitch) {
  struct Case {
    const char16_t* commandLine;
    const char* settings;
    const char16_t* game;  // null: the program name
  };
  const Case cases[] = {
      {u"-folder:Test", "", u"Test"},
      {u"-folder:  Test  -mods:", "", u"Test"},
      {u"-folder:\"Test\"", "", u"Test"},
      {u"-folder:Test", "GameDirectory=Own\r\n", u"Own"},
      {u"-Folder:Test", "", nullptr},  // option names are case-sensitive
      {u"-folder:", "", nullptr},      // an empty value counts as not given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.commandLine));
    SettingsWithOwnBase(c.settings);
    ASSERT_EQ(Run(c.commandLine), 1);
    const std::u16string game = UserGame(c.game != nullptr ? c.game : program);
    EXPECT_PATH(config->folders.szUserGameFolder, game);
    EXPECT_PATH(config->szOptionsFile, Join(game, u"Options.ini"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Native(config->szOptionsFile)));
    EXPECT_PATH(config->folders.szLocalGameFolder, LocalGame());
    EXPECT_PATH(config->folders.szCommonGameFolder, CommonGame());
    EXPECT_TRUE(IsFolder(CommonGame()));
    EndStartupConfiguration(*config);
    RemoveOwnBase();
  }
}

// An absolute mod folder (in quotes, with a blank and a hyphen) replaces the
// player's folders and becomes the current directory; the options file stays
// where it was and keeps its own mod folder.
TEST_F(Configuration, AnAbsoluteModFolderInQuotes) {
  SettingsWithOwnBase();
  const std::u16string mod = temp.Path(u"My-Mods 2");
  ASSERT_FALSE(IsFolder(mod));
  const std::u16string line = u"-mods:\"" + mod + u"\" -folder:Pilot";
  ASSERT_EQ(Run(line.c_str()), 1);
  const StartupFolders& f = config->folders;
  const std::u16string game = UserGame(u"Pilot");

  EXPECT_PATH(f.szModFolder, mod);
  EXPECT_PATH(f.szUserFolder, mod);
  EXPECT_PATH(f.szUserDataFolder, mod);
  EXPECT_TRUE(IsFolder(mod));
  EXPECT_PATH(CurrentDir(), mod);
  EXPECT_PATH(GetUserDirectory(), mod);
  EXPECT_PATH(config->szOptionsFile, Join(game, u"Options.ini"));
  EXPECT_PATH(f.szUserMenu, Join(mod, u"Menu"));
  EXPECT_PATH(f.szControls, Join(mod, u"Controls"));
  EXPECT_TRUE(IsFolder(Join(mod, u"Controls")));
  EXPECT_TRUE(IsFolder(Join(mod, u"ScreenShots")));
  EXPECT_PATH(f.szNetCache, Join(CacheGame(), u"NetCache"));

  const std::string saved = Narrow(SavedOptions(u"Pilot"));
  EXPECT_NE(saved.find("[Mods]\r\nModsEnabled=TRUE\r\nDirectory=" + Narrow(game) + "\r\n"), std::string::npos)
      << saved;
}

// A relative mod folder names a folder of the start directory, also after
// the current directory has moved into it.
TEST_F(Configuration, ARelativeModFolderLiesInTheStartDirectory) {
  SettingsWithOwnBase();
  ASSERT_EQ(Run(u"-mods:Beta"), 1);
  const std::u16string mod = Join(start, u"Beta");
  EXPECT_PATH(config->folders.szUserFolder, mod);
  EXPECT_PATH(CurrentDir(), mod);
  EXPECT_PATH(config->folders.szControls, Join(mod, u"Controls"));
  EXPECT_TRUE(IsFolder(Join(mod, u"Controls")));
}

// An empty "mods" value (also blanks or bare quotes) counts as not given.
TEST_F(Configuration, AnEmptyModsValue) {
  for (const char16_t* line : {u"-mods:", u"-mods:   ", u"-mods:\"\""}) {
    SCOPED_TRACE(Narrow(line));
    SettingsWithOwnBase();
    ASSERT_EQ(Run(line), 1);
    const std::u16string game = UserGame(program);
    EXPECT_PATH(config->folders.szModFolder, game);
    EXPECT_PATH(config->folders.szUserFolder, game);
    EXPECT_PATH(CurrentDir(), game);
    EndStartupConfiguration(*config);
    RemoveOwnBase();
  }
}

// Mods disabled: the player's files go to the user game folder, the
// user-side data folders under the local game folder.
TEST_F(Configuration, ModsDisabled) {
  SettingsWithOwnBase();
  Options(program, "[Mods]\r\nModsEnabled=FALSE\r\nDirectory=C:\\Elsewhere\r\n");
  ASSERT_EQ(Run(u"-mods:Ignored"), 1);
  const StartupFolders& f = config->folders;
  const std::u16string game = UserGame(program);
  const std::u16string local = LocalGame();

  EXPECT_EQ(config->bModsEnabled, 0);
  EXPECT_EQ(std::u16string(f.szModFolder), u"");
  EXPECT_PATH(f.szUserFolder, game);
  EXPECT_PATH(f.szUserDataFolder, local);
  EXPECT_PATH(CurrentDir(), game);
  EXPECT_FALSE(IsFolder(Join(start, u"Ignored")));
  for (const char16_t* player : {f.szControls, f.szMissions, f.szPilotData, f.szScreenShots})
    EXPECT_PATH(std::u16string(player).substr(0, game.size()), game);
  for (const char16_t* data : {f.szUserMenu, f.szUserFlight, f.szUserObjects, f.szUserTerrain, f.szSound,
                               f.szUserSpeech, f.szCampaigns, f.szUserMissionControl})
    EXPECT_PATH(std::u16string(data).substr(0, local.size()), local);
  EXPECT_TRUE(IsFolder(Join(local, u"Objects")));
  EXPECT_TRUE(IsFolder(Join(game, u"Controls")));
}

// Mods enabled with an empty "Directory": no user folder at all; the
// user-side folders are relative to the current directory, which stays the
// start directory.
TEST_F(Configuration, ModsEnabledWithAnEmptyDirectory) {
  SettingsWithOwnBase();
  Options(program, "[Mods]\r\nModsEnabled=TRUE\r\nDirectory=\r\n");
  ASSERT_EQ(Run(u""), 1);
  const StartupFolders& f = config->folders;
  EXPECT_EQ(std::u16string(f.szUserFolder), u"");
  EXPECT_EQ(std::u16string(f.szUserDataFolder), u"");
  EXPECT_EQ(std::u16string(GetUserDirectory()), u"");
  EXPECT_EQ(std::u16string(f.szUserMenu), u".\\Menu");
  EXPECT_EQ(std::u16string(f.szControls), u".\\Controls");
  EXPECT_EQ(std::u16string(f.szScreenShots), u".\\ScreenShots");
  EXPECT_PATH(CurrentDir(), start);
  EXPECT_TRUE(IsFolder(Join(start, u"Controls")));
  EXPECT_PATH(config->szOptionsFile, Join(UserGame(program), u"Options.ini"));
}

// The screenshots folder is chosen on the first start and kept by later
// ones, wherever the user folder has gone.
TEST_F(Configuration, TheScreenshotsFolderIsWrittenOnceAndKept) {
  SettingsWithOwnBase();
  const std::u16string first = Join(UserGame(program), u"ScreenShots");
  ASSERT_EQ(Run(u""), 1);
  EXPECT_PATH(config->folders.szScreenShots, first);
  const std::string saved = Narrow(SavedOptions(program));
  EXPECT_NE(saved.find("[ScreenShots]\r\nDirectory=" + Narrow(first) + "\r\n"), std::string::npos) << saved;
  EndStartupConfiguration(*config);

  const std::u16string mod = temp.Path(u"Other");
  const std::u16string line = u"-mods:\"" + mod + u"\"";
  ASSERT_EQ(Run(line.c_str()), 1);
  EXPECT_PATH(config->folders.szUserFolder, mod);
  EXPECT_PATH(config->folders.szScreenShots, first);
  EXPECT_FALSE(IsFolder(Join(mod, u"ScreenShots")));
  EXPECT_PATH(config->folders.szControls, Join(mod, u"Controls"));
}

// Settings of the shell settings file reach the configuration, the options
// file and "DBG".
TEST_F(Configuration, SettingsAreReadFromTheShellSettingsFile) {
  SettingsWithOwnBase(
      "GameDirectory=Campaign\r\nSystemDirectory=Modules\r\nControlDirectory=Keys\r\n"
      "[Options]\r\nOptionsFile=Player.ini\r\n"
      "[System]\r\nGraphicsEngineDLL=FastGfx.dll\r\nNetworkLayerDLL=Net\r\n"
      "[Module]\r\nDefaultAircraft=Camel\r\nDefaultTerrainData=Flanders\r\nModuleDataFile=Extra.cat\r\n"
      "[Multiplayer]\r\nDefaultPassword=Own secret\r\n"
      "[MenuSystem]\r\nDataFile=Menus.cat\r\n"
      "[Startup]\r\nStartupScreen=PilotScreen\r\n");
  ASSERT_EQ(Run(u"", 3), 1);
  const std::u16string game = UserGame(u"Campaign");
  EXPECT_EQ(GetDebugObject().OutputLevel(), 3);
  EXPECT_PATH(config->szOptionsFile, Join(game, u"Player.ini"));
  EXPECT_PATH(config->folders.szLibrary, Join(start, u"Modules"));
  EXPECT_PATH(config->folders.szControls, Join(game, u"Keys"));
  EXPECT_TRUE(IsFolder(Join(game, u"Keys")));
  EXPECT_EQ(std::u16string(config->ModuleName(StartupModule::GraphicsEngine)), u"FastGfx.dll");
  EXPECT_EQ(std::u16string(config->ModuleName(StartupModule::NetworkLayer)), u"Net");
  EXPECT_EQ(std::u16string(config->ModuleName(StartupModule::TerrainEngine)), u"TerrainEngine");
  EXPECT_PATH(config->files.szModuleData, Join(start, u"Menu\\Extra.cat"));
  EXPECT_PATH(config->files.szMenuData, Join(start, u"Menu\\Menus.cat"));
  EXPECT_EQ(std::u16string(config->szStartupScreen), u"PilotScreen");

  ReadGraphicsAndExporterOptions(*config);
  ASSERT_EQ(SaveAndReleaseStartupOptions(*config), 1);
  const std::string saved = Narrow(ReadIni(Native(Join(game, u"Player.ini"))));
  EXPECT_NE(saved.find("[InstantAction]\r\nAircraftType=Camel\r\nMissionMap=Flanders\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Password=Own secret\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Native(Join(game, u"Options.ini"))));
}

TEST_F(Configuration, GraphicsAndExporterOptions) {
  SettingsWithOwnBase();
  Options(program, "[GraphicsOptions]\r\nForceDX9=1\r\n[MotionExporter]\r\nExporterDLL=Recorder\r\n");
  ASSERT_EQ(Run(u""), 1);
  ReadGraphicsAndExporterOptions(*config);
  EXPECT_EQ(config->nForceDX9, 1);
  EXPECT_EQ(std::u16string(config->szExporterName), u"Recorder");
  ASSERT_EQ(SaveAndReleaseStartupOptions(*config), 1);
  EXPECT_EQ(config->pOptions, nullptr);
  EXPECT_EQ(config->pOptionsHolder, nullptr);
  EXPECT_EQ(UseCount(u"OPT"), 0);
  EXPECT_EQ(Holder().m_nReferenceCount, 0);
  const std::string saved = Narrow(ReadIni(Native(Join(UserGame(program), u"Options.ini"))));
  EXPECT_NE(saved.find("ForceDX9=TRUE\r\n"), std::string::npos);
  EXPECT_NE(saved.find("ExporterDLL=Recorder\r\n"), std::string::npos);
  // Nothing borrowed any more: a second save has nothing to give back.
  EXPECT_EQ(SaveAndReleaseStartupOptions(*config), 0);
}

// A start that ends before the options are saved gives them back unwritten.
TEST_F(Configuration, TheEndGivesBackWhatIsStillBorrowed) {
  SettingsWithOwnBase();
  ASSERT_EQ(Run(u""), 1);
  ASSERT_NE(config->pSettings, nullptr);
  ASSERT_NE(config->pCommandLine, nullptr);
  EndStartupConfiguration(*config);
  EXPECT_EQ(config->pSettings, nullptr);
  EXPECT_EQ(config->pCommandLine, nullptr);
  EXPECT_EQ(config->pOptions, nullptr);
  EXPECT_EQ(UseCount(u"OPT"), 0);
  EXPECT_EQ(Holder().m_nReferenceCount, 0);
  EndStartupConfiguration(*config);  // twice is harmless
}

TEST_F(Configuration, WithoutTheOptionsHolderTheStageFails) {
  SettingsWithOwnBase();
  ASSERT_EQ(g_pInterfaceManager->UnregisterInterface(u"OPT"), 1);
  EXPECT_EQ(Run(u"-folder:Gone"), 0);
  EXPECT_EQ(config->pOptions, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Native(Join(UserGame(u"Gone"), u"Options.ini"))));
  EXPECT_PATH(CurrentDir(), start);
  EndStartupConfiguration(*config);
  EXPECT_EQ(config->pSettings, nullptr);
  ASSERT_EQ(RegisterOptions(), 1);
}

// The default controls file: restored from "Default.bak" on disk or in a
// catalog, never over a file that is there.
TEST_F(Configuration, TheControlsDefaultIsRestoredAndNotOverwritten) {
  SettingsWithOwnBase();
  ASSERT_EQ(Run(u""), 1);
  const std::u16string controls = config->folders.szControls;
  const std::filesystem::path target = Native(Join(controls, u"Default.INI"));
  const std::filesystem::path backup = Native(Join(controls, u"Default.bak"));

  RestoreDefaultControls(*config);  // nothing to restore from
  EXPECT_FALSE(std::filesystem::exists(target));

  WriteBytes(backup, Ansi("[Keys]\r\nFire=Space\r\n"));
  RestoreDefaultControls(*config);
  EXPECT_EQ(ReadBytes(target), Ansi("[Keys]\r\nFire=Space\r\n"));

  WriteBytes(target, Ansi("[Keys]\r\nFire=Enter\r\n"));  // the player's own
  RestoreDefaultControls(*config);
  EXPECT_EQ(ReadBytes(target), Ansi("[Keys]\r\nFire=Enter\r\n"));

  // From a catalog that holds Controls\Default.bak.
  std::filesystem::remove(target);
  std::filesystem::remove(backup);
  WriteBytes(temp.Native("source/Controls/Default.bak"), Ansi("[Keys]\r\nFire=Tab\r\n"));
  fmgCatalogBuilderClass builder;
  ASSERT_EQ(builder.AddSourceFile((temp.Path(u"source\\Controls\\Default.bak") + u",1").c_str()), 1);
  const std::u16string catalog = temp.Path(u"Controls.cat");
  ASSERT_EQ(builder.SaveCatalog(catalog.c_str()), 1);
  ASSERT_EQ(g_pFileManager->OpenCatalog(catalog.c_str()), 1);
  // A disk that fills during the copy leaves no cut file (a later start
  // would keep it for good): the next start restores the whole file.
  FileFaultsFailWritesAfter(5);
  RestoreDefaultControls(*config);
  FileFaultsReset();
  EXPECT_FALSE(std::filesystem::exists(target));
  RestoreDefaultControls(*config);
  g_pFileManager->CloseCatalog(catalog.c_str());
  EXPECT_EQ(ReadBytes(target), Ansi("[Keys]\r\nFire=Tab\r\n"));
}

// A damaged Default.bak member (a size of -1, data inside the catalog's
// table) is never copied: a file of the wrong bytes would be kept for good,
// as the file is restored only when it is missing.
TEST_F(Configuration, ADamagedDefaultBakInACatalogIsNotRestored) {
  SettingsWithOwnBase();
  ASSERT_EQ(Run(u""), 1);
  const std::filesystem::path target = Native(Join(config->folders.szControls, u"Default.INI"));
  const char* data = std::getenv("KESTROVA_TEST_DATA");
#ifdef KESTROVA_TEST_DATA_DIR
  if (data == nullptr || *data == 0) data = KESTROVA_TEST_DATA_DIR;
#endif
  ASSERT_NE(data, nullptr);
  for (const char* fixture : {"default_bak_size_minus_one.cat", "default_bak_in_table.cat"}) {
    SCOPED_TRACE(fixture);
    WriteBytes(temp.Native(fixture), ReadBytes(std::filesystem::path(data) / "catalog" / fixture));
    const std::u16string catalog = temp.Path(U16(fixture));
    ASSERT_EQ(g_pFileManager->OpenCatalog(catalog.c_str()), 1);
    ASSERT_EQ(QueryFileExists(Join(config->folders.szControls, u"Default.bak").c_str(), fmgSearchCatalogs), 1);
    RestoreDefaultControls(*config);
    g_pFileManager->CloseCatalog(catalog.c_str());
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  EXPECT_TRUE(std::filesystem::is_empty(target.parent_path()));  // no temporary left either
}

// ReadShellSettings: the level and the window geometry, and a full-screen
// start whatever the windowed flag was.
TEST_F(Configuration, ReadShellSettings) {
  ShellSettings settings;
  SetWindowed(1);
  ReadShellSettings(settings);
  EXPECT_PATH(std::u16string(settings.szSettingsPath), Join(start, program));
  EXPECT_EQ(settings.nOutputLevel, 0);
  EXPECT_EQ(settings.nWindowWidth, 0);
  EXPECT_EQ(IsWindowed(), 0);

  const std::string text =
      "[Debug]\r\nOutputLevel=2\r\n[Window]\r\nWindowPosX=-5\r\nWindowPosY=7\r\n"
      "WindowWidth=800\r\nWindowHeight=600\r\n";
  Settings(text);
  SetWindowed(1);
  ReadShellSettings(settings);
  EXPECT_EQ(settings.nOutputLevel, 2);
  EXPECT_EQ(settings.nWindowPosX, -5);
  EXPECT_EQ(settings.nWindowPosY, 7);
  EXPECT_EQ(settings.nWindowWidth, 800);
  EXPECT_EQ(settings.nWindowHeight, 600);
  EXPECT_EQ(IsWindowed(), 0);
  // Read only: the file is as it was.
  EXPECT_EQ(ReadBytes(Native(Join(start, program + u".INI"))), Ansi(text));
}

}  // namespace
}  // namespace kvstart

namespace kvstart {
namespace {

namespace fs = std::filesystem;

bool Posix() { return FsLeadingBackslashIsAbsolute() == 1; }

// The shell folders of POSIX taken from variables for one test, the
// sandbox's KESTROVA_HOME put back afterwards.
class FolderVariables {
 public:
  explicit FolderVariables(const fs::path& sandboxHome) : m_home(sandboxHome) {
    const char* home = std::getenv("HOME");
    m_savedHome = home != nullptr ? home : "";
  }
  ~FolderVariables() {
    SetEnvironment("HOME", m_savedHome);
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) SetEnvironment(name, "");
    SetEnvironment("KESTROVA_HOME", m_home.string());
    GetApplicationShellObject().InitApplicationShell();
  }
  FolderVariables(const FolderVariables&) = delete;
  FolderVariables& operator=(const FolderVariables&) = delete;

 private:
  fs::path m_home;
  std::string m_savedHome;
};

fs::perms Mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// A home folder named in Latin-1 ("josé" in ISO 8859-1), as HOME and as
// KESTROVA_HOME: the folders are made with its bytes and every file of the
// player is saved in them; the folders made are the user's alone, and the
// net cache lies under the cache root.
TEST_F(Configuration, AHomeNamedInLatin1KeepsThePlayersFiles) {
  if (!Posix()) GTEST_SKIP() << "Windows names are UTF-16";
  const fs::path latin1 = temp.Native("jos\xE9");
  // The same folder in the system's form: the byte 0xE9 kept as U+DCE9.
  const std::u16string inside = temp.Path(u"jos") + static_cast<char16_t>(0xDCE9);
  struct Case {
    const char* variable;
    fs::path data, cache;  // the profile and the cache root below the home
    std::u16string profile;
  } cases[] = {
      {"HOME", latin1 / ".local" / "share", latin1 / ".cache", inside + u"\\.local\\share"},
      {"KESTROVA_HOME", latin1 / "Profile", latin1 / "Cache", inside + u"\\Profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    FolderVariables restore(temp.Native("home"));
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "KESTROVA_HOME"})
      SetEnvironment(name, "");
    SetEnvironment(c.variable, latin1.string());
    GetApplicationShellObject().InitApplicationShell();
    userRoot = GetUserDirectory();
    EXPECT_EQ(userRoot, c.profile);
    SettingsWithOwnBase();
    ASSERT_EQ(Run(u""), 1);
    ReadGraphicsAndExporterOptions(*config);
    EXPECT_EQ(SaveAndReleaseStartupOptions(*config), 1);
    const fs::path game = c.data / Narrow(base) / Narrow(program);
    EXPECT_TRUE(fs::is_regular_file(game / "Options.ini")) << game;
    EXPECT_TRUE(fs::is_directory(game / "PilotData"));
    EXPECT_EQ(std::u16string(config->folders.szUserGameFolder), Join(Join(c.profile, base), program));
    EXPECT_EQ(Mode(c.data / Narrow(base)), fs::perms::owner_all);
    EXPECT_EQ(Mode(game), fs::perms::owner_all);
    EXPECT_EQ(Mode(game / "Controls"), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_directory(c.cache / Narrow(base) / Narrow(program) / "NetCache"));
    EndStartupConfiguration(*config);
    std::filesystem::current_path(Native(start));  // the start directory of the next case
    fs::remove_all(latin1);
  }
}

// KESTROVA_HOME given as a relative path: taken from the start directory
// and said so on standard error, never passed over for the user's own
// folders.
TEST_F(Configuration, ARelativeHomeIsTakenFromTheStartDirectoryAndTold) {
  if (!Posix()) GTEST_SKIP() << "the variables are POSIX's";
  FolderVariables restore(temp.Native("home"));
  SetEnvironment("KESTROVA_HOME", "Sandbox");
  GetApplicationShellObject().InitApplicationShell();
  userRoot = GetUserDirectory();
  EXPECT_EQ(userRoot, u"Sandbox\\Profile") << "handed on as it is";
  SettingsWithOwnBase();
  testing::internal::CaptureStderr();
  ASSERT_EQ(Run(u""), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::u16string profile = Join(start, u"Sandbox\\Profile");
  EXPECT_PATH(config->folders.szUserGameFolder, Join(Join(profile, base), program));
  EXPECT_TRUE(IsFolder(Join(Join(profile, base), program)));
  EXPECT_NE(said.find("Kestrova: warning: The user folder is the relative path Sandbox\\Profile; it is taken from "
                      "the start directory: " + Narrow(profile) + ".\n"),
            std::string::npos)
      << said;
}

// A root that exists but where nothing can be written (a read-only
// KESTROVA_HOME/Profile): the start directory takes its place, with a
// warning naming the reason. When the start directory cannot be written
// either, no player file can be saved: said once, on standard error. The
// superuser passes every permission, so the case runs in a child process
// that becomes an ordinary user.
TEST_F(Configuration, ARootThatCannotBeWrittenGivesWayToTheStartDirectory) {
  if (!Posix()) GTEST_SKIP() << "the folder permissions are POSIX's";
  SettingsWithOwnBase("[Debug]\r\nOutputLevel=2\r\n");
  const fs::path profile = temp.Native("home") / "Profile";
  ASSERT_TRUE(fs::is_directory(profile));
  fs::permissions(profile, fs::perms::owner_read | fs::perms::owner_exec);
  for (const fs::path& open : {temp.Native(), temp.Native("home")})
    fs::permissions(open, fs::perms::all);  // others may pass
  const std::u16string game = Join(Join(start, base), program);
  const auto runAsPlayer = [&](bool startWritable) {
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_exec;
    fs::permissions(temp.Native("start"), startWritable ? fs::perms::all : readOnly);
    if (ProcBecomeOrdinaryUser() != 1) std::_Exit(3);
    if (Run(u"") != 1) std::_Exit(4);
    const bool anchored = EqualStrings(config->folders.szUserGameFolder, game.c_str(), 0) != 0;
    std::_Exit(anchored && IsFolder(game) == startWritable ? 0 : 5);
  };
  EXPECT_EXIT(runAsPlayer(true), testing::ExitedWithCode(0),
              testing::Not(testing::ContainsRegex("No player file")));
  fs::remove_all(Native(Join(start, base)));  // what the first player made
  EXPECT_EXIT(runAsPlayer(false), testing::ExitedWithCode(0),
              testing::AllOf(testing::ContainsRegex("Kestrova: No player file can be saved in [^\n]*" +
                                                    Narrow(base) + ": Permission denied\\.\n"),
                             testing::Not(testing::ContainsRegex("No player file.*No player file"))));
  fs::permissions(profile, fs::perms::owner_all);
  fs::permissions(temp.Native("start"), fs::perms::owner_all);
}

}  // namespace
}  // namespace kvstart
