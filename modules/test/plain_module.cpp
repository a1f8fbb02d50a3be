// A module without entry points: it loads and unloads without any call.
#include <cstdint>

namespace {

int32_t s_nCounter = 0;

}  // namespace

// Not exported: a module exports InitDLL and ExitDLL or nothing at all.
int32_t PlainModuleTouch() { return ++s_nCounter; }
