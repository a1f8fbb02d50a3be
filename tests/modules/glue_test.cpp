// The module glue, seen from real modules and from the loading program:
// attachment and detachment, the seven-character name, the texts, the
// shell's own attachment and the forwarders.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/contract.h"
#include "glue/attach.h"
#include "glue/glue_texts.h"
#include "glue/module_variables.h"
#include "glue/shell_forwarders.h"
#include "interfaces/dbg_debug.h"
#include "platform/text.h"
#include "tests/modules/fake_shell.h"
#include "util/format.h"
#include "tests/modules/module_host.h"

namespace {

using ModuleGlue = ModuleTest;

// UseCounts walks these tags in this order, so two of its results can be compared position by
// position.
const char16_t* const kServices[] = {u"DBG", u"MEM", u"APP", u"DLL", u"FMG", u"RND"};

// "APP", "FMG" and "RND" registered for a scope: the shell is a FakeShell,
// the other two stand-ins that nobody calls.
class ShellServices {
 public:
  // The registry is given a bare pointer, so the shell is first cast to the interface type that
  // its users will read it back as. For the other two the address of an int is enough, since it is
  // never called through.
  explicit ShellServices(ModuleWorld& world) : m_world(world) {
    m_world.Registry().RegisterInterface(u"APP", static_cast<appIApplicationShellClass*>(&shell), nullptr);
    m_world.Registry().RegisterInterface(u"FMG", &m_fileManager, nullptr);
    m_world.Registry().RegisterInterface(u"RND", &m_random, nullptr);
  }
  // Takes the tags out in the reverse order of their registration. The members still exist while
  // this body runs, so the registry never holds a pointer to a dead object. Modules that took uses
  // of these services must be unloaded before the scope ends.
  ~ShellServices() {
    for (const char16_t* tag : {u"RND", u"FMG", u"APP"}) m_world.Registry().UnregisterInterface(tag);
  }
  FakeShell shell;

 private:
  ModuleWorld& m_world;
  int m_fileManager = 0;
  int m_random = 0;
};

// An unregistered tag yields -1000 rather than a count, so a test that expects "one more of each"
// needs a ShellServices in scope first.
std::vector<int32_t> UseCounts(ModuleWorld& world) {
  std::vector<int32_t> counts;
  for (const char16_t* tag : kServices) counts.push_back(world.UseCount(tag));
  return counts;
}

// Works on its own copy of the counts: the caller's "before" list stays unchanged and can serve
// again after the unload.
std::vector<int32_t> Plus(std::vector<int32_t> counts, int32_t delta) {
  for (int32_t& count : counts) count += delta;
  return counts;
}

TEST_F(ModuleGlue, AttachmentTakesOneUseOfEachServiceAndDetachmentGivesThemBack) {
  ShellServices services(World());
  // Read after the services are registered and before the load, so the module's own uses are the
  // sole difference.
  const std::vector<int32_t> before = UseCounts(World());
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  EXPECT_EQ(UseCounts(World()), Plus(before, 1));

  tstIProbeClass* probe = World().Probe(u"TSA");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(std::u16string(probe->ModuleName()), u"Alpha");
  EXPECT_EQ(probe->ProcessorCount(), 8);  // through the module's forwarder to the shell
  // The exact list also fixes the order. The last entry comes from ProcessorCount just above; the
  // four before it were made while the module was attaching.
  EXPECT_EQ(services.shell.calls,
            (std::vector<std::string>{"GetInstanceHandle()", "GetWindowHandle()", "GetApplicationGuid()",
                                      "GetWindowRectangle()", "GetProcessorCount()"}));
  World().Release(u"TSA", &probe);

  // Other calls may already have been counted, so the check after the unload is on the difference
  // of one.
  const int32_t reservedA = World().Memory().ReservedACalls();
  ASSERT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
  EXPECT_EQ(UseCounts(World()), before);
  EXPECT_EQ(World().Memory().ReservedACalls(), reservedA + 1);  // with the owner name, before "MEM" goes
}

// Without a shell the lookups fail and leave their variables null; the
// attachment goes on, and the tested forwarders answer for the shell.
TEST_F(ModuleGlue, ModuleWithoutAShellAttachesAndCountsOneProcessor) {
  // No ShellServices here: "APP" is not registered when the module looks for it.
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  EXPECT_EQ(Debug().Count(dbgKindWarning, u"Unable to get Interface APP!"), 1);
  tstIProbeClass* probe = World().Probe(u"TSA");
  ASSERT_NE(probe, nullptr);
  // The fake shell would have answered 8; 1 is the forwarder's own answer when its shell pointer
  // is null.
  EXPECT_EQ(probe->ProcessorCount(), 1);
  World().Release(u"TSA", &probe);
  EXPECT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);
}

