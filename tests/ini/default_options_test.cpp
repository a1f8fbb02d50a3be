// The default options file: a missing file becomes exactly the expected file,
// a partial one keeps its values and gains the rest.
#include <string>
#include <vector>

#include "ini/default_options.h"
#include "interfaces/app_application_shell.h"
#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

constexpr char16_t kUserFolder[] = u"C:\\Games\\Kestrova\\User";

// One document serves a whole test, and Options() loads it afresh each time. The text helpers read
// files rather than the document, so key order, blank lines and number formats are tested too.
class DefaultOptions : public IniTest {
 protected:
  // The options document as the options holder creates it (write-back on).
  iniFileClass& Options(const Bytes* content = nullptr) {
    // Null content writes nothing and removes nothing: a file saved earlier in the same test is
    // loaded again, and otherwise the document starts empty.
    const std::u16string path =
        content != nullptr ? Put("Options.ini", *content) : folder.Path(u"Options.ini");
    m_doc.Load(path.c_str(), 1, 0);
    return m_doc;
  }
  // The default size matches the expected data file; a size of 0 by 0 stands for none given.
  static optDefaultSettings Settings(int32_t width = 1920, int32_t height = 1080) {
    optDefaultSettings settings;
    settings.pszDefaultAircraft = u"";
    settings.pszDefaultMap = u"TestMap";
    settings.nScreenWidth = width;
    settings.nScreenHeight = height;
    return settings;
  }
  // The saved file as text (mark dropped, CR LF kept).
  std::u16string SavedText() {
    const Bytes bytes = ReadBytes(folder.Native("Options.ini"));
    std::u16string text;
    // Skips the two-byte mark and joins pairs low byte first, so 50 00 becomes 'P'.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return text;
  }
  static std::u16string ExpectedText() {
    const Bytes bytes = ReadBytes(DataFolder() / "default_options_1920x1080.ini");
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return text;
  }

  iniFileClass m_doc;
};

TEST_F(DefaultOptions, AMissingFileBecomesExactlyTheExpectedFile) {
  EXPECT_EQ(EnsureOptionDefaults(&Options(), kUserFolder, Settings()), 1);
  // Compared as bytes, so the mark and the line ends count as well.
  EXPECT_EQ(ReadBytes(folder.Native("Options.ini")),
            ReadBytes(DataFolder() / "default_options_1920x1080.ini"));
  EXPECT_TRUE(debug.Texts(dbgKindError).empty());
  // Completing a complete file changes nothing.
  EXPECT_EQ(EnsureOptionDefaults(&Options(nullptr), kUserFolder, Settings()), 1);
  EXPECT_EQ(ReadBytes(folder.Native("Options.ini")),
            ReadBytes(DataFolder() / "default_options_1920x1080.ini"));
}

TEST_F(DefaultOptions, APartialFileKeepsItsValueAndGainsTheRest) {
  const Bytes partial = Utf16(u"[Pilot]\r\nCallsign=Red Baron\r\n");
  EXPECT_EQ(EnsureOptionDefaults(&Options(&partial), kUserFolder, Settings()), 1);
  std::u16string expected = ExpectedText();
  const std::u16string pilot =
      u"[Pilot]\r\nLastName=Pilot\r\nFirstName=Ace\r\nCallsign=Snoopy\r\nService=USAS\r\n";
  // The replacement below swaps the block at position 0, so the expected file has to start with
  // it.
  ASSERT_EQ(expected.find(pilot), 0u);
  // Callsign keeps the first place it has in the file, and the missing keys follow it in default
  // order; the section is not rearranged to the default layout.
  expected.replace(0, pilot.size(),
                   u"[Pilot]\r\nCallsign=Red Baron\r\nLastName=Pilot\r\nFirstName=Ace\r\nService=USAS\r\n");
  EXPECT_EQ(SavedText(), expected);
}

