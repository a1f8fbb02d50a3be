// The file manager when memory runs out, driven through a memory manager that
// fails on demand: each failure gives its message and leaves nothing behind
// (no descriptor held, no record listed, nothing half added).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_manager.h"
#include "files/file_manager_registration.h"
#include "tests/file_manager/fm_test_support.h"
#include "interfaces/int_interface_manager.h"
#include "tests/support/fake_memory_manager.h"

namespace {

// Tests here first count the allocations of a successful call, then make a chosen one fail and
// check the message, the open counts and that a later call works.
class FileManagerFaults : public ::testing::Test {
 protected:
  static FakeMemoryManager& Memory() {
    // Created on first use and shared by every test of the fixture in the process, so state left
    // in it would carry over to the next test.
    static FakeMemoryManager& fake = NewImmortalFake();
    return fake;
  }
  void SetUp() override {
    g_pDebug = &m_debug;
    m_fm.Initialise();
    fmtest::WriteFileBytes("disk.txt", "disk");
    fmtest::WriteCatalog("pack.cat", {{"member.txt", "member"}});
    // Installed last, so that setting up the manager and the files does not go through the fake.
    g_pMemoryManager = &Memory();
  }
  void TearDown() override {
    // Disarms a failure that a test set but did not use up, before the shared fake is taken out.
    Memory().FailCall(0);
    g_pMemoryManager = nullptr;
    m_fm.Shutdown();
    g_pDebug = nullptr;
  }
  // Allocations made by call when nothing fails.
  template <class F>
  size_t AllocationsOf(F call) {
    // Earlier records are dropped so that the count covers this call alone.
    Memory().ClearRecords();
    call();
    return Memory().Allocations().size();
  }

  fmtest::TempCwd m_cwd;
  fmtest::RecordingDebug m_debug;
  fmgFileManagerClass m_fm;
};

TEST_F(FileManagerFaults, DiskOpenWithoutRoomForItsRecord) {
  // Confirms that an open takes exactly two blocks, the record and its list entry. The failing
  // numbers 1 and 2 below rest on this, so the test stops here if the count changes.
  ASSERT_EQ(AllocationsOf([&] { m_fm.CloseFile(m_fm.OpenFile(u"disk.txt", fmgSearchAny)); }), 2u);
  struct Case {
    int32_t failing;
    std::string message;
  };
  for (const Case& c : {Case{1, "E:Unable to allocate memory for file handle!"},
                        Case{2, "E:Unable to add file handle list!"}}) {
    SCOPED_TRACE(c.failing);
    // Counting starts afresh here, and only the chosen allocation fails: the CreateFile below
    // needs memory again and gets it.
    Memory().FailCall(c.failing);
    EXPECT_EQ(m_fm.OpenFile(u"disk.txt", fmgSearchAny), fmgNoFile);  // the catalogs are not tried
    // A single message: a fall-through to the catalogs would have added "not found".
    EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(m_fm.OpenFileCount(), 0);
    // The descriptor was closed again: the file can be recreated.
    const fmgFileHandle h = m_fm.CreateFile(u"disk.txt");
    EXPECT_NE(h, fmgNoFile);
    m_fm.CloseFile(h);
  }
}

TEST_F(FileManagerFaults, MemberOpenWithoutRoomForItsRecord) {
  ASSERT_EQ(m_fm.OpenCatalog(u"pack.cat"), 1);
  // Still two blocks, although the any mode looks on disk first: the miss there allocates nothing.
  ASSERT_EQ(AllocationsOf([&] { m_fm.CloseFile(m_fm.OpenFile(u"member.txt", fmgSearchAny)); }), 2u);
  Memory().FailCall(1);
  EXPECT_EQ(m_fm.OpenFile(u"member.txt", fmgSearchAny), fmgNoFile);
  // Without a record the member open just counts as not found. When the list entry fails instead,
  // its own message comes before that one.
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:File member.txt not found!"});
  Memory().FailCall(2);
  EXPECT_EQ(m_fm.OpenFile(u"member.txt", fmgSearchAny), fmgNoFile);
  EXPECT_EQ(m_debug.TakeTexts(),
            (std::vector<std::string>{"E:Unable to add file handle list!", "E:File member.txt not found!"}));
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
  // The catalog counts no open member: it closes at once.
  m_fm.CloseCatalog(u"pack.cat");
  EXPECT_TRUE(m_debug.TakeTexts().empty());
  EXPECT_EQ(m_fm.RetiredCatalogCount(), 0);
}

TEST_F(FileManagerFaults, CatalogOpenFailuresLeaveTheListAsItWas) {
  // The number of blocks depends on what loading the catalog takes, so it is measured instead of
  // written down. The catalog stays open after the count and is closed on the next line.
  const size_t n = AllocationsOf([&] { m_fm.OpenCatalog(u"pack.cat"); });
  m_fm.CloseCatalog(u"pack.cat");
  ASSERT_GE(n, 3u);  // the catalog, what it loads, the entry, the node
  Memory().FailCall(1);
  EXPECT_EQ(m_fm.OpenCatalog(u"pack.cat"), 0);
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:Unable to allocate memory for catalog file pack.cat!"});
  // The last two allocations are the list entry and its node, and both failures give the same
  // message. If opening took 6 blocks, these would be numbers 5 and 6.
  for (size_t failing : {n - 1, n}) {
    Memory().FailCall(static_cast<int32_t>(failing));
    EXPECT_EQ(m_fm.OpenCatalog(u"pack.cat"), 0);
    EXPECT_EQ(m_debug.TakeTexts(),
              std::vector<std::string>{"E:Unable to append catalog pack.cat to the catalog list!"});
  }
  EXPECT_EQ(m_fm.CatalogCount(), 0);
  EXPECT_EQ(m_fm.FileExists(u"member.txt", fmgSearchCatalogs), 0);
  // The same open succeeds once memory is back, so the failed attempts left nothing in its way.
  EXPECT_EQ(m_fm.OpenCatalog(u"pack.cat"), 1);
}

TEST_F(FileManagerFaults, PushDirectoryAndChecksumWithoutMemory) {
  const std::u16string start = fmtest::CurrentDir();
  Memory().FailCall(1);
  EXPECT_EQ(m_fm.PushDirectory(), 0);
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"E:Error PushDirectory - unable to allocate memory for " +
                                                          fmtest::A(start)});
  Memory().FailCall(1);
  EXPECT_EQ(m_fm.DirectoryExists(u".."), 1);  // answered without the stack
  // The question about the parent folder must leave the process where it was, even when the stack
  // could not be used.
  EXPECT_EQ(fmtest::CurrentDir(), start);
  // Empties the recorder without checking it, so the next comparison sees only the checksum's
  // messages.
  m_debug.TakeTexts();

  // The open cannot list the file: reported twice, a failure value.
  Memory().FailCall(1);
  // Running out of memory gives 0 here, not the 0xFFFFFFFF that stands for a missing file.
  EXPECT_EQ(m_fm.GetCheckSum(u"disk.txt", fmgSearchAny), 0u);
  EXPECT_EQ(m_debug.TakeTexts(), (std::vector<std::string>{"E:Unable to allocate memory for file handle!",
                                                            "E:fmgGetCheckSum: unable to open disk.txt!"}));
  // The open takes two blocks, the read buffer the third: a failure value.
  Memory().FailCall(3);
  EXPECT_EQ(m_fm.GetCheckSum(u"disk.txt", fmgSearchAny), 0u);
  // The file was already open when the buffer failed, so this shows it was closed on that path
  // too.
  EXPECT_EQ(m_fm.OpenFileCount(), 0);
  EXPECT_EQ(m_fm.GetCheckSum(u"disk.txt", fmgSearchAny), 0x0C74DD02u);  // CRC-32 of "disk"
}