TEST_F(ModuleGlue, ModuleNameIsCutToSevenAndDetachWantsExactlyThat) {
  ASSERT_EQ(Libraries().LoadModule(u"TstLong"), 1);
  tstIProbeClass* probe = World().Probe(u"TSL");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(std::u16string(probe->ModuleName()), u"LongMod");
  // Both counts are read while the module is attached, so they include its own use. Giving that
  // use back shows as one less.
  const int32_t debugUses = World().UseCount(u"DBG");
  const int32_t memoryUses = World().UseCount(u"MEM");

  // "LongModule" has ten characters and the kept name is "LongMod", its first seven. The
  // comparison is with the kept name, so the full one is refused with 0.
  EXPECT_EQ(probe->Detach(u"LongModule"), 0);
  const std::vector<HostLine> lines = Debug().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().kind, dbgKindError);
  // The refusal is reported under the module's own name, which shows that it is still attached to
  // the debug object at that point.
  EXPECT_EQ(lines.back().owner, u"LongMod");
  EXPECT_EQ(lines.back().text, u"Unable to exit application shell LongModule from DLL LongMod!");
  EXPECT_EQ(World().UseCount(u"DBG"), debugUses);  // nothing released
  EXPECT_NE(probe->NoticeText(), nullptr);

  EXPECT_EQ(probe->Detach(u"LongMod"), 1);
  EXPECT_EQ(World().UseCount(u"DBG"), debugUses - 1);
  EXPECT_EQ(World().UseCount(u"MEM"), memoryUses - 1);
  // A successful detach also clears the texts; after the refused one the notice was still there.
  EXPECT_EQ(probe->NoticeText(), nullptr);
  EXPECT_EQ(probe->BuildDateText(), nullptr);
  // Detach gives back the services but leaves the library loaded, so the probe can still be called
  // and released until UnloadModule.
  World().Release(u"TSL", &probe);
  EXPECT_EQ(Libraries().UnloadModule(u"TstLong"), 1);  // its own exit detaches again: nothing left to give back
  EXPECT_EQ(World().UseCount(u"DBG"), debugUses - 1);
}

