// The start and the stop of the core services, read from what they leave
// behind: the registry's entries, the module variables, the log file
// "debug.out", and a real test module that looks around while it is being
// unloaded at the end.
//
// Every test starts and stops a core of its own. While a core is up, the
// glue puts every allocation of the program, the test framework's
// included, into the core's private heap, which the stop destroys; so the
// tests note what they see in fixed storage and check it once the core is
// down.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug_system.h"
#include "core/interface_manager.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "glue/module_variables.h"
#include "interfaces/dll_library_manager.h"
#include "modules/test/probe_interface.h"
#include "platform/system_folders.h"
#include "shell/application_shell.h"
#include "shell/core_startup.h"
#include "tests/startup_configuration/sandbox.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace kvstart {
namespace {

// The tags of a registry, in its order, in fixed storage.
struct TagList {
  char16_t tags[16][8] = {};
  int32_t count = 0;

  void Take(const intInterfaceManagerClass& registry) {
    count = 0;
    for (const CursorListNode* n = registry.Entries().m_pHead; n != nullptr && count < 16; n = n->pNext) {
      const auto* entry = static_cast<const intInterfaceEntry*>(n->pItem);
      CopyString(tags[count++], entry != nullptr ? entry->pszTag : u"?", 8);
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(Narrow(tags[i]));
    return out;
  }
};

const std::vector<std::string> kCoreTags = {"DBG", "MEM", "DLL", "FMG", "RND", "CLK", "OPT", "VER", "APP", "ABI"};

// One line of the log: its kind, who reported it and the text.
struct LogLine {
  std::string kind;
  std::string owner;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << line.kind << " " << line.owner << ": " << line.text;
}

// "2024-05-01 12:34:56.789 warning shell: text" (the kind padded with
// blanks).
std::vector<LogLine> ReadLog(const std::filesystem::path& file) {
  std::vector<LogLine> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string date, time, kind, owner;
    fields >> date >> time >> kind >> owner;
    std::string text;
    std::getline(fields, text);
    if (owner.empty() || owner.back() != ':' || text.empty() || text[0] != ' ') {
      lines.push_back({"?", "?", line});
      continue;
    }
    owner.pop_back();
    lines.push_back({kind, owner, text.substr(1)});
  }
  return lines;
}

// Whether `expected` occurs in `lines` in its order (other lines between).
::testing::AssertionResult InOrder(const std::vector<LogLine>& lines, const std::vector<LogLine>& expected) {
  size_t next = 0;
  for (const LogLine& line : lines)
    if (next < expected.size() && line == expected[next]) ++next;
  if (next == expected.size()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "missing or out of order: " << expected[next] << "\nlog:\n";
  for (const LogLine& line : lines) failure << "  " << line << "\n";
  return failure;
}

size_t IndexOf(const std::vector<LogLine>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].text == text) return i;
  return std::string::npos;
}

// The folder of the test modules.
std::u16string TestModules() {
#ifdef KESTROVA_TEST_MODULES_DIR
  return U16(KESTROVA_TEST_MODULES_DIR);
#else
  // Beside the tests folder of the build: <build>\tests\program, <build>\test_modules.
  char16_t program[260];
  char16_t folder[260];
  char16_t modules[260];
  SysProgramFileName(program, 260);
  GetDirectory(program, folder, 260);
  MakePath(folder, u"..\\test_modules", modules, 260);
  return modules;
#endif
}

// What the test modules report ("TRC"): at the start of a module's ExitDLL
// it notes the registry's tags and which services the shell's glue holds.
class ExitWatcher final : public tstIRecorderClass {
 public:
  void Record(const char16_t* module, const char16_t* event) override {
    if (EqualStrings(event, u"ExitDLL", 1) == 0) return;
    ++exits;
    CopyString(module_name, module, 16);
    tags.Take(*static_cast<intInterfaceManagerClass*>(g_pInterfaceManager));
    debugUp = g_pDebug != nullptr;
    memoryUp = g_pMemoryManager != nullptr;
  }
  int32_t exits = 0;
  char16_t module_name[16] = {};
  TagList tags;
  bool debugUp = false;
  bool memoryUp = false;
};

