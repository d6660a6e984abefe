#!/usr/bin/env python3
"""Draws the program icon (a chat bubble on the accent colour) as a Windows
.ico file with 16, 32 and 48 pixel images of 32 bits per pixel."""
import struct
import sys

ACCENT = (0x32, 0x6A, 0xFB)
WHITE = (0xFF, 0xFF, 0xFF)
SIZES = (16, 32, 48)
SUBSAMPLES = 4  # per axis, for smooth edges


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def colour_at(x, y):
    """Colour of the point (x, y) of the unit square, or None when outside."""
    if (x - 0.5) ** 2 + (y - 0.5) ** 2 > 0.47 ** 2:
        return None
    bubble = ((x - 0.5) / 0.28) ** 2 + ((y - 0.46) / 0.21) ** 2 <= 1.0
    tail = inside_triangle(x, y, (0.34, 0.58), (0.28, 0.78), (0.50, 0.64))
    return WHITE if bubble or tail else ACCENT


def pixel(size, px, py):
    """Averaged BGRA of one pixel (py counted from the top)."""
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            x = (px + (sx + 0.5) / SUBSAMPLES) / size
            y = (py + (sy + 0.5) / SUBSAMPLES) / size
            colour = colour_at(x, y)
            if colour is None:
                continue
            for i in range(3):
                total[i] += colour[i]
            total[3] += 255
    samples = SUBSAMPLES * SUBSAMPLES
    alpha = total[3] / samples
    if alpha == 0:
        return bytes(4)
    r, g, b = (round(total[i] / (total[3] / 255)) for i in range(3))
    return bytes((b, g, r, round(alpha)))


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = [b"".join(pixel(size, px, py) for px in range(size)) for py in range(size)]
    colour = b"".join(reversed(rows))  # bottom-up
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # the alpha channel decides; the mask shows everything
    return header + colour + mask


def main(path):
    images = [image(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
