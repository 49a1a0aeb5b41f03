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
