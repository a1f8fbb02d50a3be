/*
 * Runs xwd to save the root window to a file, then decodes that file into a plain array of
 * 0xRRGGBB values. The XWD header is a run of big-endian 32-bit fields, which Card32 picks out by
 * byte offset; Shift turns the channel masks found there into bit positions. The output is written
 * only once the process has ended with code 0 and the size checks have passed, so a false return
 * leaves it as it was.
 */
#pragma once
// A screenshot of the whole X display, taken with xwd (Debian x11-apps) and
// read from its XWD file: 24- or 32-bit true-colour pixels.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"

namespace demo {

struct Screenshot {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row

  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t Card32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

inline int Shift(uint32_t mask) {
  int s = 0;
  // A zero mask has no set bit to stop at, so it is tested first and gives 0; 0x00FF00 gives 8.
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Takes the screenshot into file (a host path): false when xwd failed or
// the file is not a true-colour ZPixmap image.
inline bool TakeScreenshot(const std::string& file, Screenshot* out) {
  std::u16string path(file.begin(), file.end());
  platformProcess* xwd = ProcStart(u"\\usr\\bin\\xwd", {u"-root", u"-silent", u"-out", path}, nullptr, {});
  if (xwd == nullptr) return false;
  int32_t code = -1;
  const bool ended = ProcWait(xwd, 20000, &code) != 0;
  // Closed before the result is looked at, so the early return below does not leak the process
  // handle.
  ProcClose(xwd);
  if (!ended || code != 0) return false;
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 100) return false;
  const uint32_t headerSize = Card32(b, 0), format = Card32(b, 8), width = Card32(b, 16), height = Card32(b, 20);
  const uint32_t byteOrder = Card32(b, 28), bitsPerPixel = Card32(b, 44), bytesPerLine = Card32(b, 48);
  const uint32_t red = Card32(b, 56), green = Card32(b, 60), blue = Card32(b, 64), colours = Card32(b, 76);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) return false;
  // Pixels follow the header and the colour table of 12-byte entries: a 107-byte header with 256
  // colours puts them at 107 + 3072 = 3179.
  const size_t data = size_t{headerSize} + size_t{colours} * 12;
  if (b.size() < data + size_t{bytesPerLine} * height) return false;
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->pixels.assign(size_t{width} * height, 0);
  const uint32_t bytes = bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + size_t{y} * bytesPerLine + size_t{x} * bytes;
      uint32_t p = 0;
      for (uint32_t i = 0; i < bytes; ++i) {
        // Byte order 0 is least significant first: 33 22 11 00 gives 0x00112233, and with the
        // other order the same value is stored as 00 11 22 33.
        const uint32_t byte = b[at + (byteOrder == 0 ? i : bytes - 1 - i)];
        p |= byte << (8 * i);
      }
      const uint32_t r = (p & red) >> Shift(red), g = (p & green) >> Shift(green), bl = (p & blue) >> Shift(blue);
      out->pixels[size_t{y} * width + x] = r << 16 | g << 8 | bl;
    }
  }
  return true;
}

}  // namespace demo
