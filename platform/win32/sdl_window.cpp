// Windows has no SDL windows: modules draw into the HWND itself.
#include "platform/sdl_window.h"

SDL_Window* WinSdlWindow(HWND__*) { return nullptr; }