// The shell's contract number against the module's: a module that needs a
// later contract than the shell keeps says so with both numbers, keeps no
// use of any service and is not loaded. A shell without "ABI" is older
// than every numbered contract; one that keeps a later contract runs
// modules of earlier ones.
TEST_F(ModuleGlue, TheContractNumbersDecideWhetherAModuleStarts) {
  // Stands for a shell one contract ahead. It is a local object, so its registration must end
  // before the test returns.
  struct LaterShell final : abiIContractClass {
    int32_t GetContractNumber() override { return kvContractNumber + 1; }
  } later;
  enum Kept { kNone, kThis, kLater };
  // One load attempt: which contract the shell keeps, the library's file name, the name the module
  // gives itself in messages, and the contract it needs.
  struct Case {
    Kept kept;
    const char16_t* module;
    const char16_t* name;
    int32_t needs;
  } cases[] = {
      {kThis, u"TstAlpha", u"Alpha", kvContractNumber},
      {kThis, u"TstFuture", u"Future", kvContractNumber + 1},
      {kNone, u"TstAlpha", u"Alpha", kvContractNumber},
      {kNone, u"TstFuture", u"Future", kvContractNumber + 1},
      {kLater, u"TstFuture", u"Future", kvContractNumber + 1},
  };
  for (const Case& c : cases) {
    // Each case starts with no "ABI" at all. The first round removes the one that ModuleWorld
    // registered, later rounds the one of the case before.
    World().Registry().UnregisterInterface(u"ABI");
    if (c.kept == kThis) RegisterContract();
    if (c.kept == kLater) World().Registry().RegisterInterface(u"ABI", static_cast<abiIContractClass*>(&later), nullptr);
    const int32_t kept = c.kept == kNone ? kvUnnumberedContract : c.kept == kThis ? kvContractNumber : later.GetContractNumber();
    SCOPED_TRACE(::testing::Message() << WideToUtf8(c.module) << " on a shell of contract " << kept);
    // The messages are counted per case, and the same module appears in more than one, so earlier
    // lines must go first.
    Debug().Clear();
    const int32_t debugUses = World().UseCount(u"DBG");
    // Equal numbers are enough. With N for kvContractNumber, TstFuture needs N + 1: refused on a
    // shell that keeps N, started on one that keeps N + 1. TstAlpha needs N and starts on N, but
    // not on a shell without a number.
    const bool starts = c.needs <= kept;

    EXPECT_EQ(Libraries().LoadModule(c.module), starts ? 1 : 0);
    char16_t refusal[160];
    FormatString(refusal, 160, u"DLL %s needs module contract %d, but the shell keeps contract %d: it is not loaded!",
                 c.name, c.needs, kept);
    EXPECT_EQ(Debug().Count(dbgKindError, refusal), starts ? 0 : 1);
    // A refusal is reported twice: by the module under its own name, and by the library manager
    // under the file name.
    EXPECT_EQ(Debug().Count(dbgKindError, std::u16string(u"...DLL library ") + c.module + u" did not start!"), starts ? 0 : 1);
    if (starts) {
      EXPECT_EQ(World().UseCount(u"DBG"), debugUses + 1);
      EXPECT_EQ(Libraries().UnloadModule(c.module), 1);
    } else {
      EXPECT_TRUE(World().Loaded().empty());
      EXPECT_EQ(World().UseCount(u"DBG"), debugUses);
    }
    // Whether the module started or not, its look at "ABI" must leave no use behind. Without a
    // registration UseCount would answer -1000, so that case is skipped.
    if (c.kept != kNone) {
      EXPECT_EQ(World().UseCount(u"ABI"), 0);
    }
  }
  // The world lasts for the whole process. The registry must not keep a pointer to the local
  // object, and later tests need the ordinary contract back.
  World().Registry().UnregisterInterface(u"ABI");
  RegisterContract();
}

// The texts are made when the glue attaches, from a character table: they
// are not in the module file as they are shown.
TEST_F(ModuleGlue, TextsAreAssembledWhenTheGlueAttaches) {
  ASSERT_EQ(Libraries().LoadModule(u"TstAlpha"), 1);
  tstIProbeClass* probe = World().Probe(u"TSA");
  ASSERT_NE(probe, nullptr);
  // Both texts are copied into strings here because the module's own are gone once it detaches.
  const std::u16string notice = probe->NoticeText();
  const std::u16string date = probe->BuildDateText();
  World().Release(u"TSA", &probe);
  ASSERT_EQ(Libraries().UnloadModule(u"TstAlpha"), 1);

  EXPECT_FALSE(notice.empty());
  EXPECT_LE(notice.size(), 63u);
  char16_t made[64];
  MakeBuildDateText(made, 64);
  EXPECT_EQ(date, std::u16string(made));  // the same glue, the same build
  ASSERT_EQ(date.size(), 11u);            // "Mmm dd yyyy"
  EXPECT_LE(date.size(), 15u);
  const std::u16string year = date.substr(date.size() - 4);
  // Parsing and printing again gives the same text just when the year is four plain digits.
  EXPECT_EQ(year, FormatToString(u"%04d", std::stoi(WideToUtf8(year.c_str()))));
  // Compares the month (the first three characters) and the year with the space before it (from
  // index 6). The day is left out, as __DATE__ pads a one-digit day with a space.
  EXPECT_EQ(WideToUtf8(date.substr(0, 3).c_str()) + WideToUtf8(date.substr(6).c_str()),
            std::string(__DATE__).substr(0, 3) + std::string(__DATE__).substr(6));

  std::string file;
  // The stream wants a narrow path in the platform's form. Backslashes stay where the module
  // extension starts with "D" and become slashes elsewhere: "test\TstAlpha.so" is opened as
  // "test/TstAlpha.so". The cast keeps one byte per character, which suits plain ASCII paths.
  for (char16_t c : TestModulesDir() + u"\\" + WithExtension(u"TstAlpha")) {
    file += static_cast<char>(LibraryDefaultExtension()[0] == u'D' || c != u'\\' ? c : u'/');
  }
  std::ifstream in(file, std::ios::binary);
  // Without this check an unopened file would give no bytes, and the searches below would succeed
  // for nothing.
  ASSERT_TRUE(in.good()) << file;
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string narrow = WideToUtf8(notice.c_str());
  std::string wide;
  // Builds the text as little-endian UTF-16 would store it, a zero byte after each character: "AB"
  // becomes A, 0, B, 0.
  for (char c : narrow) wide += std::string{c, '\0'};
  EXPECT_EQ(bytes.find(narrow), std::string::npos);
  EXPECT_EQ(bytes.find(wide), std::string::npos);
}