TEST_F(DefaultOptions, OtherKeysSurviveInPlaceAndValuesAreNormalised) {
  const Bytes partial = Ansi(
      "[Unknown]\r\nFoo=bar\r\n"
      "[GraphicsOptions]\r\nMine=1\r\nForceDX9=1\r\nForceVSyncOff=true\r\nDisplayWidth=1280x\r\n"
      "AspectRatio=1.5\r\n"
      "[SingleMission]\r\nMissionYear=1917\r\nAircraftType=Camel\r\n"
      "[DogfightHost]\r\nMissionYear=1918\r\n[CoopMission]\r\nMissionYear=1\r\n");
  optDefaultSettings settings = Settings();
  // These settings fill gaps only: SingleMission keeps its own Camel, while DogfightPlayer, which
  // the file lacks, gets Dr1.
  settings.pszDefaultAircraft = u"Dr1";
  settings.pszDefaultPassword = u"FromTheSettings";
  EXPECT_EQ(EnsureOptionDefaults(&Options(&partial), kUserFolder, settings), 1);
  // In the graphics section 1 becomes TRUE while true stays as spelled, 1280x becomes 1280 and 1.5
  // becomes 1.500000. DisplayHeight is missing and comes from the settings, although the width is
  // the file's own: each key is completed separately.
  const std::u16string saved = SavedText();
  // The file's own sections keep their places; the new ones follow.
  EXPECT_EQ(saved.find(u"[Unknown]\r\nFoo=bar\r\n\r\n[GraphicsOptions]\r\nMine=1\r\nForceDX9=TRUE\r\n"
                       u"ForceVSyncOff=true\r\nDisplayWidth=1280\r\nAspectRatio=1.500000\r\n"
                       u"DisplayDeviceID=0\r\nDisplayHeight=1080\r\n"),
            0u);
  EXPECT_NE(saved.find(u"\r\n\r\n[SingleMission]\r\nAircraftType=Camel\r\nService=USAS\r\n"),
            std::u16string::npos);
  // MissionYear is removed from the three sections that had it, while unknown names such as Foo
  // and Mine stay.
  EXPECT_EQ(saved.find(u"MissionYear"), std::u16string::npos);
  EXPECT_NE(saved.find(u"[DogfightPlayer]\r\nAircraftType=Dr1\r\n"), std::u16string::npos);
  EXPECT_NE(saved.find(u"\r\nPassword=FromTheSettings\r\n"), std::u16string::npos);
  EXPECT_NE(saved.find(u"\r\n\r\n[Pilot]\r\nLastName=Pilot\r\n"), std::u16string::npos);
}

