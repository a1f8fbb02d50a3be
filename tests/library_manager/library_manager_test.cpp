// The library manager with real modules: names and paths, load counts,
// entry points, delayed unloads, the walk of UnloadAllModules, failures and
// registration.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/interface_manager.h"
#include "core/library_manager.h"
#include "core/memory_manager.h"
#include "interfaces/dbg_debug.h"
#include "platform/filesystem.h"
#include "platform/library.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "tests/modules/module_host.h"
#include "tests/support/temp_folder.h"

namespace {

using LibraryManager = ModuleTest;

// The notes that report a module freed, in order.
std::vector<std::u16string> FreeingNotes(HostDebug& debug) {
  std::vector<std::u16string> notes;
  for (const std::u16string& text : debug.Texts(dbgKindNote)) {
    if (text.rfind(u"Freeing DLL library ", 0) == 0) notes.push_back(text);
  }
  return notes;
}

// Changes the current directory for a scope.
class InFolder {
 public:
  explicit InFolder(const std::u16string& folder) {
    FsGetCurrentDir(m_previous, 260);
    m_changed = FsChangeDir(folder.c_str()) != 0;
  }
  ~InFolder() { FsChangeDir(m_previous); }
  bool Changed() const { return m_changed; }

 private:
  char16_t m_previous[260] = {};
  bool m_changed = false;
};

TEST_F(LibraryManager, DirectoryDefaultsToTheCurrentFolderAndIsCut) {
  const std::u16string longPath(300, u'd');
  struct Case {
    const char16_t* given;
    std::u16string expected;
  } cases[] = {
      {nullptr, u".\\"},
      {u"", u".\\"},
      {u"C:\\Game\\Core", u"C:\\Game\\Core"},
      {longPath.c_str(), longPath.substr(0, 259)},
  };
  for (const Case& c : cases) {
    Libraries().SetLibraryDirectory(c.given);
    EXPECT_EQ(std::u16string(Libraries().GetLibraryDirectory()), c.expected);
  }
}

// With ".\" as the directory the full path is ".\" + name, with the
// platform's extension when the name has none; the two spellings of one file
// are two records (names compare as passed).
TEST_F(LibraryManager, NamesResolveAgainstTheCurrentFolderWithTheDefaultExtension) {
  InFolder inModules(TestModulesDir());
  ASSERT_TRUE(inModules.Changed());
  Libraries().SetLibraryDirectory(nullptr);

  ASSERT_EQ(Libraries().LoadModule(u"TstPlain"), 1);
  EXPECT_EQ(std::u16string(Libraries().GetFullPath()), u".\\" + WithExtension(u"TstPlain"));
  const std::u16string withExtension = WithExtension(u"TstPlain");
  ASSERT_EQ(Libraries().LoadModule(withExtension.c_str()), 1);
  EXPECT_EQ(std::u16string(Libraries().GetFullPath()), u".\\" + withExtension);
  EXPECT_EQ(World().Loaded(), (std::vector<std::u16string>{u"TstPlain", withExtension}));

  // A module without entry points loads and unloads without calls.
  EXPECT_EQ(Libraries().UnloadModule(u"TstPlain"), 1);
  EXPECT_EQ(Libraries().UnloadModule(withExtension.c_str()), 1);
  EXPECT_TRUE(World().Loaded().empty());
  EXPECT_TRUE(Recorder().Events().empty());

  EXPECT_EQ(Libraries().LoadModule(u"Sample"), 0);
  EXPECT_EQ(Debug().Count(dbgKindError, u"...unable to load DLL library .\\" + WithExtension(u"Sample") + u"!"), 1);
}

TEST_F(LibraryManager, MissingAndEmptyNamesFailWithTheLoadError) {
  const std::u16string missing = TestModulesDir() + u"\\" + WithExtension(u"NoSuchModule");
  EXPECT_EQ(Libraries().LoadModule(u"NoSuchModule"), 0);
  EXPECT_EQ(std::u16string(Libraries().GetFullPath()), missing);
  EXPECT_EQ(Debug().Count(dbgKindError, u"...unable to load DLL library " + missing + u"!"), 1);
  EXPECT_EQ(Libraries().LoadModule(u""), 0);
  EXPECT_EQ(Libraries().LoadModule(nullptr), 0);
  EXPECT_EQ(Debug().Texts(dbgKindError).size(), 3u);
  EXPECT_TRUE(World().Loaded().empty());
}

// A file that is there but cannot be loaded is told with the system's
// reason after the load error, and the manager keeps that reason for the
// shell's own message; a missing file keeps the plain load error.
TEST_F(LibraryManager, AFileThatCannotBeLoadedCarriesTheSystemsReason) {
  TempFolder folder;
  const std::u16string broken = WithExtension(u"Broken");
  folder.Write(broken, std::string(512, 'x'));
  Libraries().SetLibraryDirectory(folder.Path().c_str());
  EXPECT_EQ(Libraries().LoadModule(u"Broken"), 0);
  const std::u16string head = u"...unable to load DLL library " + folder.Path(broken) + u"! (";
  const std::vector<std::u16string> errors = Debug().Texts(dbgKindError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(head, 0), 0u) << WideToUtf8(errors[0].c_str());
  EXPECT_GT(errors[0].size(), head.size() + 1);
  EXPECT_EQ(errors[0].back(), u')');
  char16_t reason[256] = {};
  Libraries().GetLastLoadFailure(reason, 256);
  EXPECT_EQ(errors[0], head + reason + u")");
  EXPECT_EQ(std::u16string(reason).find(u"%1"), std::u16string::npos) << WideToUtf8(reason);

  // Missing: no reason kept.
  EXPECT_EQ(Libraries().LoadModule(u"NoSuchModule"), 0);
  Libraries().GetLastLoadFailure(reason, 256);
  EXPECT_EQ(std::u16string(reason), u"");
  EXPECT_EQ(Debug().Texts(dbgKindError).back(),
            u"...unable to load DLL library " + folder.Path(WithExtension(u"NoSuchModule")) + u"!");
}

// POSIX: with every descriptor taken, a module that is there cannot be
// loaded, and the message says so in the system's words.
TEST_F(LibraryManager, NoDescriptorLeftIsTheReasonOfAFailedLoad) {
  if (std::u16string(LibraryDefaultExtension()) != u"so") GTEST_SKIP() << "descriptors are a POSIX limit";
  TempFolder folder;
  folder.Write(u"held.txt", "x");
  // The sanitizers' type checks need descriptors of their own the first
  // time they meet a type: the calls below are made once before.
  dllLibraryManagerClass& libraries = Libraries();
  char16_t reason[256] = {};
  libraries.GetLastLoadFailure(reason, 256);
  std::vector<std::FILE*> held;
  const std::string name = folder.Native("held.txt").string();
  constexpr size_t kAtMost = 70000;
  int32_t code = 0;  // why the last open failed: no descriptor left
  while (held.size() < kAtMost) {
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (file == nullptr) {
      code = SystemLastError();
      break;
    }
    held.push_back(file);
  }
  if (held.size() == kAtMost) {
    for (std::FILE* f : held) std::fclose(f);
    GTEST_SKIP() << "the descriptor limit is too high to reach";
  }
  const int32_t loaded = libraries.LoadModule(u"TstPlain");
  libraries.GetLastLoadFailure(reason, 256);
  for (std::FILE* f : held) std::fclose(f);
  ASSERT_EQ(loaded, 0);
  // The loader's words or the system's text of the code: either ends with
  // the latter.
  const std::u16string expected = SystemErrorText(code);
  const std::u16string got(reason);
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(got.substr(got.size() - expected.size()), expected) << WideToUtf8(reason);
  EXPECT_EQ(Debug().Texts(dbgKindError).back(),
            u"...unable to load DLL library " + std::u16string(libraries.GetFullPath()) + u"! (" + got + u")");
}

TEST_F(LibraryManager, SecondLoadCountsAndTheLastUnloadFrees) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  EXPECT_EQ(Recorder().Count(u"Alpha InitDLL"), 1);
  EXPECT_EQ(World().Record(u"TstAlpha")->nUseCount, 2);
  EXPECT_EQ(World().UseCount(u"TSA"), 0);

  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
  EXPECT_EQ(Debug().Count(dbgKindNote, u"...DLL library TstAlpha still in use (1)."), 1);
  EXPECT_EQ(Recorder().Count(u"Alpha ExitDLL"), 0);

  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
  EXPECT_EQ(Recorder().Lifecycle(), (std::vector<std::u16string>{u"Alpha InitDLL", u"Alpha ExitDLL"}));
  EXPECT_TRUE(World().Loaded().empty());
  EXPECT_EQ(World().Entry(u"TSA"), nullptr);  // the module unregistered its tag
}

