// Loads the example module built against the installed SDK and checks it
// works in a shell of core services: it attaches, publishes "EXM", greets
// with its short name and the glue's build date, reports into the one log
// with its own name, and unloads again.
//
//   kestrova-example-loader <folder of the module>
//
// Exit status 0 when everything holds; each failed check is printed.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/contract.h"
#include "core/interface_manager.h"
#include "core/library_manager.h"
#include "core/memory_manager.h"
#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "modules/example/example_interface.h"
#include "platform/text.h"

namespace {

// Runs a module in a minimal shell and checks what it does from outside. main sets up the debug
// sink, memory manager, interface registry and library manager, loads the module, calls its
// published interface and unloads it. The sink prints each message and also keeps it in a list,
// which main searches after the unload; failed checks add to one counter that decides the exit
// status.
class PrintingDebug final : public dbgIDebugClass {
 public:
  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t) override {}
  void WriteMessage(int32_t kind, const char16_t* owner, const char16_t* text) override {
    // One lock covers both the print and the list, so messages from several threads neither
    // interleave nor corrupt the list.
    std::lock_guard<std::mutex> hold(m_mutex);
    const std::string who = owner != nullptr && owner[0] != 0 ? WideToUtf8(owner) : "loader";
    std::printf("[%d] %s: %s\n", kind, who.c_str(), WideToUtf8(text).c_str());
    // The kind is left out, so a stored line is exactly "owner: text", the form Has compares in
    // full.
    lines.push_back(who + ": " + WideToUtf8(text));
  }
  std::vector<std::string> lines;

 private:
  std::mutex m_mutex;
};

int s_failures = 0;

// A failure is counted but does not stop the run, so later checks and the unload still happen.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::printf("FAILED: %s\n", what);
  ++s_failures;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& each : lines) {
    if (each == line) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: kestrova-example-loader <folder of ExampleModule>\n");
    return 2;
  }
  static PrintingDebug debug;
  g_pDebug = &debug;
  InitMemoryManager();
  g_pInterfaceManager = InitInterfaceManager();
  g_pInterfaceManager->RegisterInterface(u"DBG", static_cast<dbgIDebugClass*>(&debug), nullptr);
  g_pInterfaceManager->RegisterInterface(u"MEM", static_cast<memIMemoryManagerClass*>(&GetMemoryManager()), nullptr);
  RegisterLibraryManager();
  RegisterContract();

  std::u16string folder = Utf8ToWide(argv[1]);
  for (char16_t& c : folder) {
    if (c == u'/') c = u'\\';
  }
  dllLibraryManagerClass& libraries = GetLibraryManager();
  libraries.SetLibraryDirectory(folder.c_str());
  Check(libraries.LoadModule(u"ExampleModule") == 1, "the module loads");

  void* found = nullptr;
  Check(g_pInterfaceManager->GetInterface(u"EXM", &found) == 1, "\"EXM\" is published");
  if (auto* example = static_cast<exmIExampleClass*>(found)) {
    char16_t greeting[128];
    example->Greet(greeting, 128);
    const std::string text = WideToUtf8(greeting);
    std::printf("greeting: %s\n", text.c_str());
    Check(text.rfind("Hello from Example (glue of ", 0) == 0, "the greeting names the module");
    Check(example->GreetCount() == 1, "the module counts its calls");
    g_pInterfaceManager->ReleaseInterface(u"EXM", &found);
  }
  Check(libraries.UnloadModule(u"ExampleModule") == 1, "the module unloads");
  Check(Has(debug.lines, "Example: Example module loaded..."), "the module reports with its own name");
  Check(Has(debug.lines, "Example: Example module unloaded..."), "the module reports its exit");
  Check(libraries.Records().m_nCount == 0, "no record is left");

  UnregisterContract();
  UnregisterLibraryManager();
  if (s_failures == 0) {
    std::printf("example module: all checks passed\n");
  } else {
    std::printf("example module: %d checks failed\n", s_failures);
  }
  return s_failures == 0 ? 0 : 1;
}
