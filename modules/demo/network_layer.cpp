// NetworkLayer ("NET"): the multiplayer session. The shell never loads it:
// the MissionManager does while a NetworkLayerDLL is named. Without a
// network game to join it only keeps the session's address and pauses the
// session when the application is deactivated.
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"NetworkLayer", u"Network"};

int32_t s_nPauses = 0;

class Network final : public netINetworkLayerClass {
 public:
  void OnDeactivate() override {
    ++s_nPauses;
    dbgPrintInfo(u"session paused (the application was deactivated)");
  }
};

Network s_Network;
const demoPublished kTags[] = {{kNetworkLayerTag, static_cast<netINetworkLayerClass*>(&s_Network)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  s_nPauses = 0;
  DemoAttach(kWho, self, registry, kTags, 1);
  char16_t address[64];
  int32_t players = 0;
  {
    demoOptions options;
    options.GetString(u"Multiplayer", u"IPAddress", u"127.0.0.1", address, 64);
    players = options.GetInt(u"Multiplayer", u"MaxPlayers", 8);
  }
  dbgPrintInfo(u"session address %s, up to %d players", address, players);
  return 1;
}

int32_t ExitDLL() {
  dbgPrintInfo(u"session paused %d times", s_nPauses);
  return DemoDetach(kWho, kTags, 1);
}