TEST_F(ModuleGlue, ShellGlueCountsTheLibraryFileAndRandomServicesButNotTheShell) {
  ShellServices services(World());
  // Detaching sets this global to null, while the world sets it just once, so it is kept here and
  // put back at the end.
  dllILibraryManagerClass* const libraries = g_pLibraryManager;
  const int32_t app = World().UseCount(u"APP");
  const int32_t dll = World().UseCount(u"DLL");
  const int32_t fmg = World().UseCount(u"FMG");
  const int32_t rnd = World().UseCount(u"RND");

  AttachShellGlue(&services.shell);
  // The shell is handed in directly instead of being looked up, hence no use of "APP" is counted.
  EXPECT_EQ(World().UseCount(u"APP"), app);
  EXPECT_EQ(World().UseCount(u"DLL"), dll + 1);
  EXPECT_EQ(World().UseCount(u"FMG"), fmg + 1);
  EXPECT_EQ(World().UseCount(u"RND"), rnd + 1);
  EXPECT_EQ(g_pApplicationShell, &services.shell);
  ASSERT_NE(GetNoticeText(), nullptr);
  ASSERT_NE(GetBuildDateText(), nullptr);
  char16_t date[16];
  MakeBuildDateText(date, 16);
  EXPECT_EQ(std::u16string(GetBuildDateText()), std::u16string(date));
  // Unlike a module's attachment, which asks the shell four things, this one makes no call to it.
  EXPECT_TRUE(services.shell.calls.empty());

  // Left loaded on purpose, so that the detachment has a module to unload.
  ASSERT_EQ(Libraries().LoadModule(u"TstPlain"), 1);
  DetachShellGlue();
  EXPECT_EQ(g_pApplicationShell, nullptr);
  EXPECT_EQ(GetNoticeText(), nullptr);
  EXPECT_EQ(GetBuildDateText(), nullptr);
  EXPECT_EQ(g_pLibraryManager, nullptr);
  EXPECT_EQ(World().UseCount(u"DLL"), dll);
  EXPECT_EQ(World().UseCount(u"FMG"), fmg);
  EXPECT_EQ(World().UseCount(u"RND"), rnd);
  EXPECT_EQ(Debug().Count(dbgKindNote, u"Freeing DLL library TstPlain."), 1);  // UnloadAllModules
  EXPECT_TRUE(World().Loaded().empty());
  g_pLibraryManager = libraries;
}

