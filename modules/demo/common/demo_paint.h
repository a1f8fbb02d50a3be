#pragma once
// Painting the demo's frames into the main window, for the display and
// graphics modules. One source per platform, picked by the build:
// win32/demo_paint.cpp draws with GDI into the window's HWND;
// posix/demo_paint.cpp draws with SDL and SDL_ttf (DejaVu Sans) into the
// SDL window of the handle (WinSdlWindow), and paints nothing on the
// headless window, which has no pixels.
#include <cstdint>

#include "interfaces/kv_types.h"

// What one frame shows, top to bottom: the background (the sky), below the
// horizon the ground, and lines of text from the top left, the first
// titleLines of them large (a twelfth of the client height; the others a
// twenty-eighth, at least 14 pixels). Colours are 0xRRGGBB.
struct demoPicture {
  uint32_t background;
  uint32_t ink;
  uint32_t ground;
  int32_t horizon;  // the horizon's distance from the top in thousandths of the height; < 0: no ground
  const char16_t* const* lines;
  int32_t count;
  int32_t titleLines;
};

// Paints the picture over the whole client area of window in one step (no
// half-drawn frame is ever shown). 1 when the window was painted; 0 for a
// null window, a window without pixels, or when the system refuses.
int32_t DemoPaintPicture(kvWindowHandle window, const demoPicture& picture);

// Gives back the fonts painting keeps between frames; the module's ExitDLL
// calls it. Painting again opens them again.
void DemoPaintRelease();

// colour (0xRRGGBB) with each channel scaled by brightness (0 .. 255).
uint32_t DemoDimColour(uint32_t colour, int32_t brightness);