TEST_F(LibraryManager, UnloadOfANameNeverLoadedWarns) {
  EXPECT_EQ(Libraries().UnloadModule(u"Nothing"), 0);
  EXPECT_EQ(Debug().Count(dbgKindWarning, u"...unable to free DLL library Nothing."), 1);
  EXPECT_EQ(Libraries().UnloadModule(nullptr), 0);
}

// The module's statics start afresh on every actual load, so Ping's count
// shows whether the library really went away in between.
TEST_F(LibraryManager, ReloadStartsTheModuleAfresh) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  tstIProbeClass* probe = World().Probe(u"TSA");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->Ping(), 1);
  EXPECT_EQ(probe->Ping(), 2);
  World().Release(u"TSA", &probe);
  ASSERT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);

  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  probe = World().Probe(u"TSA");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->Ping(), 1);
  World().Release(u"TSA", &probe);
  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
}

TEST_F(LibraryManager, HeldInterfaceDelaysTheUnloadUntilItIsGivenBack) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  tstIProbeClass* probe = World().Probe(u"TSA");
  ASSERT_NE(probe, nullptr);

  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 0);
  EXPECT_EQ(Debug().Count(dbgKindWarning, u"...unable to free DLL library TstAlpha."), 1);
  ASSERT_NE(World().Record(u"TstAlpha"), nullptr);
  EXPECT_EQ(World().Record(u"TstAlpha")->nUseCount, 0);
  EXPECT_EQ(probe->Ping(), 1);                    // still there and working
  EXPECT_EQ(World().Probe(u"TSA"), nullptr);      // but no longer handed out
  EXPECT_EQ(Recorder().Count(u"Alpha ExitDLL"), 0);

  EXPECT_EQ(World().Release(u"TSA", &probe), 1);
  EXPECT_EQ(probe, nullptr);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstAlpha..."), 1);
  EXPECT_EQ(Recorder().Count(u"Alpha ExitDLL"), 1);
  EXPECT_TRUE(World().Loaded().empty());
}

