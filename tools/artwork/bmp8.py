"""Writes 8-bit (256-colour) Windows bitmaps, the format the launcher's and patcher's skins use."""
import struct


def quantise(pixels, width, height):
    """Maps RGB pixels onto a 256-colour palette: a 6x7x6 colour cube plus 4 greys."""
    palette = []
    for r in range(6):
        for g in range(7):
            for b in range(6):
                palette.append((r * 51, round(g * 42.5), b * 51))
    palette += [(64, 64, 64), (128, 128, 128), (192, 192, 192), (240, 240, 240)]
    # Ordered (Bayer) dithering hides the steps of the coarse cube in gradients.
    bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
    indices = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = pixels[y][x]
            d = (bayer[y % 4][x % 4] + 0.5) / 16 - 0.5
            ri = min(5, max(0, round(r / 51 + d)))
            gi = min(6, max(0, round(g / 42.5 + d)))
            bi = min(5, max(0, round(b / 51 + d)))
            indices.append(ri * 42 + gi * 6 + bi)
    return palette, indices


def write(path, pixels):
    """pixels: rows top to bottom of (r, g, b) tuples."""
    height, width = len(pixels), len(pixels[0])
    palette, indices = quantise(pixels, width, height)
    _write_indexed(path, width, height, palette, indices)


def _median_cut(histogram, count):
    """Splits the colour histogram {(r, g, b): pixels} into `count` boxes; returns their means."""
    boxes = [list(histogram.items())]
    while len(boxes) < count:
        # Split the box with the widest channel range, weighted by how many pixels it holds.
        best, best_score, best_channel = None, -1, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            weight = sum(n for _, n in box)
            for channel in range(3):
                values = [c[channel] for c, _ in box]
                score = (max(values) - min(values)) * weight ** 0.5
                if score > best_score:
                    best, best_score, best_channel = i, score, channel
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda item: item[0][best_channel])
        total = sum(n for _, n in box)
        running, cut = 0, 1
        for j, (_, n) in enumerate(box):
            running += n
            if running * 2 >= total:
                cut = min(max(j + 1, 1), len(box) - 1)
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(n for _, n in box)
        palette.append(tuple(round(sum(c[k] * n for c, n in box) / total) for k in range(3)))
    return palette


def write_adaptive(path, pixels):
    """Like write(), with a palette fitted to the image (median cut) instead of a fixed cube, so
    gradients stay smooth without dithering. A pixel given as None is transparent: it gets palette
    entry 0, pure black, which no other pixel may use (the skin's colour key)."""
    height, width = len(pixels), len(pixels[0])
    has_key = any(p is None for row in pixels for p in row)
    # Visible pixels never land on the key: lift pure black by one step.
    def visible(p):
        return (max(p[0], 1), max(p[1], 1), max(p[2], 1)) if has_key and p == (0, 0, 0) else p
    histogram = {}
    for row in pixels:
        for p in row:
            if p is not None:
                key = visible(p)
                histogram[key] = histogram.get(key, 0) + 1
    palette = _median_cut(histogram, 255 if has_key else 256)
    if has_key:
        palette = [(max(c[0], 1), max(c[1], 1), max(c[2], 1)) for c in palette]
        palette.insert(0, (0, 0, 0))
    first = 1 if has_key else 0
    nearest = {}
    for colour in histogram:
        r, g, b = colour
        nearest[colour] = min(range(first, len(palette)), key=lambda i: (palette[i][0] - r) ** 2 * 3 + (palette[i][1] - g) ** 2 * 4 + (palette[i][2] - b) ** 2 * 2)
    indices = bytearray()
    for row in pixels:
        for p in row:
            indices.append(0 if p is None else nearest[visible(p)])
    palette += [(0, 0, 0)] * (256 - len(palette))
    _write_indexed(path, width, height, palette, indices)


def _write_indexed(path, width, height, palette, indices):
    stride = (width + 3) & ~3
    rows = b"".join(bytes(indices[y * width:(y + 1) * width]) + bytes(stride - width)
                    for y in reversed(range(height)))
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(colours)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835,
                       len(palette), 0)
    with open(path, "wb") as f:
        f.write(file_header + info + colours + rows)
