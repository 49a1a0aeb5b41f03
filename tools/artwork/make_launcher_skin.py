#!/usr/bin/env python3
"""Draws the launcher's skin bitmaps (8-bit, 256 colours each) and the patcher's banner:

    python3 tools/artwork/make_launcher_skin.py src/programs/vexlaunch/skin src/programs/vexpatch/banner.bmp

A moonlit castle under a deep night-blue sky, gold lettering and gold-rimmed controls, matching
the icon's gold "V" on a blue shield. Every piece that sits on the background (buttons, the
progress slot) is drawn over the background's own pixels at its place in the window, so the
corners of the rounded controls blend in.
"""
import math
import os
import sys

import bmp8
from make_icon import in_v, shield_contains
from raster import (Image, circle, draw_text, gradient, mix, rounded_box, strokes, text_width)

INK = (5, 8, 20)
NIGHT = [(0.0, (4, 8, 26)), (0.45, (14, 28, 74)), (0.8, (34, 56, 120)), (1.0, (52, 74, 140))]
GOLD_TEXT = [(0.0, (255, 240, 180)), (0.5, (236, 190, 90)), (1.0, (170, 112, 36))]
GOLD_RIM = [(0.0, (255, 222, 130)), (0.5, (196, 146, 56)), (1.0, (112, 74, 24))]
MOONLIGHT = (250, 236, 190)

# Where the controls sit in the window (pixels); the same numbers place them in the program.
OK_BUTTON = (206, 187)
CANCEL_BUTTON = (301, 187)
MINIMIZE_BUTTON = (348, 8)
CLOSE_BUTTON = (372, 8)
PROGRESS = (14, 159, 373, 17)
LEFT_CAP, END_CAP, FILL = 10, 7, 5