// A module that asks for itself again from its ExitDLL is refused on every
// path that frees it, and is freed as that path says.
TEST_F(LibraryManager, LoadFromTheModulesOwnExitIsRefusedOnEveryUnloadPath) {
  const std::u16string refused = u"...DLL library TstAgain is being freed: unable to load it again!";
  // The last UnloadModule.
  ASSERT_EQ(Libraries().LoadModule(u"TstAgain"), 1);
  EXPECT_EQ(Libraries().UnloadModule(u"TstAgain"), 1);
  EXPECT_EQ(Recorder().Count(u"Again reload 0"), 1);
  EXPECT_EQ(Debug().Count(dbgKindError, refused), 1);
  EXPECT_TRUE(World().Loaded().empty());
  // UnloadAllModules.
  ASSERT_EQ(Libraries().LoadModule(u"TstAgain"), 1);
  Libraries().UnloadAllModules();
  EXPECT_EQ(Recorder().Count(u"Again reload 0"), 2);
  EXPECT_EQ(Debug().Count(dbgKindError, refused), 2);
  EXPECT_TRUE(World().Loaded().empty());
  // The delayed unload.
  ASSERT_EQ(Libraries().LoadModule(u"TstAgain"), 1);
  tstIProbeClass* held = World().Probe(u"TSR");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Libraries().UnloadModule(u"TstAgain"), 0);
  EXPECT_EQ(World().Release(u"TSR", &held), 1);
  EXPECT_EQ(Recorder().Count(u"Again reload 0"), 3);
  EXPECT_EQ(Debug().Count(dbgKindError, refused), 3);
  EXPECT_EQ(Recorder().Count(u"Again reload 1"), 0);
  EXPECT_TRUE(World().Loaded().empty());
}

// One file loaded under two names is two records with one handle: the
// delayed unload of one of them completes when its interfaces come back,
// whichever record the lookup by handle meets first.
TEST_F(LibraryManager, TheDelayedUnloadOfOneOfTwoNamesForOneFileCompletes) {
  const std::u16string withExtension = WithExtension(u"TstAlpha");
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  ASSERT_EQ(Libraries().LoadModule(withExtension.c_str()), 1);
  tstIProbeClass* held = World().Probe(u"TSA");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Libraries().UnloadModule(withExtension.c_str()), 0);  // delayed: "TSA" is held
  EXPECT_EQ(World().Release(u"TSA", &held), 1);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library " + withExtension + u"..."), 1);
  EXPECT_EQ(World().Loaded(), std::vector<std::u16string>{u"TstAlpha"});
  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
  EXPECT_TRUE(World().Loaded().empty());
}

