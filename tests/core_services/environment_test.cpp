// The environment variables the core services read when they start: the
// heap cap of test runs and the echo of the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/debug_system.h"
#include "core/memory_manager.h"
#include "glue/module_variables.h"
#include "platform/system_info.h"
#include "tests/support/temp_folder.h"

namespace {

// Sets a variable for a scope.
class ScopedVariable {
 public:
  ScopedVariable(const char16_t* name, const char16_t* value) : m_name(name) { SysSetEnvironment(name, value); }
  ~ScopedVariable() { SysSetEnvironment(m_name, nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char16_t* m_name;
};

TEST(Environment, VariablesCanBeSetReadAndRemoved) {
  char16_t value[16];
  {
    ScopedVariable set(u"KESTROVA_TEST_VARIABLE", u"w\u00E4rt");
    EXPECT_EQ(SysGetEnvironment(u"KESTROVA_TEST_VARIABLE", value, 16), 4);
    EXPECT_EQ(std::u16string(value), u"w\u00E4rt");
    EXPECT_EQ(SysGetEnvironment(u"KESTROVA_TEST_VARIABLE", value, 4), -1);  // does not fit
  }
  EXPECT_EQ(SysGetEnvironment(u"KESTROVA_TEST_VARIABLE", value, 16), -1);
}

// How many 64 KiB blocks the manager's heap gives before the first failure
// (at most limit).
int32_t BlocksBeforeFailure(int32_t limit) {
  std::vector<void*> blocks;
  for (int32_t i = 0; i < limit; ++i) {
    void* block = GetMemoryManager().Allocate(64 * 1024, 0, 0, nullptr);
    if (block == nullptr) break;
    blocks.push_back(block);
  }
  for (void* block : blocks) GetMemoryManager().Free(block);
  return static_cast<int32_t>(blocks.size());
}

TEST(Environment, TheHeapLimitVariableCapsTheHeap) {
  struct Case {
    const char16_t* value;
    int32_t lowest;   // blocks of 64 KiB expected at least
    int32_t highest;  // and at most
  };
  const Case cases[] = {
      {u"1M", 8, 16},     {u"1048576", 8, 16}, {u"512k", 4, 8},
      {u"2G", 64, 64},    {u"12X", 64, 64},    {u"", 64, 64},
  };
  for (const Case& c : cases) {
    {
      ScopedVariable limit(u"KESTROVA_HEAP_LIMIT", c.value);
      InitMemoryManager();
      g_pMemoryManager = nullptr;  // the heap stays; the glue keeps to the standard heap
    }
    const int32_t blocks = BlocksBeforeFailure(64);
    DeinitMemoryManager();
    memSetHeapLimitForTesting(0);
    EXPECT_GE(blocks, c.lowest) << "case " << (&c - cases);
    EXPECT_LE(blocks, c.highest) << "case " << (&c - cases);
  }
}

TEST(Environment, TheEchoVariableTurnsTheEchoOn) {
  struct Case {
    const char16_t* value;
    bool echoed;
  };
  const Case cases[] = {{u"1", true}, {u"yes", true}, {u"0", false}, {nullptr, false}};
  for (const Case& c : cases) {
    TempFolder folder;
    {
      ScopedVariable echo(u"KESTROVA_LOG_STDERR", c.value);
      InitDebugSystem();
    }
    GetDebugObject().SetLogDirectory(folder.Path().c_str());
    testing::internal::CaptureStderr();
    GetDebugObject().SetOutputLevel(1);  // writes the held start line
    const std::string echoed = testing::internal::GetCapturedStderr();
    GetDebugObject().SetEchoToStderr(0);
    DeinitDebugSystem();
    EXPECT_EQ(echoed.find("Debug System initialized...") != std::string::npos, c.echoed)
        << (c.value == nullptr ? "unset" : "set");
  }
}

}  // namespace
