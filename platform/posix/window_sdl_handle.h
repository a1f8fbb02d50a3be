#pragma once
// The handle values of SDL-backed windows: made from SDL's window id (never
// reused within a process), so that any copy of this layer, a module's
// included, finds the SDL window of a handle through the one SDL library.
#include <cstdint>

inline constexpr uintptr_t kSdlHandleBase = 0x5D000000u;  // far above the headless handles
inline constexpr uint32_t kSdlHandleMaxId = 0x000FFFFFu;
inline constexpr char kSdlHandleData[] = "kestrova.window";  // SDL window data: the handle

inline uintptr_t SdlHandleOf(uint32_t windowId) { return kSdlHandleBase + uintptr_t{windowId} * 16u; }
// The SDL window id of a handle value, 0 when it is none of these.
inline uint32_t SdlIdOf(uintptr_t handle) {
  if (handle < kSdlHandleBase || (handle & 15u) != 0) return 0;
  const uintptr_t id = (handle - kSdlHandleBase) / 16u;
  return id != 0 && id <= kSdlHandleMaxId ? static_cast<uint32_t>(id) : 0;
}