class CoreStartup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The POSIX window stand-in makes its process-wide state on first use,
    // with the allocator of the moment: made inside a core, it would die
    // with that core's heap. Made here, before any core, it stays.
    static TempFolder home("home");
    SetEnvironment("KESTROVA_HOME", home.Native().string());
    GetApplicationShellObject().InitApplicationShell();
  }
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.Native());
    SetEnvironment("KESTROVA_HOME", temp.Native("home").string());
    logFile = temp.Native("debug.out");
  }
  void TearDown() override {
    SetRegistryFactoryForTesting(nullptr);
    std::filesystem::current_path(previous);
  }
  // The log goes to the test's folder and lets every line through.
  void LogEverything() {
    GetDebugObject().SetLogDirectory(temp.Path().c_str());
    GetDebugObject().SetOutputLevel(4);
  }

  TempFolder temp{"core"};
  std::filesystem::path previous;
  std::filesystem::path logFile;
};

TEST_F(CoreStartup, ServicesStartAndStopInReverseOrder) {
  ASSERT_EQ(g_pInterfaceManager, nullptr);
  const bool started = InitializeCore();
  LogEverything();
  auto* registry = static_cast<intInterfaceManagerClass*>(g_pInterfaceManager);
  TagList registered;
  if (registry != nullptr) registered.Take(*registry);
  const bool glueHoldsServices = g_pApplicationShell == &GetApplicationShellObject() && g_pLibraryManager != nullptr &&
                                 g_pFileManager != nullptr && g_pRandom != nullptr && g_pDebug != nullptr &&
                                 g_pMemoryManager != nullptr;
  const int32_t uses[4] = {UseCount(u"DLL"), UseCount(u"FMG"), UseCount(u"RND"), UseCount(u"APP")};
  const uint32_t seed = GetRandomObject().GetSeed();
  ShutdownCore();

  ASSERT_TRUE(started);
  EXPECT_EQ(registered.Names(), kCoreTags);
  EXPECT_TRUE(glueHoldsServices);
  // The glue holds "DLL", "FMG" and "RND"; "APP" it takes without a use.
  EXPECT_EQ(uses[0], 1);
  EXPECT_EQ(uses[1], 1);
  EXPECT_EQ(uses[2], 1);
  EXPECT_EQ(uses[3], 0);
  EXPECT_EQ(seed, 1u);

  // Nothing is left behind.
  EXPECT_EQ(registry->Entries().m_pHead, nullptr);
  EXPECT_EQ(g_pInterfaceManager, nullptr);
  EXPECT_EQ(g_pApplicationShell, nullptr);
  EXPECT_EQ(g_pLibraryManager, nullptr);
  EXPECT_EQ(g_pFileManager, nullptr);
  EXPECT_EQ(g_pRandom, nullptr);
  EXPECT_EQ(g_pMemoryManager, nullptr);
  EXPECT_EQ(g_pDebug, nullptr);

  const std::vector<LogLine> log = ReadLog(logFile);
  EXPECT_TRUE(InOrder(log, {
                               {"system", "shell", "Debug System initialized..."},
                               {"info", "shell", "Interface Manager initialized..."},
                               {"system", "shell", "Debug System interface registered..."},
                               {"info", "shell", "Memory Manager interface registered..."},
                               {"info", "shell", "DLL Library Manager initialized..."},
                               {"info", "shell", "FileManager initialized..."},
                               {"note", "shell", "Interface APP successfully unregistered."},
                               {"note", "shell", "Interface VER successfully unregistered."},
                               {"note", "shell", "Interface OPT successfully unregistered."},
                               {"note", "shell", "Interface CLK successfully unregistered."},
                               {"note", "shell", "Interface RND successfully unregistered."},
                               {"info", "shell", "File Manager deinitialized..."},
                               {"note", "shell", "Interface FMG successfully unregistered."},
                               {"info", "shell", "DLL Library Manager deinitialized..."},
                               {"note", "shell", "Interface DLL successfully unregistered."},
                               {"note", "shell", "Interface MEM successfully unregistered."},
                               {"info", "shell", "Memory Manager interface unregistered..."},
                               {"note", "shell", "Interface DBG successfully unregistered."},
                               {"system", "shell", "Debug System interface unregistered..."},
                               {"info", "shell", "Interface Manager deinitialized..."},
                               {"system", "shell", "Debug System deinitialized..."},
                           }));
  EXPECT_EQ(log.back().text, "Debug System deinitialized...");
  // A clean start and stop: nothing held, nothing refused.
  for (const LogLine& line : log) EXPECT_TRUE(line.kind != "warning" && line.kind != "error") << line;
}