TEST_F(DefaultOptions, TheAspectRatioFollowsTheScreensShape) {
  struct Case {
    int32_t width, height;
    const char16_t* saved;
  };
  // The saved value is one of four fixed ratios, not the quotient: 1024 by 768 gives 1.333000, not
  // 1.333333. The cases sit on the borders: 1.259 gives 1.25, 1.26 to 1.46 gives 1.333, 1.461 to
  // 1.68 gives 1.6, and 1.681 gives 1.777778. A height of 0 gives 1.25 as well.
  const std::vector<Case> cases = {
      {1920, 1080, u"1.777778"}, {1280, 1024, u"1.250000"}, {1680, 1050, u"1.600000"},
      {1024, 768, u"1.333000"},  {1260, 1000, u"1.333000"}, {1460, 1000, u"1.333000"},
      {1461, 1000, u"1.600000"}, {1680, 1000, u"1.600000"}, {1681, 1000, u"1.777778"},
      {1259, 1000, u"1.250000"}, {800, 0, u"1.250000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnsureOptionDefaults(&Options(), kUserFolder, Settings(c.width, c.height)), 1);
    const std::u16string saved = SavedText();
    EXPECT_NE(saved.find(u"\r\nAspectRatio=" + std::u16string(c.saved) + u"\r\n"), std::u16string::npos)
        << c.width << "x" << c.height;
    // Without this the next round would load the file and keep its AspectRatio, since values
    // already present win over computed ones.
    std::filesystem::remove(folder.Native("Options.ini"));
  }
}

// An application shell that only knows its screen.
class ScreenOnlyShell final : public appIApplicationShellClass {
 public:
  // A size other than the 1920 by 1080 default, so a pass shows that the shell was asked.
  int32_t width = 1680, height = 1050;
  int32_t PumpMessages() override { return 0; }
  void RequestQuit() override {}
  int32_t IsActive() override { return 1; }
  void SetActive(int32_t) override {}
  const char16_t* GetProgramName() override { return u""; }
  const char16_t* GetStartDirectory() override { return u""; }
  const char16_t* GetLocalDataDirectory() override { return u""; }
  const char16_t* GetUserDirectory() override { return u""; }
  const char16_t* GetCommonDataDirectory() override { return u""; }
  void SetLocalDataDirectory(const char16_t*) override {}
  void SetUserDirectory(const char16_t*) override {}
  void SetWindowed(int32_t) override {}
  int32_t IsWindowed() override { return 0; }
  void appSetForeground(int32_t) override {}
  void SetWindowRectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void GetWindowRectangle(appRectangle*) override {}
  void MinimizeWindow() override {}
  void RestoreWindow() override {}
  // Either pointer may be null when a caller wants one value only.
  void GetScreenSize(int32_t* w, int32_t* h) override {
    if (w != nullptr) *w = width;
    if (h != nullptr) *h = height;
  }
  void ShowMouseCursor(int32_t) override {}
  int32_t GetProcessorCount() override { return 1; }
  void SetPendingText(const char16_t*) override {}
  int32_t HasPendingText() override { return 0; }
  kvWindowHandle GetWindowHandle() override { return nullptr; }
  kvInstanceHandle GetInstanceHandle() override { return nullptr; }
  const kvGuid* GetApplicationGuid() override { return nullptr; }
  void ReservedA() override {}
  void ReservedB() override {}
  void AddMessageCallback(uint32_t, MessageCallback) override {}
  void RemoveMessageCallback(uint32_t, MessageCallback) override {}
};

TEST_F(DefaultOptions, WithoutAGivenSizeTheApplicationShellIsAsked) {
  ScreenOnlyShell shell;
  g_pApplicationShell = &shell;
  EXPECT_EQ(EnsureOptionDefaults(&Options(), kUserFolder, Settings(0, 0)), 1);
  // Cleared before the checks, because shell lives only in this test.
  g_pApplicationShell = nullptr;
  EXPECT_NE(SavedText().find(u"DisplayWidth=1680\r\nDisplayHeight=1050\r\nDisplayDepth=32\r\n"
                             u"AspectRatio=1.600000\r\n"),
            std::u16string::npos);
}

TEST_F(DefaultOptions, AFailedSaveIsReportedAndTheDocumentKeepsTheDefaults) {
  m_doc.Load(folder.Path(u"missing\\Options.ini").c_str(), 1, 0);
  EXPECT_EQ(EnsureOptionDefaults(&m_doc, kUserFolder, Settings()), 0);
  EXPECT_EQ(debug.Texts(dbgKindError),
            std::vector<std::u16string>{u"...unable to save default option .ini file!"});
  // The defaults are put into the document before the save, so a failed write costs none of them.
  EXPECT_EQ(m_doc.GetSectionCount(), 18);
  EXPECT_EQ(m_doc.GetInt(u"GraphicsOptions", u"DisplayWidth", 0), 1920);
  EXPECT_EQ(EnsureOptionDefaults(nullptr, kUserFolder, Settings()), 0);
}

TEST_F(DefaultOptions, AFullTextBufferLeavesOutWhatDoesNotFit) {
  // Room for a few names only: the function goes on and saves what it has.
  m_doc.Load(folder.Path(u"Options.ini").c_str(), 1, 0, 40);
  // The result is 1 although the defaults are cut short: it tells of the save, while what did not
  // fit shows up as recorded errors.
  EXPECT_EQ(EnsureOptionDefaults(&m_doc, kUserFolder, Settings()), 1);
  EXPECT_EQ(SavedText(), u"[Pilot]\r\nLastName=Pilot\r\nFirstName=Ace\r\n\r\n");
  EXPECT_FALSE(debug.Texts(dbgKindError).empty());
}

}  // namespace
}  // namespace initest
