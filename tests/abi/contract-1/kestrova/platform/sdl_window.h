#pragma once
// The SDL window behind a window handle, for a module that draws into the
// main window on Linux as a Windows module draws into its HWND. Part of the
// module SDK (include/kestrova/platform/); a module that calls it links the
// SDK's Kestrova::sdl_window (kestrova_sdl_window in the tree), which brings
// SDL2 on Linux and needs nothing on Windows.
struct SDL_Window;
struct HWND__;

// The SDL window of window (a handle as "APP" GetWindowHandle gives it):
// null for a handle that names no SDL window (a destroyed one, for
// instance), under the headless backend, and always on Windows. It asks the
// process's one SDL library, so it works from any module. The window
// belongs to the program: a module draws into it (SDL_GetWindowSurface and
// SDL_UpdateWindowSurface, or an SDL_Renderer) on the thread that pumps the
// messages, and neither destroys nor places it.
// The handle's type is that of kvWindowHandle and platformWindow.
SDL_Window* WinSdlWindow(HWND__* window);
