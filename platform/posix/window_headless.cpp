// The headless backend: windows without a face. The table's records are all
// there is; nothing happens to a window that a caller did not do.
#include "platform/posix/window_backend.h"

namespace {

class Headless final : public posixWindowBackend {
 public:
  const char16_t* Name() override { return u"headless"; }
  uintptr_t Create(uintptr_t proposed, const char16_t*, uint32_t, uint32_t, const posixWindowState&) override {
    return proposed;
  }
  void Destroy(uintptr_t) override {}
  void Apply(uintptr_t, const posixWindowState&, bool) override {}
  void ShowPointer(bool) override {}
  bool Monitors(MonitorInfoList*) override { return false; }
  void Pump(posixWindowSink&) override {}
};

}  // namespace

posixWindowBackend& PosixHeadlessBackend() {
  static Headless backend;
  return backend;
}
