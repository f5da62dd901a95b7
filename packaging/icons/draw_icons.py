#!/usr/bin/env python3
"""Draws the program's icon, the yellow waveform, for the desktop's icon theme: the 16 px icon is
the window's own pixel art (recorder/glyphs/ternwick.xpm) as it stands; each larger size is drawn afresh
on its own pixel grid (more bars as there is room, bar edges on whole pixels, an outline as thick as
the size carries), and ternwick.svg is the same drawing as a vector. Run it after changing the
drawing and commit what it writes:

    packaging/icons/draw_icons.py        # writes packaging/icons/hicolor/<N>x<N>/apps/ternwick.png and ternwick.svg
"""
import math
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
XPM = os.path.join(HERE, "..", "..", "recorder", "glyphs", "ternwick.xpm")
YELLOW = (0xFF, 0xFF, 0x00)
OLIVE = (0x80, 0x80, 0x00)

# size: (bars, outline in pixels). The bar count grows with the room; the outline stays one pixel
# where a thicker one would eat the fill.
SIZES = {32: (6, 1), 48: (9, 1), 64: (9, 1), 128: (13, 2), 256: (17, 3)}
SVG_BARS, SVG_VIEW, SVG_OUTLINE = 17, 256, 3


def level(t):
    """The waveform's height at t in [0, 1], as a share of the half height: a swell that peaks
    left of the middle, uneven like speech, never so low that a bar disappears."""
    swell = math.sin(math.pi * (0.15 + 0.85 * t)) ** 0.7
    ripple = 0.55 + 0.45 * math.sin(2 * math.pi * 3.3 * t + 1.1)
    return max(0.22, swell * ripple)


def layout(size, bars, outline, snap):
    """Bars as (centre x, half width, half height) and the centre band's half height, in pixels."""
    margin = outline + max(1, size // 32)
    span = size - 2 * margin
    pitch = span / bars
    half_width = pitch * 0.25
    if snap:  # whole-pixel bar edges, a gap between bars wider than their two outlines
        half_width = max(1.0, round(pitch * 0.5) / 2)
    centre_y = size / 2
    room = size / 2 - margin
    result = []
    for i in range(bars):
        cx = margin + pitch * (i + 0.5)
        if snap:
            cx = math.floor(cx - half_width) + half_width
        hh = max(half_width + outline, room * level(i / (bars - 1)))
        if snap:
            hh = round(hh)
        result.append((cx, half_width, hh))
    band = max(outline + 1.0, size / 16)
    if snap:
        band = round(band)
    return result, band, centre_y, margin


def inside(x, y, shapes, grow):
    bars, band, cy, margin = shapes
    dy = abs(y - cy)
    left = bars[0][0] - bars[0][1]
    right = bars[-1][0] + bars[-1][1]
    if left - grow <= x <= right + grow and dy <= band + grow:
        return True
    for cx, hw, hh in bars:
        r = hw + grow
        dx = abs(x - cx)
        if dx > r:
            continue
        reach = hh - hw  # the straight part; the ends are round caps of radius hw
        if dy <= reach:
            return True
        if (dx * dx + (dy - reach) ** 2) <= r * r:
            return True
    return False


def render(size):
    bars, outline = SIZES[size]
    shapes = layout(size, bars, outline, snap=True)
    n = 4  # samples per pixel edge
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            fill = edge = 0
            for sy in range(n):
                for sx in range(n):
                    x, y = px + (sx + 0.5) / n, py + (sy + 0.5) / n
                    if inside(x, y, shapes, 0):
                        fill += 1
                    elif inside(x, y, shapes, outline):
                        edge += 1
            total = fill + edge
            if total == 0:
                row.append((0, 0, 0, 0))
                continue
            colour = tuple((YELLOW[c] * fill + OLIVE[c] * edge) // total for c in range(3))
            row.append(colour + (255 * total // (n * n),))
        pixels.append(row)
    return pixels


def from_xpm(path):
    text = open(path, encoding="ascii").read()
    rows = re.findall(r'"([^"]*)"', text)
    width, height, ncolours, cpp = map(int, rows[0].split())
    palette = {}
    for line in rows[1:1 + ncolours]:
        key, value = line[:cpp], line[cpp:].split()[-1]
        palette[key] = (0, 0, 0, 0) if value == "None" else tuple(
            int(value[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
    return [[palette[r[i:i + cpp]] for i in range(0, width * cpp, cpp)]
            for r in rows[1 + ncolours:1 + ncolours + height]]


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def svg():
    bars, band, cy, _ = layout(SVG_VIEW, SVG_BARS, SVG_OUTLINE, snap=False)
    left = bars[0][0] - bars[0][1]
    right = bars[-1][0] + bars[-1][1]
    shapes = [f'<rect x="{left:.2f}" y="{cy - band:.2f}" width="{right - left:.2f}" '
              f'height="{2 * band:.2f}" rx="{band:.2f}"/>']
    for cx, hw, hh in bars:
        shapes.append(f'<rect x="{cx - hw:.2f}" y="{cy - hh:.2f}" width="{2 * hw:.2f}" '
                      f'height="{2 * hh:.2f}" rx="{hw:.2f}"/>')
    body = "\n    ".join(shapes)
    # The outline is the same shapes drawn first with a wide stroke, so it shows only outside.
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SVG_VIEW}" height="{SVG_VIEW}" viewBox="0 0 {SVG_VIEW} {SVG_VIEW}">
  <title>Ternwick</title>
  <g fill="#808000" stroke="#808000" stroke-width="{2 * SVG_OUTLINE}" stroke-linejoin="round">
    {body}
  </g>
  <g fill="#ffff00">
    {body}
  </g>
</svg>
"""


def main():
    out = os.path.join(HERE, "hicolor")
    write_png(os.path.join(out, "16x16", "apps", "ternwick.png"), from_xpm(XPM))
    for size in SIZES:
        write_png(os.path.join(out, f"{size}x{size}", "apps", "ternwick.png"), render(size))
    with open(os.path.join(HERE, "ternwick.svg"), "w", encoding="utf-8") as f:
        f.write(svg())


if __name__ == "__main__":
    main()
