"""A small RGB drawing surface for the skin artwork: gradients, anti-aliased shapes and a stroke
font for the few capitals the skin shows. Pure Python, so the images can be remade anywhere."""
import math


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Image:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.width, self.height = width, height
        self.px = [[tuple(colour) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.width and 0 <= y < self.height and alpha > 0:
            self.px[y][x] = mix(self.px[y][x], colour, alpha)

    def shade(self, box, colour_at):
        """colour_at(x, y) -> (colour, alpha) or None, for every pixel of box (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = box
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                result = colour_at(x, y)
                if result is not None:
                    self.blend(x, y, result[0], result[1])

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        self.shade((x0, y0, x1, y1), lambda x, y: (colour, alpha))

    def vgradient(self, x0, y0, x1, y1, stops, alpha=1.0):
        """Vertical gradient through stops [(t, colour), ...] with t from 0 (top) to 1."""
        span = max(1, y1 - y0 - 1)
        def at(x, y):
            return (gradient(stops, (y - y0) / span), alpha)
        self.shade((x0, y0, x1, y1), at)

    def coverage(self, box, distance, colour, alpha=1.0):
        """Fills where the signed distance (pixels, negative inside) is below 0, smoothly."""
        def at(x, y):
            d = distance(x + 0.5, y + 0.5)
            cover = min(max(0.5 - d, 0.0), 1.0)
            return (colour(x, y) if callable(colour) else colour, alpha * cover) if cover else None
        self.shade(box, at)

    def paste(self, other, x0, y0):
        for y in range(other.height):
            for x in range(other.width):
                if 0 <= x0 + x < self.width and 0 <= y0 + y < self.height:
                    self.px[y0 + y][x0 + x] = other.px[y][x]

    def rows(self):
        return [[tuple(int(round(min(max(c, 0), 255))) for c in p) for p in row]
                for row in self.px]


def gradient(stops, t):
    t = min(max(t, 0.0), 1.0)
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0)
    return stops[-1][1]


def rounded_box(x0, y0, x1, y1, radius):
    """Signed distance to a rounded rectangle spanning x0..x1, y0..y1 (pixel edges)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - radius
    return distance


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def strokes(segments, half_width):
    """Signed distance to a set of round-ended line segments [(ax, ay, bx, by), ...]."""
    def distance(x, y):
        return min(segment_distance(x, y, *s) for s in segments) - half_width
    return distance


# Capitals as polylines in a box one unit high (y down), each with its advance width.
def _arc(cx, cy, rx, ry, start, end, steps=14):
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps)))
            for i in range(steps + 1)]


GLYPHS = {
    "A": (0.78, [[(0, 1), (0.39, 0), (0.78, 1)], [(0.16, 0.64), (0.62, 0.64)]]),
    "C": (0.74, [_arc(0.42, 0.5, 0.4, 0.5, 40, 320)]),
    "E": (0.6, [[(0.6, 0), (0, 0), (0, 1), (0.6, 1)], [(0, 0.5), (0.46, 0.5)]]),
    "K": (0.68, [[(0, 0), (0, 1)], [(0.66, 0), (0, 0.62)], [(0.2, 0.44), (0.68, 1)]]),
    "L": (0.58, [[(0, 0), (0, 1), (0.58, 1)]]),
    "N": (0.72, [[(0, 1), (0, 0), (0.72, 1), (0.72, 0)]]),
    "O": (0.86, [_arc(0.43, 0.5, 0.43, 0.5, 0, 360, 24)]),
    "R": (0.68, [[(0, 1), (0, 0), (0.4, 0)] + _arc(0.4, 0.26, 0.26, 0.26, -90, 90) +
                 [(0, 0.52)], [(0.34, 0.52), (0.68, 1)]]),
    "T": (0.7, [[(0, 0), (0.7, 0)], [(0.35, 0), (0.35, 1)]]),
    "V": (0.78, [[(0, 0), (0.39, 1), (0.78, 0)]]),
    " ": (0.4, []),
}


def text_segments(text, x, y, height, spacing=0.22):
    """The segments of `text` drawn with its top-left at x, y and capitals `height` high."""
    segments = []
    for ch in text:
        advance, lines = GLYPHS[ch]
        for line in lines:
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                segments.append((x + ax * height, y + ay * height, x + bx * height,
                                 y + by * height))
        x += (advance + spacing) * height
    return segments


def text_width(text, height, spacing=0.22):
    return sum((GLYPHS[ch][0] + spacing) * height for ch in text) - spacing * height


def draw_text(image, text, x, y, height, weight, fill, outline=None, shadow=None):
    """Capitals with an optional dark outline and a drop shadow (offset, colour, alpha)."""
    segments = text_segments(text, x, y, height)
    pad = int(weight + 4)
    box = (int(x) - pad, int(y) - pad, int(x + text_width(text, height)) + pad + 3,
           int(y + height) + pad + 3)
    if shadow:
        (sx, sy), colour, alpha = shadow
        moved = [(a + sx, b + sy, c + sx, d + sy) for a, b, c, d in segments]
        image.coverage(box, strokes(moved, weight / 2 + 1.0), colour, alpha)
    if outline:
        image.coverage(box, strokes(segments, weight / 2 + 1.0), outline)
    image.coverage(box, strokes(segments, weight / 2), fill)