// Each forwarder calls its operation; the tested ones do nothing without a
// shell and answer for it.
TEST_F(ModuleGlue, ForwardersCallTheShellAndTheTestedOnesStandInForIt) {
  FakeShell shell;
  struct Forwarder {
    const char* call;       // what the shell sees
    bool tested;            // safe without a shell
    int32_t (*run)();       // the forwarder, its result (0 for none)
    int32_t withShell;      // the result with the fake shell
    int32_t withoutShell;   // the result without one (tested forwarders)
  };
  // The lambdas must capture nothing to convert to plain function pointers, so the results they
  // write to need static storage.
  static appRectangle s_rectangle;
  static int32_t s_width, s_height;
  const Forwarder forwarders[] = {
      {"PumpMessages()", false, [] { return PumpMessages(); }, 1, 0},
      {"IsActive()", false, [] { return IsActive(); }, 2, 0},
      {"SetActive(1)", false, [] { SetActive(1); return 0; }, 0, 0},
      {"GetProgramName()", false, [] { return static_cast<int32_t>(GetProgramName()[0]); }, 'P', 0},
      {"GetStartDirectory()", false, [] { return static_cast<int32_t>(GetStartDirectory()[0]); }, 'S', 0},
      {"GetLocalDataDirectory()", false, [] { return static_cast<int32_t>(GetLocalDataDirectory()[0]); }, 'L', 0},
      {"GetUserDirectory()", false, [] { return static_cast<int32_t>(GetUserDirectory()[0]); }, 'U', 0},
      {"GetCommonDataDirectory()", false, [] { return static_cast<int32_t>(GetCommonDataDirectory()[0]); }, 'C', 0},
      {"SetLocalDataDirectory(L)", false, [] { SetLocalDataDirectory(u"L"); return 0; }, 0, 0},
      {"SetUserDirectory(U)", false, [] { SetUserDirectory(u"U"); return 0; }, 0, 0},
      {"SetWindowed(1)", false, [] { SetWindowed(1); return 0; }, 0, 0},
      {"IsWindowed()", false, [] { return IsWindowed(); }, 3, 0},
      {"appSetForeground(1)", true, [] { appSetForeground(1); return 0; }, 0, 0},
      {"SetWindowRectangle(1,2,3,4)", true, [] { SetWindowRectangle(1, 2, 3, 4); return 0; }, 0, 0},
      {"GetWindowRectangle()", true,
       [] {
         // Filled with -1 beforehand to tell a written rectangle from an untouched one: 3 comes
         // from the fake shell, -1 means nothing was written.
         s_rectangle = {-1, -1, -1, -1};
         GetWindowRectangle(&s_rectangle);
         return s_rectangle.right;
       },
       3, -1},
      {"MinimizeWindow()", true, [] { MinimizeWindow(); return 0; }, 0, 0},
      {"RestoreWindow()", true, [] { RestoreWindow(); return 0; }, 0, 0},
      {"GetScreenSize()", true,
       [] {
         // Width and height are checked through their sum: 1120 from the fake shell, or -1 + -1 =
         // -2 when neither was touched.
         s_width = s_height = -1;
         GetScreenSize(&s_width, &s_height);
         return s_width + s_height;
       },
       1120, -2},
      {"ShowMouseCursor(0)", true, [] { ShowMouseCursor(0); return 0; }, 0, 0},
      {"GetProcessorCount()", true, [] { return GetProcessorCount(); }, 8, 1},
      {"SetPendingText(T)", true, [] { SetPendingText(u"T"); return 0; }, 0, 0},
      {"HasPendingText()", true, [] { return HasPendingText(); }, 1, 0},
  };

  appIApplicationShellClass* const previous = g_pApplicationShell;
  for (const Forwarder& f : forwarders) {
    SCOPED_TRACE(f.call);
    // Set anew in each round, because the second half of a tested forwarder's round leaves it
    // null.
    g_pApplicationShell = &shell;
    // Emptied so that the comparison proves exactly one call, with the expected arguments.
    shell.calls.clear();
    EXPECT_EQ(f.run(), f.withShell);
    EXPECT_EQ(shell.calls, std::vector<std::string>{f.call});
    // The untested forwarders are never run without a shell.
    if (f.tested) {
      g_pApplicationShell = nullptr;
      EXPECT_EQ(f.run(), f.withoutShell);
    }
  }
  g_pApplicationShell = previous;
}

TEST_F(ModuleGlue, MemoryAndDebugForwardersReachTheirObjects) {
  memIMemoryManagerClass* const memory = g_pMemoryManager;
  OwnerCountingMemory& counting = World().Memory();
  // The test program's own pointer leads to the real manager, which the counting wrapper does not
  // see, so the wrapper is put in its place for these two calls.
  g_pMemoryManager = &counting;  // forwards the blocks to the real manager
  CompactMemory();
  memReservedB(7);
  g_pMemoryManager = memory;
  dbgReservedD(9);
  EXPECT_EQ(counting.Compactions(), 1);
  EXPECT_EQ(counting.LastReservedB(), 7);
  EXPECT_EQ(Debug().ReservedDCalls(), std::vector<int32_t>{9});

  dbgIDebugClass* const debug = g_pDebug;
  // With both globals null the three forwarders must simply return. The globals are put back
  // before the checks, which expect the earlier records unchanged: still one compaction and the
  // single value 9.
  g_pMemoryManager = nullptr;
  g_pDebug = nullptr;
  CompactMemory();  // nothing to forward to
  memReservedB(1);
  dbgReservedD(1);
  g_pDebug = debug;
  g_pMemoryManager = memory;
  EXPECT_EQ(counting.Compactions(), 1);
  EXPECT_EQ(Debug().ReservedDCalls(), std::vector<int32_t>{9});
}

}  // namespace
