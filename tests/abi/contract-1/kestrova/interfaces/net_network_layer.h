#pragma once
// netINetworkLayerClass ("NET"), published by the network module, which the
// shell never loads itself (it hands the module's file name to "MMG"). Slot
// layout and common rules: interfaces/game_modules.h.

inline constexpr char16_t kNetworkLayerTag[] = u"NET";

class netINetworkLayerClass {
 public:
  // The application lost its activation (the activation notice with 0).
  // Called from the window's message handling on the main thread.
  virtual void OnDeactivate() = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(netINetworkLayerClass) == sizeof(void*));
