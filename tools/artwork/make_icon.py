#!/usr/bin/env python3
"""Draws the launcher's icon (resource 105): a gold "V" on a deep blue shield.

    python3 tools/artwork/make_icon.py src/programs/vexlaunch/vexlaunch.ico

Writes an .ico with 16, 32 and 48 pixel images (32-bit colour with alpha), drawn by supersampling
so that the edges are smooth at every size.
"""
import math
import struct
import sys

SAMPLES = 4  # per axis


def shield_contains(x, y):
    """Shield in unit coordinates: flat top with rounded corners, pointed bottom."""
    if y < 0.06 or y > 0.96 or x < 0.08 or x > 0.92:
        return False
    if y < 0.55:
        r = 0.12
        cx = min(max(x, 0.08 + r), 0.92 - r)
        cy = max(y, 0.06 + r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r or (0.08 + r <= x <= 0.92 - r) or y >= 0.06 + r
    # Lower half narrows to a point at (0.5, 0.96) along two arcs.
    t = (y - 0.55) / 0.41
    half = 0.42 * math.cos(t * math.pi / 2) ** 0.8
    return abs(x - 0.5) <= half


def in_v(x, y):
    """A "V" made of two thick strokes meeting at the bottom centre."""
    if y < 0.2 or y > 0.8:
        return False
    def near(ax, ay, bx, by, w):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= w * w
    return near(0.27, 0.22, 0.5, 0.76, 0.075) or near(0.73, 0.22, 0.5, 0.76, 0.075)


def pixel(px, py, size):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if not shield_contains(x, y):
                continue
            if in_v(x, y):
                shade = 1.0 - 0.35 * y
                colour = (255 * shade, 205 * shade, 90 * shade)
            else:
                edge = 0.12 + 0.5 * y
                colour = (20 + 40 * edge, 40 + 60 * edge, 110 + 90 * (1 - y))
            acc[0] += colour[0]
            acc[1] += colour[1]
            acc[2] += colour[2]
            acc[3] += 255
    n = SAMPLES * SAMPLES
    alpha = acc[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    scale = 255 / acc[3]
    return tuple(int(min(255, c * scale)) for c in acc[:3]) + (int(alpha),)


def image(size):
    rows = []
    for py in reversed(range(size)):  # bottom-up rows
        row = b"".join(struct.pack("BBBB", b, g, r, a)
                       for (r, g, b, a) in (pixel(px, py, size) for px in range(size)))
        rows.append(row)
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    return header + xor + and_mask


def main(path):
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