// A module still loaded at the end is unloaded by the glue's detachment,
// while the registry and every service are still there.
TEST_F(CoreStartup, ModulesLeftLoadedAreUnloadedWhileEveryServiceExists) {
  static ExitWatcher watcher;  // outlives the core: it is not in its heap
  watcher = ExitWatcher();
  const std::u16string modules = TestModules();
  const bool started = InitializeCore();
  LogEverything();
  int32_t loaded = 0;
  if (started) {
    g_pInterfaceManager->RegisterInterface(u"TRC", static_cast<tstIRecorderClass*>(&watcher), nullptr);
    g_pLibraryManager->SetLibraryDirectory(modules.c_str());
    loaded = g_pLibraryManager->LoadModule(u"TstAlpha");
  }
  ShutdownCore();

  ASSERT_TRUE(started);
  ASSERT_EQ(loaded, 1) << "test module TstAlpha in " << Narrow(modules);
  ASSERT_EQ(watcher.exits, 1);
  EXPECT_EQ(Narrow(watcher.module_name), "Alpha");
  std::vector<std::string> atExit = watcher.tags.Names();
  // "ABI", registered last, is unregistered first: only a module's start asks for it.
  const std::vector<std::string> servicesAtExit(kCoreTags.begin(), kCoreTags.end() - 1);
  EXPECT_EQ(std::vector<std::string>(atExit.begin(), atExit.begin() + 9), servicesAtExit);
  EXPECT_TRUE(watcher.debugUp);
  EXPECT_TRUE(watcher.memoryUp);

  const std::vector<LogLine> log = ReadLog(logFile);
  const size_t freed = IndexOf(log, "Freeing DLL library TstAlpha.");
  ASSERT_NE(freed, std::string::npos);
  EXPECT_LT(freed, IndexOf(log, "Interface APP successfully unregistered."));
  EXPECT_LT(freed, IndexOf(log, "DLL Library Manager deinitialized..."));
}

// Without a registry only the debug system and the memory manager start,
// and they stay.
TEST_F(CoreStartup, WithoutARegistryOnlyDebugAndMemoryStart) {
  SetRegistryFactoryForTesting([]() -> intIInterfaceManagerClass* { return nullptr; });
  const bool started = InitializeCore();
  LogEverything();
  const bool debugUp = g_pDebug == &GetDebugObject();
  const bool memoryUp = g_pMemoryManager == &GetMemoryManager() && GetMemoryManager().Heap() != nullptr;
  const bool nothingElse = g_pInterfaceManager == nullptr && g_pApplicationShell == nullptr &&
                           g_pLibraryManager == nullptr && g_pFileManager == nullptr && g_pRandom == nullptr;
  // The process would end here; the test takes the two down itself.
  DeinitMemoryManager();
  DeinitDebugSystem();

  EXPECT_FALSE(started);
  EXPECT_TRUE(debugUp);
  EXPECT_TRUE(memoryUp);
  EXPECT_TRUE(nothingElse);
  const std::vector<LogLine> log = ReadLog(logFile);
  const std::vector<LogLine> expected = {
      {"system", "shell", "Debug System initialized..."},
      {"error", "shell", "Unable to Initialize Interface Manager!"},
      {"system", "shell", "Debug System deinitialized..."},  // the test's own stop
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace kvstart
