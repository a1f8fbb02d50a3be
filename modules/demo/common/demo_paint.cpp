/*
 * Scales each colour channel by a clamped brightness.
 */
#include "modules/demo/common/demo_paint.h"

uint32_t DemoDimColour(uint32_t colour, int32_t brightness) {
  if (brightness < 0) brightness = 0;
  if (brightness > 255) brightness = 255;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t channel = (colour >> shift) & 0xFFu;
    // Adding 127 rounds to nearest: 3 at 128 gives 511 / 255 = 2.
    out |= ((channel * static_cast<uint32_t>(brightness) + 127u) / 255u) << shift;
  }
  return out;
}
