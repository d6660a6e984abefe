#!/usr/bin/env python3
"""Draws the wallet's three 108x108 notification pictures and writes them as
Base64 PNG text into pelorin_chat/ui/wallet/wallet_art_data.cpp.

  scripts/wallet_art.py            # rewrites the source file

The pictures: a paper receipt with a red minus badge (invoices); three green
bars rising to the right under an upward arrow (income); three bars falling to
the right in yellow, orange and red under a downward arrow (expenses)."""

import base64
import pathlib
import struct
import zlib

SIZE = 108
SAMPLES = 4  # per axis, for smooth edges


def polygon(points, color):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                hit = not hit
        return hit
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys)), inside, color


def circle(cx, cy, r, color):
    return (cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color


def rounded_rect(x0, y0, x1, y1, r, color):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return (x0, y0, x1, y1), inside, color


def render(shapes):
    pixels = bytearray(SIZE * SIZE * 4)
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) * step
                    y = py + (sy + 0.5) * step
                    sample = (0.0, 0.0, 0.0, 0.0)
                    for (bx0, by0, bx1, by1), inside, (r, g, b, a) in shapes:
                        if bx0 <= x <= bx1 and by0 <= y <= by1 and inside(x, y):
                            alpha = a / 255.0
                            sr, sg, sb, sa = sample
                            sample = (r * alpha + sr * (1 - alpha), g * alpha + sg * (1 - alpha),
                                      b * alpha + sb * (1 - alpha), alpha + sa * (1 - alpha))
                    for i in range(4):
                        acc[i] += sample[i]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            offset = (py * SIZE + px) * 4
            if alpha > 0:
                for i in range(3):
                    pixels[offset + i] = max(0, min(255, round(acc[i] / n / alpha)))
            pixels[offset + 3] = round(alpha * 255)
    return png(pixels)


def png(pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * SIZE * 4:(y + 1) * SIZE * 4]) for y in range(SIZE))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def receipt():
    paper = (245, 247, 250, 255)
    edge = (176, 186, 204, 255)
    ink = (150, 162, 184, 255)
    shapes = []
    # The paper with a zigzag tear at the bottom, and its outline drawn as a slightly larger shape behind.
    def outline(grow):
        top, left, right, bottom = 14 - grow, 22 - grow, 78 + grow, 92 + grow
        pts = [(left, top), (right, top), (right, bottom)]
        teeth = 6
        width = (right - left) / teeth
        for i in range(teeth):
            x = right - (i + 0.5) * width
            pts.append((x, bottom - 6))
            pts.append((right - (i + 1) * width, bottom))
        pts.append((left, top))
        return pts
    shapes.append(polygon(outline(2), edge))
    shapes.append(polygon(outline(0), paper))
    for i, width in enumerate((40, 32, 40, 24)):
        y = 28 + i * 12
        shapes.append(rounded_rect(32, y, 32 + width, y + 5, 2.5, ink))
    # The red badge with its white minus.
    shapes.append(circle(78, 76, 20, (255, 255, 255, 255)))
    shapes.append(circle(78, 76, 17, (222, 59, 59, 255)))
    shapes.append(rounded_rect(69, 73.5, 87, 78.5, 2.5, (255, 255, 255, 255)))
    return shapes


def bars(colors, heights, arrow_up):
    shapes = []
    for i, (color, height) in enumerate(zip(colors, heights)):
        x = 18 + i * 26
        shapes.append(rounded_rect(x, 96 - height, x + 20, 96, 4, color))
    arrow = colors[-1] if arrow_up else colors[0]
    if arrow_up:
        # A shaft rising from the lower left to the upper right, its head at the top right.
        shapes.append(polygon([(20, 46), (72, 18), (75, 23.5), (23, 51.5)], arrow))
        shapes.append(polygon([(60, 10), (88, 12), (78, 36)], arrow))
    else:
        shapes.append(polygon([(20, 14), (72, 38), (69.5, 43.5), (17.5, 19.5)], arrow))
        shapes.append(polygon([(60, 48), (88, 48), (80, 22)], arrow))
    return shapes


def main():
    greens = [(120, 200, 120, 255), (67, 176, 71, 255), (34, 139, 34, 255)]
    falling = [(250, 204, 21, 255), (245, 130, 32, 255), (222, 59, 59, 255)]
    art = {
        "kInvoicesArt": render(receipt()),
        "kIncomeArt": render(bars(greens, (28, 44, 60), True)),
        "kExpensesArt": render(bars(falling, (60, 44, 28), False)),
    }
    out = ["// Written by scripts/wallet_art.py: the wallet's notification pictures,",
           "// 108x108 PNG as Base64 text. Edit the script, not this file.", "",
           '#include "ui/wallet/wallet_art.h"', "", "namespace app::wallet {", ""]
    for name, data in art.items():
        text = base64.b64encode(data).decode()
        out.append(f"extern const char {name}[] =")
        for i in range(0, len(text), 100):
            out.append(f'    "{text[i:i + 100]}"')
        out[-1] += ";"
        out.append("")
    out.append("}  // namespace app::wallet")
    target = pathlib.Path(__file__).resolve().parent.parent / "pelorin_chat/ui/wallet/wallet_art_data.cpp"
    target.write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
