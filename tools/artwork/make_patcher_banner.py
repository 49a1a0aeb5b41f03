#!/usr/bin/env python3
"""Draws the patcher's banner (bitmap 106, 227 x 65, 8-bit):

    python3 tools/artwork/make_patcher_banner.py patcher/resources/banner.bmp

A night-blue sky over dark hills with a gold band, matching the launcher's icon.
"""
import math
import sys

import bmp8

WIDTH, HEIGHT = 227, 65


def colour_at(x, y):
    t = y / HEIGHT
    sky = (int(12 + 30 * t), int(24 + 50 * t), int(70 + 90 * t))
    ridge = 44 + 9 * math.sin(x / 17.0) + 5 * math.sin(x / 6.3 + 1.1)
    if y > ridge:
        return (10, 18, 34)
    star = (x * 7919 + y * 104729) % 997 == 0 and y < 35
    if star:
        return (240, 240, 240)
    if abs(y - 58) < 2:
        return (230, 190, 90)
    return sky


def main(path):
    pixels = [[colour_at(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    # A gold band along the bottom edge.
    for y in range(HEIGHT - 4, HEIGHT):
        for x in range(WIDTH):
            pixels[y][x] = (205, 160, 60)
    bmp8.write(path, pixels)


if __name__ == "__main__":
    main(sys.argv[1])
