#!/usr/bin/env python3
"""Draws Padloom's pictures: the logo on the pad drawing and the program's pad icon.

Writes 16-colour (4-bit indexed) PNG files into ui/pictures/ with nothing but the standard
library, and the larger icons the desktops' software centres want, and the icon as a scalable
drawing of the same shapes, into data/icons/. The build uses the committed files; run this again
only to change the pictures.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "ui", "pictures")
ICONS = os.path.join(HERE, "..", "data", "icons")


def write_png(path, pixels, palette, transparent=None):
    """pixels: rows of palette indices (0-15); palette: 16 (r, g, b) entries."""
    assert len(palette) == 16
    height, width = len(pixels), len(pixels[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for x in range(0, width, 2):
            high = row[x]
            low = row[x + 1] if x + 1 < width else 0
            raw.append(high << 4 | low)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
    data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if transparent is not None:
        data += chunk(b"tRNS", bytes(255 if i != transparent else 0 for i in range(16)))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# A 5 x 7 pixel alphabet, just the letters the logo needs.
GLYPHS = {
    "P": ["1111.", "1...1", "1...1", "1111.", "1....", "1....", "1...."],
    "A": [".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
    "D": ["1111.", "1...1", "1...1", "1...1", "1...1", "1...1", "1111."],
    "L": ["1....", "1....", "1....", "1....", "1....", "1....", "11111"],
    "O": [".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
    "M": ["1...1", "11.11", "1.1.1", "1.1.1", "1...1", "1...1", "1...1"],
}


class Canvas:
    """Pixels of palette indices."""

    def __init__(self, width, height, fill):
        self.w, self.h = width, height
        self.px = [[fill] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def round_rect(self, x0, y0, x1, y1, r, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                dx = max(x0 + r - x, 0, x - (x1 - r))
                dy = max(y0 + r - y, 0, y - (y1 - r))
                if dx * dx + dy * dy <= r * r:
                    self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r // 2:
                    self.set(x, y, c)

    def text(self, x, y, word, scale, gap, c):
        for letter in word:
            for gy, line in enumerate(GLYPHS[letter]):
                for gx, bit in enumerate(line):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale,
                                  x + gx * scale + scale - 1, y + gy * scale + scale - 1, c)
            x += 5 * scale + gap


class Drawing:
    """The same shapes as a Canvas's, kept as vector shapes on a grid of size x size pixels."""

    def __init__(self, size, palette):
        self.size, self.palette, self.shapes = size, palette, []

    def colour(self, c):
        return "#%02x%02x%02x" % self.palette[c]

    def rect(self, x0, y0, x1, y1, c):
        self.shapes.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                           % (x0, y0, x1 - x0 + 1, y1 - y0 + 1, self.colour(c)))

    def disc(self, cx, cy, r, c):
        # A pixel's disc covers the pixels whose centres lie within it.
        self.shapes.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>'
                           % (cx + 0.5, cy + 0.5, r + 0.5, self.colour(c)))

    def write(self, path):
        with open(path, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
                    'viewBox="0 0 %d %d">\n' % ((self.size,) * 4))
            for shape in self.shapes:
                f.write("  %s\n" % shape)
            f.write("</svg>\n")


def pad(canvas, x0, y0, w, h, body, dpad, buttons, edge):
    """A game pad seen from above: a body with round grips, a cross and four buttons."""
    r = h // 2
    canvas.disc(x0 + r, y0 + r, r, edge)
    canvas.disc(x0 + w - 1 - r, y0 + r, r, edge)
    canvas.rect(x0 + r, y0, x0 + w - 1 - r, y0 + h - 1, edge)
    canvas.disc(x0 + r, y0 + r, r - 1, body)
    canvas.disc(x0 + w - 1 - r, y0 + r, r - 1, body)
    canvas.rect(x0 + r, y0 + 1, x0 + w - 1 - r, y0 + h - 2, body)
    arm, thick = max(h // 4, 2), max(h // 10, 1)
    cx, cy = x0 + r, y0 + r
    canvas.rect(cx - arm, cy - thick, cx + arm, cy + thick, dpad)
    canvas.rect(cx - thick, cy - arm, cx + thick, cy + arm, dpad)
    bx = x0 + w - 1 - r
    step, size = max(h // 5, 2), max(h // 10, 1)
    for (dx, dy), colour in zip(((0, -1), (1, 0), (0, 1), (-1, 0)), buttons):
        canvas.disc(bx + dx * step, cy + dy * step, size, colour)


WHITE, GREY50, GREY75 = (255, 255, 255), (128, 128, 128), (192, 192, 192)


def logo():
    # Only white, 50 % and 75 % grey; white is the transparent colour (bottom-left pixel).
    palette = [WHITE, GREY50, GREY75] + [WHITE] * 13
    W, G50, G75 = 0, 1, 2
    c = Canvas(150, 70, W)
    pad(c, 35, 2, 80, 32, G75, W, [G50] * 4, G50)
    c.round_rect(4, 38, 145, 67, 8, G50)
    c.text(11, 43, "PADLOOM", 3, 3, W)
    c.rect(0, 69, 0, 69, W)
    write_png(os.path.join(OUT, "logo.png"), c.px, palette)


# The standard 16-colour palette.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def pad_icon(canvas, size):
    h = size * 9 // 16
    pad(canvas, 0, (size - h) // 2, size, h, 7, 0, [9, 12, 10, 11], 8)


def icon(size, path):
    # Index 15 (white) stays opaque on the pad; the background uses index 3, made transparent.
    c = Canvas(size, size, 3)
    pad_icon(c, size)
    write_png(path, c.px, VGA, transparent=3)


def scalable_icon(size, path):
    # Drawn on the grid of the largest icon; the background is left out, so it is transparent.
    d = Drawing(size, VGA)
    pad_icon(d, size)
    d.write(path)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    logo()
    for size in (32, 16):
        icon(size, os.path.join(OUT, "pad%d.png" % size))
    os.makedirs(ICONS, exist_ok=True)
    for size in (64, 128):
        icon(size, os.path.join(ICONS, "padloom-%d.png" % size))
    scalable_icon(128, os.path.join(ICONS, "padloom.svg"))