// A registry that records what it is asked.
class RecordingRegistry final : public intIInterfaceManagerClass {
 public:
  int32_t RegisterInterface(const char16_t* tag, void* iface, kvModuleHandle owner) override {
    calls.push_back("register " + fmtest::A(tag) + (owner == nullptr ? " null-owner" : " owner"));
    // Keeps the raw pointer so that the test can call the file manager as a user of the registry
    // would.
    published = iface;
    return 1;
  }
  int32_t UnregisterInterface(const char16_t* tag) override {
    calls.push_back("unregister " + fmtest::A(tag));
    return 1;
  }
  int32_t GetInterface(const char16_t*, void**) override { return 0; }
  int32_t ReleaseInterface(const char16_t*, void**) override { return 0; }
  int32_t CanUnloadModule(kvModuleHandle, intUnloadCallback) override { return 1; }
  std::vector<std::string> calls;
  void* published = nullptr;
};

TEST_F(FileManagerFaults, RegistrationPublishesTheProcessFileManager) {
  RecordingRegistry registry;
  EXPECT_EQ(RegisterFileManager(&registry), 1);
  EXPECT_EQ(registry.calls, std::vector<std::string>{"register FMG null-owner"});
  // The pointer travels as void*, so it has to be the address of the interface part. Comparing
  // with that cast, and casting back to the same type below, keeps the two ends in agreement.
  EXPECT_EQ(registry.published, static_cast<fmgIFileManagerClass*>(&ProcessFileManager()));
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"I:FileManager initialized..."});

  auto* fm = static_cast<fmgIFileManagerClass*>(registry.published);
  // From here to the folder change the process-wide manager is left with a catalog, two open
  // files, a pushed folder, a new root and cache writes on, so that unregistering has something of
  // each to clear.
  ASSERT_EQ(fm->OpenCatalog(u"pack.cat"), 1);
  ASSERT_NE(fm->OpenFile(u"member.txt", fmgSearchAny), fmgNoFile);
  ASSERT_NE(fm->OpenFile(u"disk.txt", fmgSearchAny), fmgNoFile);
  ASSERT_EQ(fm->PushDirectory(), 1);
  fm->SetRootDirectory(u"elsewhere");
  fm->EnableCacheWrites(1);
  ASSERT_EQ(fm->ChangeDirectory(u".."), 1);
  // Recorded after the move, to be compared once the manager has shut down.
  const std::u16string moved = fmtest::CurrentDir();

  UnregisterFileManager(&registry);
  EXPECT_EQ(registry.calls.back(), "unregister FMG");
  // The only message, although a member of the catalog was still open at that point.
  EXPECT_EQ(m_debug.TakeTexts(), std::vector<std::string>{"I:File Manager deinitialized..."});
  EXPECT_EQ(ProcessFileManager().OpenFileCount(), 0);
  EXPECT_EQ(ProcessFileManager().CatalogCount(), 0);
  EXPECT_EQ(fmtest::CurrentDir(), moved);  // the stack is dropped, not popped

  // Registering again starts from the initial state.
  RegisterFileManager(&registry);
  char16_t root[260];
  // The pointer from the first registration is used again: the process file manager is one object
  // that is reset, not replaced.
  fm->GetRootDirectory(root, 260);
  EXPECT_EQ(std::u16string(root), u".\\");
  EXPECT_EQ(fm->WriteCacheFile(u"x", "x", 1), 0);  // cache switched off
  UnregisterFileManager(&registry);
  // The test moved the whole process to the parent folder and nothing moved it back, so the
  // working folder is restored before the fixture is torn down.
  std::filesystem::current_path(m_cwd.Native());
}

}  // namespace
