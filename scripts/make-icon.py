#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file.

The icon is ours, drawn here from geometry: a dark blue disc with a light
rim and a gold chevron of wings across it. One icon group in three sizes
(16, 32 and 48 pixels), each a 32-bit image with alpha, edges smoothed by
4 x 4 supersampling. The output is deterministic, so the committed file can
be checked against a fresh run:

    scripts/make-icon.py shell/resources/kestrova.ico
"""
import math
import struct
import sys

SIZES = (16, 32, 48)
SUB = 4  # samples per pixel along each axis

DISC = (0x1B, 0x2A, 0x4A)   # dark blue
RIM = (0xB8, 0xC7, 0xE0)    # light blue-grey
WING = (0xF2, 0xB6, 0x32)   # gold


def wing_distance(x, y):
    """Distance from (x, y) to the chevron's centre line, in unit space
    (the icon spans -1..1 on both axes, y pointing down)."""
    # Two strokes meeting at the centre, rising to both sides.
    best = 1e9
    for ax, ay, bx, by in ((-0.72, -0.22, 0.0, 0.30), (0.0, 0.30, 0.72, -0.22)):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        best = min(best, math.hypot(x - px, y - py))
    return best


def sample(x, y):
    """Colour and coverage (0 or 1) of one sample point."""
    r = math.hypot(x, y)
    if r > 0.96:
        return (0, 0, 0), 0
    if wing_distance(x, y) < 0.13:
        return WING, 1
    if r > 0.84:
        return RIM, 1
    return DISC, 1


def render(size):
    """Rows of (b, g, r, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            cover = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = ((px + (sx + 0.5) / SUB) / size) * 2.0 - 1.0
                    y = ((py + (sy + 0.5) / SUB) / size) * 2.0 - 1.0
                    colour, c = sample(x, y)
                    if c:
                        cover += 1
                        for i in range(3):
                            acc[i] += colour[i]
            n = SUB * SUB
            if cover:
                r, g, b = (round(acc[i] / cover) for i in range(3))
            else:
                r = g = b = 0
            row.append((b, g, r, round(255 * cover / n)))
        rows.append(row)
    return rows


def image_bytes(size):
    """One icon image: BITMAPINFOHEADER, the pixels bottom-up, the AND mask."""
    rows = render(size)
    mask_stride = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         size * size * 4 + mask_stride * size, 0, 0, 0, 0)
    pixels = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:  # fully transparent: set in the mask
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make-icon.py OUTPUT.ico\n")
        return 2
    images = [image_bytes(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