def rng(seed):
    """A fixed little generator, so that the stars come out the same on every run."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state / 0x7FFFFFFF


def text_fill(y0, height):
    return lambda x, y: gradient(GOLD_TEXT, (y - y0) / height)


# --- the night scene -------------------------------------------------------------------------

def sky(image, horizon, seed, stars):
    image.vgradient(0, 0, image.width, image.height,
                    [(t * horizon / image.height, c) for t, c in NIGHT] + [(1.0, NIGHT[-1][1])])
    r = rng(seed)
    for _ in range(stars):
        x, y, b = int(next(r) * image.width), int(next(r) ** 1.4 * horizon), next(r)
        image.blend(x, y, (255, 250, 235), 0.35 + 0.6 * b)
        if b > 0.85:  # a few bright ones with a small cross of light
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                image.blend(x + dx, y + dy, (200, 210, 255), 0.35)


def moon(image, cx, cy, r):
    glow = lambda x, y: (MOONLIGHT, 0.28 * max(0.0, 1 - math.hypot(x - cx, y - cy) / (r * 3.2)) ** 2)
    image.shade((int(cx - r * 3.3), int(cy - r * 3.3), int(cx + r * 3.3), int(cy + r * 3.3)), glow)
    lit = circle(cx, cy, r)
    shadow = circle(cx + r * 0.45, cy - r * 0.3, r * 0.86)
    box = (int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3))
    image.coverage(box, lambda x, y: max(lit(x, y), -shadow(x, y)),
                   lambda x, y: mix(MOONLIGHT, (210, 180, 120), (y - cy + r) / (2 * r)))


def ridge(image, base, waves, colour_top, colour_bottom, x0=0, x1=None):
    """A mountain line: y = base + sum(a * sin(x / p + s)), filled below, anti-aliased."""
    x1 = image.width if x1 is None else x1
    for x in range(x0, x1):
        top = base + sum(a * math.sin(x / p + s) for a, p, s in waves)
        for y in range(max(0, int(top)), image.height):
            cover = min(1.0, y + 1 - top)
            t = (y - top) / max(1.0, image.height - top)
            image.blend(x, y, mix(colour_top, colour_bottom, t * 2.5), cover)


def castle(image, left, ground, scale, seed):
    """A keep between towers with pointed roofs and a few lit windows, as one dark silhouette."""
    dark = (7, 11, 28)
    parts = []  # rectangles (x0, y0, x1, y1) in castle units, then roofs
    towers = [(-22, 30, 8, 44), (-7, 18, 9, 56), (10, 26, 12, 60), (26, 34, 7, 40)]
    for offset, height, width, _ in towers:
        parts.append((offset, -height, offset + width, 0))
    parts.append((-26, -16, 36, 0))  # curtain wall
    for x0, y0, x1, y1 in parts:
        # Down past the ground line, so that the hill in front hides the foot of the walls.
        image.rect(int(left + x0 * scale), int(ground + y0 * scale), int(left + x1 * scale) + 1,
                   int(ground + 12 * scale), dark)
    for offset, height, width, roof in towers:
        apex_x, apex_y = left + (offset + width / 2) * scale, ground - roof * scale
        base_y = ground - height * scale
        half = width * scale / 2 + 1.5
        def roof_distance(x, y, ax=apex_x, ay=apex_y, by=base_y, h=half):
            if y > by + 0.5:
                return 1.0
            t = (y - ay) / max(1.0, by - ay)
            return abs(x - ax) - h * max(t, 0) if y >= ay else ay - y
        image.coverage((int(apex_x - half - 2), int(apex_y - 1), int(apex_x + half + 3),
                        int(base_y + 2)), roof_distance, dark)
        # merlons on the tower top
        image.rect(int(apex_x - half), int(base_y), int(apex_x + half) + 1, int(base_y) + 2, dark)
    r = rng(seed)
    for offset, height, width, _ in towers:
        for _ in range(2):
            wx = int(left + (offset + 2 + next(r) * (width - 4)) * scale)
            wy = int(ground - (4 + next(r) * (height - 10)) * scale)
            image.rect(wx, wy, wx + 2, wy + 3, (255, 200, 90), 0.9)
            image.shade((wx - 3, wy - 3, wx + 5, wy + 6),
                        lambda x, y, cx=wx + 1, cy=wy + 1.5: ((255, 190, 80), 0.12 * max(
                            0, 1 - math.hypot(x - cx, y - cy) / 4)))


def emblem(image, x0, y0, size):
    """The icon's gold V on its blue shield, supersampled."""
    n = 4
    for py in range(int(size)):
        for px in range(int(size)):
            shield = v = 0
            for sy in range(n):
                for sx in range(n):
                    ux, uy = (px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size
                    if shield_contains(ux, uy):
                        shield += 1
                        v += in_v(ux, uy)
            if shield:
                base = mix((40, 70, 170), (16, 30, 90), py / size)
                colour = mix(base, gradient(GOLD_TEXT, py / size), v / shield)
                image.blend(x0 + px, y0 + py, colour, shield / n / n)


def frame(image):
    w, h = image.width, image.height
    image.coverage((0, 0, w, h), lambda x, y: min(x, y, w - x, h - y) - 1.0, INK)
    ring = lambda x, y: abs(min(x, y, w - x, h - y) - 2.0) - 0.55
    image.coverage((0, 0, w, h), ring, lambda x, y: gradient(GOLD_RIM, y / h))
    inner = lambda x, y: abs(min(x, y, w - x, h - y) - 3.5) - 0.5
    image.coverage((0, 0, w, h), inner, (20, 16, 12), 0.7)


def hairline(image, y, x0, x1, colour, alpha=1.0):
    for x in range(x0, x1):
        t = min(x - x0, x1 - 1 - x) / 40.0
        image.blend(x, y, colour, alpha * min(1.0, t))


# --- the controls ----------------------------------------------------------------------------

def plate(image, radius, pressed):
    """A gold-rimmed blue plate the size of `image`, drawn over what the image already holds."""
    w, h = image.width, image.height
    outer = rounded_box(0, 0, w, h, radius)
    rim = rounded_box(1, 1, w - 1, h - 1, radius - 1)
    face = rounded_box(2.5, 2.5, w - 2.5, h - 2.5, max(1, radius - 2.5))
    rim_stops = GOLD_RIM if not pressed else [(0, (112, 74, 24)), (1, (210, 160, 70))]
    face_stops = ([(0, (54, 84, 170)), (0.5, (26, 44, 108)), (1, (14, 24, 64))] if not pressed
                  else [(0, (8, 14, 38)), (0.6, (16, 28, 74)), (1, (26, 44, 104))])
    image.coverage((0, 0, w, h), outer, INK)
    image.coverage((0, 0, w, h), rim, lambda x, y: gradient(rim_stops, y / h))
    image.coverage((0, 0, w, h), face, lambda x, y: gradient(face_stops, y / h))
    if not pressed:  # a soft sheen across the upper half
        sheen = rounded_box(4, 3, w - 4, h / 2, max(1, radius - 3))
        image.coverage((0, 0, w, h), sheen, (150, 180, 255), 0.12)


def caption_button(background, place, pressed):
    """A blank plate: the launcher writes the catalogue's caption on it, in the player's language,
    so a label painted here would show through or clash with a translation."""
    image = crop(background, place[0], place[1], 87, 26)
    plate(image, 5, pressed)
    return image


def glyph_button(background, place, glyph, pressed):
    image = crop(background, place[0], place[1], 21, 21)
    plate(image, 4, pressed)
    c = 10.5 + (1 if pressed else 0)
    if glyph == "minimize":
        segments = [(c - 4, c + 3, c + 4, c + 3)]
    else:
        segments = [(c - 3.5, c - 3.5, c + 3.5, c + 3.5), (c - 3.5, c + 3.5, c + 3.5, c - 3.5)]
    box = (0, 0, 21, 21)
    image.coverage(box, strokes(segments, 2.1), INK, 0.8)
    colour = (255, 226, 140) if not pressed else (200, 160, 80)
    image.coverage(box, strokes(segments, 1.0), colour)
    return image


def progress_images(background):
    """Track, left cap, fill and end cap, cut from one drawing of the full bar so they join."""
    x0, y0, w, h = PROGRESS
    groove = rounded_box(0, 0, w, h, h / 2)
    inner = rounded_box(1.2, 1.2, w - 1.2, h - 1.2, h / 2 - 1.2)
    track = crop(background, x0, y0, w, h)
    track.coverage((0, 0, w, h), groove, lambda x, y: gradient(GOLD_RIM, 1 - y / h))
    track.coverage((0, 0, w, h), inner, lambda x, y: mix((2, 4, 14), (18, 28, 60), y / h))
    # faint notches every tenth of the way, to read the progress against
    for i in range(1, 10):
        nx = int(LEFT_CAP + (w - LEFT_CAP - END_CAP) * i / 10)
        track.rect(nx, 4, nx + 1, h - 4, (60, 80, 140), 0.5)
    fill_stops = [(0, (255, 244, 190)), (0.3, (250, 200, 90)), (0.65, (214, 142, 38)),
                  (1, (130, 72, 14))]
    top, bottom = 2.5, h - 2.5
    bar_colour = lambda x, y: gradient(fill_stops, (y - top) / (bottom - top))
    full = crop(track, 0, 0, w, h)
    pill = rounded_box(2.0, top, w - 1.5, bottom, (bottom - top) / 2)
    full.coverage((0, 0, w, h), pill, bar_colour)
    left_cap = crop(full, 0, 0, LEFT_CAP, h)
    fill = crop(full, w // 2, 0, FILL, h)
    # The end cap is the pill's right end; around it black lets the track through. Its edge
    # pixels are blended with the groove's colour, which is what lies under them.
    cap = rounded_box(-20, top, END_CAP - 0.5, bottom, (bottom - top) / 2)
    cells = []
    for y in range(h):
        row = []
        for x in range(END_CAP):
            cover = min(max(0.5 - cap(x + 0.5, y + 0.5), 0.0), 1.0)
            groove_colour = mix((2, 4, 14), (18, 28, 60), y / h)
            row.append(None if cover < 0.25 else mix(groove_colour, bar_colour(x, y), cover))
        cells.append(row)
    return track, left_cap, fill, cells


def crop(image, x0, y0, w, h):
    part = Image(w, h)
    part.px = [list(row[x0:x0 + w]) for row in image.px[y0:y0 + h]]
    return part


# --- the pictures ----------------------------------------------------------------------------

def background():
    image = Image(401, 225)
    sky(image, 150, 7, 140)
    moon(image, 262, 46, 12)
    ridge(image, 84, [(8, 23, 0.4), (4, 9.5, 2.0)], (30, 46, 100), (12, 20, 48))
    castle(image, 318, 86, 1.0, 3)
    ridge(image, 96, [(5, 31, 1.0), (3, 11, 0.2)], (14, 22, 52), (6, 10, 26))
    # Title bar: darken the top so the gold title reads, then the title and the emblem.
    image.shade((0, 0, 401, 40), lambda x, y: (INK, 0.55 * (1 - y / 40)))
    emblem(image, 12, 8, 24)
    draw_text(image, "VANTOREL", 44, 12, 16, 2.4, text_fill(12, 16), outline=INK,
              shadow=((2, 2), INK, 0.6))
    hairline(image, 36, 44, 200, (226, 180, 84), 0.7)
    # Status panel behind the two text lines.
    image.rect(10, 90, 391, 137, INK, 0.62)
    hairline(image, 90, 10, 391, (226, 180, 84), 0.9)
    hairline(image, 136, 10, 391, (226, 180, 84), 0.9)
    # Lower band with the progress slot and the buttons.
    image.shade((4, 137, 397, 221), lambda x, y: (INK, min(0.85, 0.35 + (y - 137) / 90)))
    slot = rounded_box(PROGRESS[0] - 2, PROGRESS[1] - 2, PROGRESS[0] + PROGRESS[2] + 2,
                       PROGRESS[1] + PROGRESS[3] + 2, PROGRESS[3] / 2 + 2)
    image.coverage((0, 150, 401, 185), slot, (2, 4, 12), 0.8)
    hairline(image, 182, 10, 391, (140, 100, 40), 0.6)
    # A gold rule with a small diamond at its middle fills the lower left.
    hairline(image, 200, 16, 186, (200, 150, 60), 0.7)
    image.coverage((94, 194, 107, 207), lambda x, y: abs(x - 100.5) + abs(y - 200.5) - 3.5,
                   (236, 190, 90))
    frame(image)
    return image


def ready_picture():
    image = Image(340, 198)
    sky(image, 150, 11, 170)
    moon(image, 262, 44, 16)
    ridge(image, 112, [(9, 27, 0.7), (4, 10, 2.5)], (30, 46, 100), (12, 20, 48))
    castle(image, 170, 122, 1.35, 5)
    ridge(image, 128, [(5, 33, 1.6), (2.5, 12, 0.4)], (14, 22, 52), (6, 10, 26))
    image.shade((0, 118, 340, 198), lambda x, y: (INK, min(0.8, (y - 118) / 60)))
    height = 24
    x = (340 - text_width("VANTOREL", height)) / 2
    draw_text(image, "VANTOREL", x, 146, height, 3.4, text_fill(146, height), outline=INK,
              shadow=((2, 3), INK, 0.7))
    hairline(image, 178, 60, 280, (226, 180, 84), 0.9)
    emblem(image, 158, 12, 24)
    frame(image)
    return image


def patcher_banner():
    image = Image(227, 65)
    sky(image, 60, 23, 40)
    moon(image, 212, 17, 7)
    ridge(image, 40, [(5, 17, 0.3), (3, 6.3, 1.1)], (26, 40, 90), (10, 18, 40))
    castle(image, 178, 50, 0.6, 9)
    ridge(image, 50, [(3, 21, 1.2), (2, 8, 0.5)], (12, 20, 46), (6, 10, 26))
    emblem(image, 8, 10, 22)
    draw_text(image, "VANTOREL", 38, 16, 14, 2.1, text_fill(16, 14), outline=INK,
              shadow=((1, 2), INK, 0.6))
    image.vgradient(0, 61, 227, 65, [(0, (255, 222, 130)), (1, (150, 100, 30))])
    return image


def main(folder, banner_path=None):
    os.makedirs(folder, exist_ok=True)
    back = background()
    pictures = {
        "background.bmp": back,
        "ready.bmp": ready_picture(),
        "ok.bmp": caption_button(back, OK_BUTTON, False),
        "ok_pressed.bmp": caption_button(back, OK_BUTTON, True),
        "cancel.bmp": caption_button(back, CANCEL_BUTTON, False),
        "cancel_pressed.bmp": caption_button(back, CANCEL_BUTTON, True),
        "minimize.bmp": glyph_button(back, MINIMIZE_BUTTON, "minimize", False),
        "minimize_pressed.bmp": glyph_button(back, MINIMIZE_BUTTON, "minimize", True),
        "close.bmp": glyph_button(back, CLOSE_BUTTON, "close", False),
        "close_pressed.bmp": glyph_button(back, CLOSE_BUTTON, "close", True),
    }
    track, left_cap, fill, end_cells = progress_images(back)
    pictures.update({"progress_track.bmp": track, "progress_left_cap.bmp": left_cap,
                     "progress_fill.bmp": fill})
    for name, picture in pictures.items():
        bmp8.write_adaptive(os.path.join(folder, name), picture.rows())
    end_rows = [[None if p is None else tuple(int(round(c)) for c in p) for p in row]
                for row in end_cells]
    bmp8.write_adaptive(os.path.join(folder, "progress_end_cap.bmp"), end_rows)
    if banner_path:
        bmp8.write_adaptive(banner_path, patcher_banner().rows())


if __name__ == "__main__":
    main(*sys.argv[1:3])