// Loaded again while its delayed unload waits: the module stays loaded for
// the new user, its interface is handed out again, and giving back the held
// one no longer frees it; the new user's unload does.
TEST_F(LibraryManager, ReloadWhileTheUnloadIsDelayedKeepsTheModule) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  tstIProbeClass* held = World().Probe(u"TSA");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 0);
  EXPECT_EQ(World().Probe(u"TSA"), nullptr);

  EXPECT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  EXPECT_EQ(Recorder().Count(u"Alpha InitDLL"), 1) << "the library is not loaded a second time";
  ASSERT_NE(World().Record(u"TstAlpha"), nullptr);
  EXPECT_EQ(World().Record(u"TstAlpha")->nUseCount, 1);
  tstIProbeClass* again = World().Probe(u"TSA");
  ASSERT_NE(again, nullptr) << "the interface is handed out again";
  EXPECT_EQ(World().Release(u"TSA", &again), 1);

  EXPECT_EQ(World().Release(u"TSA", &held), 1);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstAlpha..."), 0);
  EXPECT_EQ(World().Loaded(), std::vector<std::u16string>{u"TstAlpha"});
  EXPECT_EQ(Recorder().Count(u"Alpha ExitDLL"), 0);

  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
  EXPECT_EQ(Recorder().Count(u"Alpha ExitDLL"), 1);
  EXPECT_TRUE(World().Loaded().empty());
}

TEST_F(LibraryManager, PendingModuleWithTwoBusyInterfacesGoesAfterTheSecond) {
  ASSERT_EQ(Libraries().LoadModule(u"TstBeta"), 1);
  tstIProbeClass* first = World().Probe(u"TB1");
  tstIProbeClass* second = World().Probe(u"TB2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(Libraries().UnloadModule(u"TstBeta"), 0);
  EXPECT_EQ(World().Release(u"TB1", &first), 1);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstBeta..."), 0);
  EXPECT_EQ(World().Loaded(), std::vector<std::u16string>{u"TstBeta"});
  EXPECT_EQ(second->Ping(), 1);

  EXPECT_EQ(World().Release(u"TB2", &second), 1);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstBeta..."), 1);
  EXPECT_EQ(Recorder().Count(u"Beta ExitDLL"), 1);
  EXPECT_TRUE(World().Loaded().empty());
}

// Beta holds Alpha's interface: Alpha waits for Beta, and Beta's exit code,
// which gives the interface back, frees Alpha from inside Beta's unload.
TEST_F(LibraryManager, ModuleHeldByAnotherModuleGoesWhenTheHolderGoes) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstBeta"), 1);
  EXPECT_EQ(World().UseCount(u"TSA"), 1);

  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 0);
  EXPECT_EQ(Libraries().UnloadModule(u"TstBeta"), 1);
  EXPECT_EQ(Recorder().Lifecycle(), (std::vector<std::u16string>{u"Alpha InitDLL", u"Beta InitDLL", u"Beta ExitDLL",
                                                                  u"Alpha ExitDLL"}));
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstAlpha..."), 1);
  EXPECT_TRUE(World().Loaded().empty());
}

