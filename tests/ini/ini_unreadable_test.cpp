// A document's own file that is there but cannot be read: held by another
// open, a folder at its name, a file of 2 GiB or more. Read through the
// process's file manager, the document is told apart from one whose file is
// missing, the reason is logged, and the file is never saved over.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_manager.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

const Bytes kPlayerText = Ansi("[Player]\r\nCallsign=Ace\r\n[Multiplayer]\r\nPassword=secret\r\n[Mine]\r\nX=1\r\n");
// Past what 32-bit sizes count: the file manager's size is -1 for it.
constexpr int64_t kLargeSize = (int64_t{1} << 31) + 16;

enum class Fault { kHeld, kFolder, kLarge };

struct FaultCase {
  const char* name;
  Fault fault;
};

class UnreadableFile : public IniTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    IniTest::SetUp();
    m_saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.Native());
    m_files.Initialise();
    g_pFileManager = &m_files;
  }
  void TearDown() override {
    Lift();
    m_files.Shutdown();
    std::filesystem::current_path(m_saved);
    IniTest::TearDown();
  }

  // Makes Options.ini unreadable in the case's way.
  void Impose(Fault fault) {
    const std::filesystem::path file = folder.Native("Options.ini");
    switch (fault) {
      case Fault::kHeld:
        WriteBytes(file, kPlayerText);
        m_holder = FileOpen(folder.Path(u"Options.ini").c_str(), kOpenReadWrite);
        ASSERT_GE(m_holder, 0);
        break;
      case Fault::kFolder:
        std::filesystem::create_directory(file);
        WriteBytes(file / "inside.txt", kPlayerText);
        break;
      case Fault::kLarge: {
        // Sparse: the player's text, then nothing up to the last byte.
        WriteBytes(file, kPlayerText);
        const int32_t fd = FileOpen(folder.Path(u"Options.ini").c_str(), kOpenReadWrite);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(FileSeek(fd, kLargeSize - 1, 0), kLargeSize - 1);
        ASSERT_EQ(FileWrite(fd, "\n", 1), 1);
        FileClose(fd);
        break;
      }
    }
  }
  void Lift() {
    if (m_holder >= 0) FileClose(m_holder);
    m_holder = -1;
  }
  // Whether Options.ini is still exactly what Impose made.
  void ExpectKept(Fault fault) {
    const std::filesystem::path file = folder.Native("Options.ini");
    switch (fault) {
      case Fault::kHeld:
        EXPECT_EQ(ReadBytes(file), kPlayerText);
        break;
      case Fault::kFolder:
        EXPECT_TRUE(std::filesystem::is_directory(file));
        EXPECT_EQ(ReadBytes(file / "inside.txt"), kPlayerText);
        break;
      case Fault::kLarge: {
        ASSERT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(kLargeSize));
        const int32_t fd = FileOpen(folder.Path(u"Options.ini").c_str(), kOpenRead);
        ASSERT_GE(fd, 0);
        Bytes head(kPlayerText.size());
        EXPECT_EQ(FileRead(fd, head.data(), static_cast<int32_t>(head.size())), static_cast<int32_t>(head.size()));
        EXPECT_EQ(head, kPlayerText);
        char last = 0;
        EXPECT_EQ(FileReadAt(fd, &last, 1, kLargeSize - 1), 1);
        EXPECT_EQ(last, '\n');
        FileClose(fd);
        break;
      }
    }
  }

  fmgFileManagerClass m_files;
  std::filesystem::path m_saved;
  int32_t m_holder = -1;
};

TEST_P(UnreadableFile, IsToldAndNeverSavedOver) {
  const Fault fault = GetParam().fault;
  Impose(fault);
  iniFileClass doc(u"Options.ini", 1, 0);
  EXPECT_EQ(doc.m_nNotRead, iniNotReadUnreadable);
  EXPECT_EQ(doc.GetSectionCount(), 0);
  // One report, with the system's reason, and no "not found".
  const std::vector<std::u16string> errors = debug.Texts(dbgKindError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(u"Unable to read file .\\Options.ini (", 0), 0u) << Narrow(errors[0]);
  if (fault == Fault::kLarge) {
    EXPECT_EQ(errors[0], u"Unable to read file .\\Options.ini (" + SystemErrorText(SystemErrorTooLarge()) + u")!");
  }

  // The run goes on with the defaults in memory.
  char16_t callsign[32];
  doc.GetString(u"Player", u"Callsign", u"Pilot", callsign, 32);
  EXPECT_EQ(std::u16string(callsign), u"Pilot");
  EXPECT_EQ(doc.Save(), 0);
  Lift();
  EXPECT_EQ(doc.Save(), 0);  // also once the file could be read: it was not
  ExpectKept(fault);

  // Saved under another name, the document writes that file.
  EXPECT_EQ(doc.Save(u"Other.ini"), 1);
  EXPECT_EQ(doc.m_nNotRead, 1);
  EXPECT_TRUE(std::filesystem::exists(folder.Native("Other.ini")));
  ExpectKept(fault);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableFile,
                         ::testing::Values(FaultCase{"HeldByAnotherOpen", Fault::kHeld},
                                           FaultCase{"AFolderAtItsName", Fault::kFolder},
                                           FaultCase{"TwoGiBAndMore", Fault::kLarge}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// 8-bit text that cannot be converted for want of memory has not been read
// either: the file is told and kept.
TEST_F(UnreadableFile, TextThatCannotBeConvertedIsNotRead) {
  Bytes text = Ansi("[Player]\r\nCallsign=");
  text.resize(777, 'x');  // an allocation of this size only for its copy
  WriteBytes(folder.Native("Options.ini"), text);
  {
    FailingAllocations fail(text.size());
    iniFileClass doc(u"Options.ini", 1, 0);
    fail.Stop();
    EXPECT_EQ(doc.m_nNotRead, iniNotReadUnreadable);
    EXPECT_EQ(debug.Texts(dbgKindError), std::vector<std::u16string>{u"Unable to read file .\\Options.ini (" +
                                                                     SystemErrorText(SystemErrorNoMemory()) + u")!"});
    EXPECT_EQ(doc.Save(), 0);
  }
  EXPECT_EQ(ReadBytes(folder.Native("Options.ini")), text);
}

// A missing file is the one that may be made: flag 1, "not found", saved.
// A reload tells the two apart as Load does, and a file read whole again
// may be saved again.
TEST_F(UnreadableFile, MissingIsMadeAndAReloadFollowsTheFile) {
  iniFileClass missing(u"Options.ini", 1, 0);
  EXPECT_EQ(missing.m_nNotRead, 1);
  EXPECT_EQ(debug.Texts(dbgKindError), std::vector<std::u16string>{u"File .\\Options.ini not found!"});
  missing.SetInt(u"S", u"K", 1);
  ASSERT_EQ(missing.Save(), 1);

  Impose(Fault::kHeld);  // the player's text, held
  EXPECT_EQ(missing.Reload(), 0);
  EXPECT_EQ(missing.m_nNotRead, iniNotReadUnreadable);
  EXPECT_EQ(missing.Save(), 0);
  Lift();
  EXPECT_EQ(missing.Reload(), 1);
  EXPECT_EQ(missing.m_nNotRead, 0);
  char16_t password[32];
  missing.GetString(u"Multiplayer", u"Password", u"", password, 32);
  EXPECT_EQ(std::u16string(password), u"secret");
  EXPECT_EQ(missing.Save(), 1);
}

}  // namespace
}  // namespace initest
