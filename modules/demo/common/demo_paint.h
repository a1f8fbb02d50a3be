#pragma once
// Painting lines of text into a window, for the demo's display and
// graphics modules. One source per platform, picked by the build:
// win32/demo_paint.cpp draws with GDI; posix/demo_paint.cpp stands for the
// headless POSIX window, which has no surface to draw on.
#include <cstdint>

#include "interfaces/kv_types.h"

// Fills the client area of window with background and draws the lines in
// foreground from the top left, one under the other (colours 0xRRGGBB).
// 1 when the window was painted; 0 for a null window, when the system
// refuses, and always on POSIX.
int32_t DemoPaintWindow(kvWindowHandle window, uint32_t background, uint32_t foreground,
                        const char16_t* const* lines, int32_t count);

// colour (0xRRGGBB) with each channel scaled by brightness (0 .. 255).
uint32_t DemoDimColour(uint32_t colour, int32_t brightness);