// Gamma loads Alpha from its InitDLL and unloads it from its ExitDLL: the
// manager's lock is re-entrant.
TEST_F(LibraryManager, EntryPointsMayLoadAndUnloadOtherModules) {
  ASSERT_EQ(Libraries().LoadModule(u"TstBeta"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstGamma"), 1);
  EXPECT_EQ(World().Loaded(), (std::vector<std::u16string>{u"TstBeta", u"TstGamma", u"TstAlpha"}));
  EXPECT_EQ(World().UseCount(u"TB1"), 1);

  EXPECT_EQ(Libraries().UnloadModule(u"TstGamma"), 1);
  EXPECT_EQ(World().Loaded(), std::vector<std::u16string>{u"TstBeta"});
  EXPECT_EQ(Libraries().UnloadModule(u"TstBeta"), 1);
  EXPECT_EQ(Recorder().Lifecycle(),
            (std::vector<std::u16string>{u"Beta InitDLL", u"Gamma InitDLL", u"Alpha InitDLL", u"Gamma ExitDLL",
                                         u"Alpha ExitDLL", u"Beta ExitDLL"}));
}

// [Alpha, Long (busy), Plain]: Alpha and Plain are freed in load order;
// after Plain, the last, the walk steps back to Long and looks at it once
// more. Long is freed later, when its interface is given back.
TEST_F(LibraryManager, UnloadAllFreesIdleModulesInLoadOrderAndSkipsBusyOnes) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstLong"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstPlain"), 1);
  ASSERT_EQ(Libraries().LoadModule(u"TstPlain"), 1);  // load counts are not looked at
  tstIProbeClass* probe = World().Probe(u"TSL");
  ASSERT_NE(probe, nullptr);

  EXPECT_EQ(Libraries().UnloadAllModules(), 0);
  EXPECT_EQ(FreeingNotes(Debug()),
            (std::vector<std::u16string>{u"Freeing DLL library TstAlpha.", u"Freeing DLL library TstPlain."}));
  EXPECT_EQ(Debug().Count(dbgKindWarning, u"...unable to free DLL library TstLong."), 2);
  EXPECT_EQ(World().Loaded(), std::vector<std::u16string>{u"TstLong"});

  World().Release(u"TSL", &probe);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstLong..."), 1);
  EXPECT_TRUE(World().Loaded().empty());
}

TEST_F(LibraryManager, UnloadAllWithThreeIdleModulesGoesInLoadOrder) {
  for (const char16_t* name : {u"TstLong", u"TstAlpha", u"TstPlain"}) ASSERT_EQ(Libraries().LoadModule(name), 1);
  EXPECT_EQ(Libraries().UnloadAllModules(), 0);
  EXPECT_EQ(FreeingNotes(Debug()),
            (std::vector<std::u16string>{u"Freeing DLL library TstLong.", u"Freeing DLL library TstAlpha.",
                                         u"Freeing DLL library TstPlain."}));
  for (const std::u16string& text : Debug().Texts(dbgKindWarning)) {
    EXPECT_NE(text.rfind(u"...unable to free", 0), 0u) << WideToUtf8(text.c_str());
  }
  EXPECT_EQ(Recorder().Lifecycle(), (std::vector<std::u16string>{u"LongModule InitDLL", u"Alpha InitDLL",
                                                                  u"LongModule ExitDLL", u"Alpha ExitDLL"}));
}

// A failed record leaves no reference to the library behind: after the
// failed load of a second spelling, the first one's unload frees the
// library for real (a reload starts afresh).
TEST_F(LibraryManager, FailedRecordFreesTheLibraryAgain) {
  struct Case {
    int32_t failingAllocation;  // the record, its name, the list node
    const char16_t* first;      // the message before the load error
  } cases[] = {
      {1, u"...unable to allocate memory for DLL library "},
      {2, u"...unable to allocate memory for DLL library "},
      {3, u"...unable to append DLL library "},
  };
  const std::u16string spelling = WithExtension(u"TstAlpha");
  const std::u16string fullPath = TestModulesDir() + u"\\" + spelling;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingAllocation);
    Debug().Clear();
    ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
    tstIProbeClass* probe = World().Probe(u"TSA");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Ping(), 1);
    EXPECT_EQ(probe->Ping(), 2);
    World().Release(u"TSA", &probe);

    memFailAllocationForTesting(c.failingAllocation);
    EXPECT_EQ(Libraries().LoadModule(spelling.c_str()), 0);
    memFailAllocationForTesting(0);
    const std::u16string tail = std::u16string(c.first) + spelling + (c.failingAllocation == 3 ? u" to the list!" : u"!");
    EXPECT_EQ(Debug().Texts(dbgKindError),
              (std::vector<std::u16string>{tail, u"...unable to load DLL library " + fullPath + u"!"}));
    EXPECT_EQ(World().Loaded(), std::vector<std::u16string>{u"TstAlpha"});

    ASSERT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
    ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
    probe = World().Probe(u"TSA");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Ping(), 1);
    World().Release(u"TSA", &probe);
    ASSERT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
  }
}

