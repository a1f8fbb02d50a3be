// The SDL window of a handle, for modules that draw (platform/sdl_window.h).
#include <SDL.h>

#include "platform/posix/window_sdl_handle.h"
#include "platform/sdl_window.h"

SDL_Window* WinSdlWindow(HWND__* window) {
  const uintptr_t handle = reinterpret_cast<uintptr_t>(window);
  const uint32_t id = SdlIdOf(handle);
  if (id == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
  SDL_Window* sdl = SDL_GetWindowFromID(id);
  if (sdl == nullptr || SDL_GetWindowData(sdl, kSdlHandleData) != static_cast<void*>(window)) return nullptr;
  return sdl;
}