// When more modules are noted on one thread than its note holds, the
// delayed unload looks at every module it was refused to free.
TEST_F(LibraryManager, DelayedUnloadSurvivesAFullNote) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  tstIProbeClass* probe = World().Probe(u"TSA");
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(Libraries().UnloadModule(u"TstAlpha"), 0);

  // Handles that name no module fill the note; they are looked at and
  // dropped.
  static char fakes[40];
  for (char& fake : fakes) OnModuleReleased(reinterpret_cast<kvModuleHandle>(&fake));
  EXPECT_EQ(World().Release(u"TSA", &probe), 1);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"Freeing Delayed DLL library TstAlpha..."), 1);
  EXPECT_TRUE(World().Loaded().empty());
}

// A module noted for a delayed unload that was never refused (a stale note,
// or another loaded module at the same address) is left alone.
TEST_F(LibraryManager, DelayedUnloadLeavesModulesItWasNotRefused) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  const kvModuleHandle module = World().Record(u"TstAlpha")->hModule;
  UnloadDelayedModule(module);
  OnModuleReleased(module);
  RunDelayedUnloads();
  EXPECT_EQ(World().Loaded(), std::vector<std::u16string>{u"TstAlpha"});
  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
}

// The question asked right before a module is freed: like CanUnloadModule,
// and when the answer is 1 the module's interfaces are no longer handed out,
// so no thread can take one while the module exits.
TEST_F(LibraryManager, ClaimBeforeFreeingWithdrawsTheModulesInterfaces) {
  static int objects[3];
  const auto owner = reinterpret_cast<kvModuleHandle>(&objects[0]);
  const auto other = reinterpret_cast<kvModuleHandle>(&objects[1]);
  intInterfaceManagerClass& registry = World().Registry();
  ASSERT_EQ(registry.RegisterInterface(u"CL1", &objects[0], owner), 1);
  ASSERT_EQ(registry.RegisterInterface(u"CL2", &objects[1], owner), 1);
  ASSERT_EQ(registry.RegisterInterface(u"CL3", &objects[2], other), 1);

  void* held = nullptr;
  ASSERT_EQ(registry.GetInterface(u"CL2", &held), 1);
  EXPECT_EQ(ClaimModuleForUnload(&registry, owner, &OnModuleReleased), 0);  // CL2 is in use: marked alone
  void* first = nullptr;
  EXPECT_EQ(registry.GetInterface(u"CL1", &first), 1);
  registry.ReleaseInterface(u"CL1", &first);
  held = &objects[1];
  registry.ReleaseInterface(u"CL2", &held);  // the note for a module the manager never knew: nothing

  EXPECT_EQ(ClaimModuleForUnload(&registry, owner, &OnModuleReleased), 1);
  EXPECT_EQ(registry.GetInterface(u"CL1", &first), 0);
  void* third = nullptr;
  EXPECT_EQ(registry.GetInterface(u"CL3", &third), 1);  // another module's stays
  registry.ReleaseInterface(u"CL3", &third);
  EXPECT_EQ(ClaimModuleForUnload(nullptr, owner, &OnModuleReleased), 1);  // no registry: nothing in use
  for (const char16_t* tag : {u"CL1", u"CL2", u"CL3"}) registry.UnregisterInterface(tag);
}

TEST_F(LibraryManager, UnregisterFreesEveryModuleAndRegisterStartsAfresh) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  Libraries().SetLibraryDirectory(u"Elsewhere");

  void* held = g_pLibraryManager;
  ASSERT_EQ(World().Registry().ReleaseInterface(u"DLL", &held), 1);
  EXPECT_EQ(UnregisterLibraryManager(), 1);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"DLL Library Manager deinitialized..."), 1);
  EXPECT_EQ(Recorder().Count(u"Alpha ExitDLL"), 1);
  EXPECT_EQ(World().Entry(u"DLL"), nullptr);

  EXPECT_EQ(RegisterLibraryManager(), 1);
  EXPECT_EQ(Debug().Count(dbgKindInfo, u"DLL Library Manager initialized..."), 1);
  EXPECT_EQ(std::u16string(Libraries().GetLibraryDirectory()), u".\\");
  EXPECT_EQ(std::u16string(Libraries().GetFullPath()), u"");
  EXPECT_EQ(RegisterLibraryManager(), 0);  // "DLL" is there already
  EXPECT_EQ(Debug().Count(dbgKindWarning, u"Interface DLL already registered."), 1);
  void* again = nullptr;
  ASSERT_EQ(World().Registry().GetInterface(u"DLL", &again), 1);
  g_pLibraryManager = static_cast<dllILibraryManagerClass*>(again);
  Libraries().SetLibraryDirectory(TestModulesDir().c_str());
}

}  // namespace
