#!/usr/bin/python3
"""Draws the three pictures of the show as indexed PNGs in assets/.

    tools/vgp/drawart.py [ASSET_DIR]

The PNGs are the editable sources; the build converts them with vgpenc and
never runs this script. Run it again only to redraw the art from scratch
(after that, touch-ups belong in a paint program). Palettes hold 6-bit DAC
values, stored in the PNG as (v << 2) | (v >> 4) so vgpenc gets them back
exactly. Needs python3-numpy.
"""

import math
import os
import struct
import sys
import zlib

import numpy as np

# ---------------------------------------------------------------- palettes


def lerp_anchors(anchors, first, last):
    """Piecewise-linear triplets for entries first..last through anchors
    {index: (r, g, b)}, rounded to whole 6-bit values."""
    keys = sorted(anchors)
    out = {}
    for i in range(first, last + 1):
        for a, b in zip(keys, keys[1:]):
            if a <= i <= b:
                t = (i - a) / (b - a) if b > a else 0.0
                out[i] = tuple(int(round(anchors[a][k] + (anchors[b][k] - anchors[a][k]) * t))
                               for k in range(3))
                break
    return out


def show_palette():
    """The show's palette, carried by the logo: the logo ramp 2..31 from near
    white through lavender and violet to blue and black, the backdrop ramp
    160..207 of blues that never grow lighter with the index."""
    pal = [(0, 0, 0)] * 256
    pal[1] = (63, 63, 63)
    logo = lerp_anchors({
        2: (63, 59, 63), 4: (57, 52, 60), 7: (45, 38, 53), 11: (37, 29, 50),
        15: (28, 20, 45), 19: (18, 13, 38), 23: (8, 8, 28), 27: (0, 4, 16)}, 2, 27)
    for i, c in logo.items():
        pal[i] = c
    pal[28], pal[29], pal[30], pal[31] = (1, 4, 11), (1, 3, 8), (0, 1, 3), (0, 0, 0)
    # 32..159 are not used by any picture: a neutral grey ramp for painting.
    for i in range(32, 160):
        v = int(round(63 * (159 - i) / 127))
        pal[i] = (v, v, v)
    ramp = lerp_anchors({
        160: (13, 33, 63), 161: (12, 32, 61), 163: (12, 30, 59), 170: (9, 25, 52),
        178: (6, 18, 42), 186: (3, 11, 30), 195: (1, 5, 16), 203: (0, 2, 5),
        205: (0, 1, 2), 206: (0, 0, 1), 207: (0, 0, 0)}, 160, 207)
    for i, c in ramp.items():
        pal[i] = c
    return pal


def backdrop_palette():
    """The show's palette but for 27..30, which here are dark greys."""
    pal = show_palette()
    pal[27], pal[28], pal[29], pal[30] = (10, 10, 12), (7, 7, 9), (4, 4, 6), (2, 2, 3)
    return pal


def font_palette():
    """Black paper, a dim blue grid (29) and ink (34) in the show's text colour."""
    pal = show_palette()
    pal[29] = (16, 20, 32)
    pal[34] = (45, 38, 53)
    return pal


# ---------------------------------------------------------------- PNG output


def write_png(path, pixels, palette):
    h, w = pixels.shape
    raw = b"".join(b"\0" + pixels[y].astype(np.uint8).tobytes() for y in range(h))

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    plte = b"".join(bytes(((v << 2) | (v >> 4)) for v in c) for c in palette)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)) +
           chunk(b"PLTE", plte) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- font sheet

# 8x9 cells: columns 0..6 carry the glyph (column 7 is the gap the shadow
# falls into); rows 0..8 with the x-height from row 2, the baseline at row 6
# and descenders in rows 7 and 8. Stems are two pixels wide, bars one.
GLYPHS = {
    "a": ["", "", ".#####", ".....##", ".######", "##...##", ".######"],
    "b": ["##", "##", "######", "##...##", "##...##", "##...##", "######"],
    "c": ["", "", ".#####", "##...##", "##", "##...##", ".#####"],
    "d": [".....##", ".....##", ".######", "##...##", "##...##", "##...##", ".######"],
    "e": ["", "", ".#####", "##...##", "#######", "##", ".#####"],
    "f": ["...###", "..##", "######", "..##", "..##", "..##", "..##"],
    "g": ["", "", ".######", "##...##", "##...##", "##...##", ".######", ".....##", ".#####"],
    "h": ["##", "##", "######", "##...##", "##...##", "##...##", "##...##"],
    "i": ["..##", "", ".###", "..##", "..##", "..##", ".####"],
    "j": ["....##", "", "...###", "....##", "....##", "....##", "....##", "##..##", ".####"],
    "k": ["##", "##", "##..##", "##.##", "####", "##.##", "##..##"],
    "l": [".###", "..##", "..##", "..##", "..##", "..##", ".####"],
    "m": ["", "", "###.##", "##.#.##", "##.#.##", "##.#.##", "##.#.##"],
    "n": ["", "", "######", "##...##", "##...##", "##...##", "##...##"],
    "o": ["", "", ".#####", "##...##", "##...##", "##...##", ".#####"],
    "p": ["", "", "######", "##...##", "##...##", "##...##", "######", "##", "##"],
    "q": ["", "", ".######", "##...##", "##...##", "##...##", ".######", ".....##", ".....##"],
    "r": ["", "", "##.###", "###..##", "##", "##", "##"],
    "s": ["", "", ".######", "##", ".#####", ".....##", "######"],
    "t": ["..##", "..##", "######", "..##", "..##", "..##", "...###"],
    "u": ["", "", "##...##", "##...##", "##...##", "##...##", ".######"],
    "v": ["", "", "##...##", "##...##", "##...##", ".##.##", "..###"],
    "w": ["", "", "##...##", "##.#.##", "##.#.##", "##.#.##", ".##.##"],
    "x": ["", "", "##...##", ".##.##", "..###", ".##.##", "##...##"],
    "y": ["", "", "##...##", "##...##", "##...##", "##...##", ".######", ".....##", ".#####"],
    "z": ["", "", "#######", "....##", "..###", ".##", "#######"],
    "1": ["...##", "..###", ".####", "...##", "...##", "...##", ".######"],
    "2": [".#####", "##...##", ".....##", "..####", ".##", "##", "#######"],
    "3": [".#####", "##...##", ".....##", "..####", ".....##", "##...##", ".#####"],
    "4": ["...###", "..####", ".##.##", "##..##", "#######", "....##", "....##"],
    "5": ["#######", "##", "######", ".....##", ".....##", "##...##", ".#####"],
    "6": ["..####", ".##", "##", "######", "##...##", "##...##", ".#####"],
    "7": ["#######", "##...##", "....##", "...##", "..##", "..##", "..##"],
    "8": [".#####", "##...##", "##...##", ".#####", "##...##", "##...##", ".#####"],
    "9": [".#####", "##...##", "##...##", ".######", ".....##", "....##", ".####"],
    "0": [".#####", "##..###", "##.####", "####.##", "###..##", "##...##", ".#####"],
    "!": ["..##", "..##", "..##", "..##", "..##", "", "..##"],
    "?": [".#####", "##...##", "....##", "...##", "..##", "", "..##"],
    ":": ["", "", "..##", "..##", "", "..##", "..##"],
    "-": ["", "", "", "", ".#####"],
    ",": ["", "", "", "", "", "..##", "..##", ".##"],
    ".": ["", "", "", "", "", "..##", "..##"],
    "'": ["..##", "..##", ".##"],
    "/": [".....##", "....##", "....##", "...##", "..##", "..##", ".##"],
    "~": ["", "", ".###..#", "##.####", "#...##"],
}

LETTER_BAND, DIGIT_BAND, PUNCT_BAND = 0, 10, 20
PUNCTUATION = "!?:-,.'/~"  # cells 0..8 of the punctuation band


def glyph_bitmap(ch):
    rows = GLYPHS[ch]
    bits = np.zeros((9, 8), dtype=bool)
    for j, row in enumerate(rows):
        for i, c in enumerate(row):
            bits[j, i] = c == "#"
    return bits


def glyph_origin(ch):
    """Sheet (column, row) of the cell's first read pixel for a character."""
    if ch.isalpha():
        return (ord(ch) - ord("a")) * 10 + 1, LETTER_BAND + 1
    if ch.isdigit():
        d = int(ch)
        return ((d - 1) * 10 if d else 90) + 1, DIGIT_BAND + 1
    k = PUNCTUATION.index(ch)
    # The exclamation mark's cell is read one column further right.
    return (2 if ch == "!" else k * 10 + 1), PUNCT_BAND + 1


def draw_text(sheet, x, y, text, colour):
    for k, ch in enumerate(text):
        if ch != " ":
            sheet[y:y + 9, x + 8 * k:x + 8 * k + 8][glyph_bitmap(ch)] = colour


def draw_font_sheet():
    sheet = np.zeros((100, 320), dtype=np.uint8)
    grid, ink = 29, 34
    # The grid: 26 letter cells, 10 digit cells, 10 punctuation cells.
    for band, right in ((LETTER_BAND, 260), (DIGIT_BAND, 100), (PUNCT_BAND, 100)):
        sheet[band, 0:right + 1] = grid
        sheet[band + 10, 0:right + 1] = grid
        for x in range(0, right + 1, 10):
            sheet[band:band + 11, x] = grid
    for ch in GLYPHS:
        x, y = glyph_origin(ch)
        sheet[y:y + 9, x:x + 8][glyph_bitmap(ch)] = ink
    # Below the cells, nothing the program reads: a specimen of the font.
    draw_text(sheet, 1, 36, "the quick brown fox jumps over the lazy", ink)
    draw_text(sheet, 1, 48, "dog! 1234567890 ?:-,.'/~", ink)
    draw_text(sheet, 1, 64, "quorvane'98 - second phase", ink)
    draw_text(sheet, 1, 86, "8x9 font - borvel 1998", grid)
    # Two rules under the credit; the lower one begins at column 5 of row 99,
    # where the picture's pixel stream ends.
    sheet[97, 5:201] = grid
    sheet[99, 5:315] = grid
    return sheet



# ---------------------------------------------------------------- logo

SS = 4  # supersampling of the logo's shapes


class Canvas:
    """A supersampled grid in logo pixel coordinates (x 0..320, y 0..51)."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        ys = (np.arange(h * SS) + 0.5) / SS
        xs = (np.arange(w * SS) + 0.5) / SS
        self.X, self.Y = np.meshgrid(xs, ys)

    def rect(self, x0, y0, x1, y1):
        X, Y = self.X, self.Y
        return (X >= x0) & (X < x1) & (Y >= y0) & (Y < y1)

    def rbox(self, x0, y0, x1, y1, r):
        """Filled rectangle with corners rounded to radius r."""
        X, Y = self.X, self.Y
        cx = np.clip(X, x0 + r, x1 - r)
        cy = np.clip(Y, y0 + r, y1 - r)
        return self.rect(x0, y0, x1, y1) & ((X - cx) ** 2 + (Y - cy) ** 2 <= r * r)

    def ring(self, x0, y0, x1, y1, r, w):
        return self.rbox(x0, y0, x1, y1, r) & ~self.rbox(x0 + w, y0 + w, x1 - w, y1 - w, max(r - w, 0.5))

    def slab(self, ax, ay, bx, by, w):
        """Thick line from a to b, square across the ends."""
        X, Y = self.X, self.Y
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        ux, uy = dx / length, dy / length
        along = (X - ax) * ux + (Y - ay) * uy
        across = -(X - ax) * uy + (Y - ay) * ux
        return (along >= -w / 2) & (along <= length + w / 2) & (np.abs(across) <= w / 2)


LOGO_T, LOGO_B = 8, 38     # x-height band of the lettering
DIGIT_T = 1                # the digits and the apostrophe stand taller
STROKE, CORNER = 7, 9.5


def logo_letters(cv):
    """The lettering of "quorvane'98" as a supersampled mask."""
    T, B, W, R = LOGO_T, LOGO_B, STROKE, CORNER
    mask = np.zeros(cv.X.shape, dtype=bool)
    x, gap = 10, 4
    L = 26  # letter width

    def bowl(x, w=L, top=T, bottom=B):
        return cv.ring(x, top, x + w, bottom, R, W)

    shapes = []
    # q: bowl and a right stem running down into the descender
    shapes.append(bowl(x) | cv.rbox(x + L - W, T, x + L, B + 9, 1.5) | cv.rect(x + L - W, T, x + L, T + R))
    x += L + gap
    # u: two stems on the lower half of the bowl, square on the right
    shapes.append((bowl(x) & cv.rect(x - 1, B - R - 1, x + L + 1, B + 1)) | cv.rect(x, T, x + W, B - R)
                  | cv.rect(x + L - W, T, x + L, B))
    x += L + gap
    # o
    shapes.append(bowl(x))
    x += L + gap
    # r: stem and a rounded arm
    shapes.append(cv.rect(x, T, x + W, B) | (cv.ring(x, T, x + 34, T + 30, R, W) & cv.rect(x, T, x + 20, T + W)))
    x += 20 + gap
    # v
    mid = x + L / 2
    shapes.append((cv.slab(x + W / 2, T - 4, mid, B - W / 2, W + 0.6) | cv.slab(x + L - W / 2, T - 4, mid, B - W / 2, W + 0.6))
                  & cv.rect(x, T, x + L, B))
    x += L + gap
    # a: bowl with a square right stem
    shapes.append(bowl(x) | cv.rect(x + L - W, T, x + L, B))
    x += L + gap
    # n: the upper half of the bowl on two stems, square on the left
    shapes.append((bowl(x) & cv.rect(x - 1, T - 1, x + L + 1, T + R + 1)) | cv.rect(x, T, x + W, B)
                  | cv.rect(x + L - W, T + R, x + L, B))
    x += L + gap
    # e: bowl, middle bar, open below the bar on the right
    midY = (T + B) / 2
    shapes.append((bowl(x) | cv.rect(x + 1, midY - W / 2 + 0.5, x + L - 1, midY + W / 2 - 0.5))
                  & ~cv.rect(x + L - W - 0.5, midY + W / 2 - 0.5, x + L + 1, B - W + 1.5))
    x += L + gap
    # apostrophe: a slanted wedge
    X, Y = cv.X, cv.Y
    shear = (T + 10 - Y) * 0.3
    shapes.append((X >= x + shear) & (X < x + 6 + shear) & (Y >= DIGIT_T) & (Y < T + 10))
    x += 7 + gap
    D = 25  # digit width
    # 9: upper bowl, right stem to the baseline, a foot to the left
    top_h = 23
    shapes.append(cv.ring(x, DIGIT_T, x + D, DIGIT_T + top_h, R, W) | cv.rect(x + D - W, DIGIT_T + R, x + D, B - R)
                  | (cv.ring(x, B - 2 * R - 4, x + D, B, R, W) & cv.rect(x, DIGIT_T + top_h - 1, x + D, B)
                     & ~cv.rect(x - 1, DIGIT_T + top_h - 1, x + W + 1, B - R - 2)))
    x += D + gap
    # 8: two stacked bowls, the upper one a little narrower
    shapes.append(cv.ring(x + 1.5, DIGIT_T, x + D - 1.5, DIGIT_T + 22, R, W) | cv.ring(x, DIGIT_T + 22 - W, x + D, B, R, W))
    for s in shapes:
        mask |= s
    return mask


def shift(a, dx, dy, fill=False):
    out = np.full(a.shape, fill, dtype=a.dtype)
    h, w = a.shape
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        a[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return out


def inner_distance(mask, steps):
    """Approximate distance (in supersampled pixels) from each inside point
    to the shape's edge, up to `steps`."""
    d = np.zeros(mask.shape, dtype=np.float32)
    cur = mask.copy()
    for i in range(steps):
        d += cur
        if i % 2:
            cur = cur & shift(cur, 1, 0) & shift(cur, -1, 0) & shift(cur, 0, 1) & shift(cur, 0, -1)
        else:
            cur = (cur & shift(cur, 1, 1) & shift(cur, -1, -1) & shift(cur, 1, -1) & shift(cur, -1, 1)
                   & shift(cur, 1, 0) & shift(cur, -1, 0) & shift(cur, 0, 1) & shift(cur, 0, -1))
    return d


def box_blur(a, r):
    a = a.astype(np.float32)
    k = 2 * r + 1
    for axis in (0, 1):
        c = np.cumsum(np.pad(a, [(r + 1, r) if ax == axis else (0, 0) for ax in (0, 1)], mode="edge"), axis=axis)
        a = (np.take(c, range(k, c.shape[axis]), axis=axis) - np.take(c, range(0, c.shape[axis] - k), axis=axis)) / k
    return a


def downsample(a):
    h, w = a.shape
    return a.reshape(h // SS, SS, w // SS, SS).mean(axis=(1, 3))


BAYER4 = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) / 16.0 - 0.5


def draw_logo():
    W, H = 320, 51
    cv = Canvas(W, H)
    letters = logo_letters(cv)

    # Chrome: a sky reflection from lavender at the top up to white at the
    # horizon, a sharp dark horizon at the middle, then the ground's
    # reflection brightening towards the foot; positions on the 2..26 ramp.
    y = cv.Y
    t = (y - LOGO_T) / (LOGO_B - LOGO_T)
    sky = np.interp(t, [-0.25, 0.0, 0.30, 0.49], [0.42, 0.30, 0.10, 0.0])
    ground = np.interp(t, [0.49, 0.55, 0.8, 1.0, 1.3], [0.98, 0.80, 0.58, 0.42, 0.36])
    chrome = np.where(t < 0.5, sky, ground)

    # Bevel: light from the upper left brightens edges that face it and
    # darkens the others, over the outer two pixels of every stroke.
    d = inner_distance(letters, 10) / SS
    soft = box_blur(letters, 3)
    gy, gx = np.gradient(soft)
    norm = np.hypot(gx, gy) + 1e-6
    nx, ny = -gx / norm, -gy / norm  # outward normal
    facing = (nx * -0.6 + ny * -0.8)
    rim = np.clip(1.0 - d / 2.2, 0.0, 1.0)
    shade = chrome - 0.6 * facing * rim
    # A thin specular line along the inner edge of the lit rim.
    shade = np.clip(shade, 0.0, 1.0)

    cover = downsample(letters.astype(np.float32))
    shade_lo = downsample(np.where(letters, shade, 0.0)) / np.maximum(cover, 1e-6)

    # Background: rows of dark blue deepening to black at the top, with the
    # lettering's outline and a drop shadow in black.
    yy, xx = np.mgrid[0:H, 0:W]
    dith = BAYER4[yy % 4, xx % 4]
    bg_level = np.interp(yy + 0.5, [0, 14, 30, 47], [30.0, 29.6, 28.6, 27.3])
    centre = np.exp(-((xx - 160) / 150.0) ** 2)
    bg_level = bg_level + (1 - centre) * 0.9
    background = np.clip(np.round(bg_level + dith * 0.9), 27, 30).astype(np.int32)

    inside = cover >= 0.5
    outline_mask = downsample(shift(shift(letters, 0, SS) | shift(letters, SS, 0) | shift(letters, -SS, 0)
                                    | shift(letters, 0, -SS) | letters, 0, 0).astype(np.float32)) > 0.3
    shadow_mask = downsample(shift(letters, 3 * SS, 3 * SS).astype(np.float32)) > 0.4

    img = background.copy()
    img[shadow_mask] = 31
    img[outline_mask] = 31
    level = 2 + shade_lo * 24.0
    # Edge pixels that are only partly covered darken towards the outline.
    level = level + (1 - np.clip(cover * 2 - 0.2, 0, 1)) * 8
    letter_px = cover >= 0.25
    img[letter_px] = np.clip(np.round(level + dith * 0.8), 2, 26)[letter_px]

    # Two glints where the light catches the chrome.
    for gx, gy, arm in ((13, 9, 5), (291, 2, 4)):
        for k in range(-arm, arm + 1):
            c = 2 + 2 * abs(k)
            for px, py in ((gx + k, gy), (gx, gy + k)):
                if 0 <= py < 48 and img[py, px] > c:
                    img[py, px] = c
        for px, py in ((gx - 1, gy - 1), (gx + 1, gy - 1), (gx - 1, gy + 1), (gx + 1, gy + 1)):
            img[py, px] = min(img[py, px], 5)

    # The strip's edge: a lavender line, brightest in the middle; row 50,
    # under the picture in the show, is colour 30 throughout.
    line = np.round(np.interp(np.abs(np.arange(W) - 159.5), [0, 60, 160], [3, 8, 20]) + BAYER4[1, np.arange(W) % 4] * 1.5)
    img[48] = 31
    img[49] = np.clip(line, 2, 26)
    img[50] = 30
    return img.astype(np.uint8)



# ---------------------------------------------------------------- backdrop


def periodic_noise(x, octaves, seed, period=320.0):
    """Smooth noise along x that repeats every `period` pixels, so the
    picture's left and right edges meet where the wave wraps a row."""
    rng = np.random.default_rng(seed)
    out = np.zeros_like(x, dtype=np.float64)
    amp = 1.0
    for o in range(octaves):
        for k in range(2 ** o, 2 ** (o + 1)):
            out += amp * np.sin(2 * math.pi * k * x / period + rng.uniform(0, 2 * math.pi)) / math.sqrt(k)
        amp *= 0.55
    return out / np.max(np.abs(out))


def coded_pixels(img, max_y):
    """How many pixels vgpenc's stream codes for this picture."""
    px = img.reshape(-1)
    bound = ((img.shape[1] - 1) * max_y) & 0xFFFF
    n = i = 0
    while n <= bound:
        length = 1
        while i + length < px.size and px[i + length] == px[i]:
            length += 1
        while length > 0 and n <= bound:
            chunk = min(length, 255)
            if chunk < 3 and px[i] != 0:
                chunk = 1
            n += chunk
            i += chunk
            length -= chunk
    return n


def draw_backdrop():
    """A moonlit lake under mountains, in the blues 163..207 (163 lightest)."""
    W, H = 320, 200
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    rng = np.random.default_rng(1998)
    horizon = 118.0

    def scene(y, x):
        """Lightness 0..1 of the landscape above the water line."""
        sky = np.interp(y, [0, 40, 90, horizon], [0.10, 0.22, 0.42, 0.58])
        # Moon with a soft halo and a few darker seas.
        mx, my, mr = 226.0, 40.0, 16.0
        r = np.hypot(x - mx, (y - my) * 1.0)
        halo = 0.42 * np.exp(-np.maximum(r - mr, 0) / 14.0) + 0.12 * np.exp(-np.maximum(r - mr, 0) / 45.0)
        L = sky + halo
        disc = r <= mr
        seas = (0.12 * np.exp(-(((x - mx + 5) / 6) ** 2 + ((y - my + 4) / 4.5) ** 2))
                + 0.08 * np.exp(-(((x - mx - 6) / 4) ** 2 + ((y - my - 6) / 5) ** 2))
                + 0.07 * np.exp(-(((x - mx + 2) / 3) ** 2 + ((y - my - 9) / 2.5) ** 2)))
        limb = 0.10 * np.clip((r - mr * 0.6) / (mr * 0.4), 0, 1)
        L = np.where(disc, 1.0 - seas - limb, L)
        # Faint cloud streaks, lit near the moon.
        streak = periodic_noise(x + 37 * np.sin(y / 9.0), 4, 7) * np.exp(-((y - 62) / 10.0) ** 2)
        L += np.clip(streak, 0, 1) * (0.10 + 0.25 * np.exp(-np.maximum(r - mr, 0) / 40.0)) * ~disc
        # Far ridge, hazy; near ridge, dark with moonlit slopes.
        far = 84 - 20 * periodic_noise(x, 5, 11) ** 2 - 8 * periodic_noise(x, 3, 12)
        near = 103 - 12 * np.abs(periodic_noise(x, 5, 21)) - 6 * periodic_noise(x, 2, 22)
        far_L = 0.34 + 0.10 * (y - far) / (horizon - far) * 0 + 0.08 * np.exp(-np.abs(x - mx) / 60.0)
        L = np.where(y >= far, far_L - 0.06 * (y - far) / 30.0, L)
        slope = np.gradient(near, axis=1)
        lit = np.clip(-slope * 0.9, 0, 1) * np.exp(-(y - near) / 3.5)
        L = np.where(y >= near, 0.13 + 0.30 * lit + 0.03 * periodic_noise(x * 3, 3, 23), L)
        return L

    top = scene(yy, xx)
    L = np.where(yy < horizon, top, 0.0)
    # The lake mirrors the scene, darker, broken up by ripples that widen
    # towards the viewer; the moon's path glitters in it.
    below = yy >= horizon
    depth = np.maximum(yy - horizon, 0)
    ripple = np.sin(depth * 0.9 + 3 * periodic_noise(xx, 4, 31)) * (0.5 + depth / 60.0)
    mirror_y = np.clip(2 * horizon - yy + ripple * 1.5, 0, horizon - 1)
    mirror_x = xx + ripple * 2
    reflect = scene(mirror_y, mirror_x) * 0.85 - 0.02
    path = np.exp(-((xx - 226 - 2 * ripple) / (8 + depth * 0.45)) ** 2)
    glint = (np.sin(depth * 1.7 + 5 * periodic_noise(xx * 2, 4, 41)) > 0.55 - depth / 200.0)
    reflect += path * glint * (0.62 - depth / 300.0)
    L = np.where(below, reflect - depth / 500.0, L)
    # A darker shore line at the water's edge.
    L = np.where((yy >= horizon) & (yy < horizon + 2), 0.08, L)

    # Stars, thinning towards the horizon, none on the moon or its halo.
    for _ in range(150):
        sx, sy = rng.integers(0, W), int(rng.triangular(0, 0, 95))
        if np.hypot(sx - 226, sy - 40) < 30 or L[sy, sx] > 0.45 or sy >= 80:
            continue
        b = rng.uniform(0.45, 1.0)
        L[sy, sx] = max(L[sy, sx], b)
        if b > 0.9:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                L[sy + dy, (sx + dx) % W] = max(L[sy + dy, (sx + dx) % W], b * 0.6)

    dith = BAYER4[yy.astype(int) % 4, xx.astype(int) % 4]
    level = np.clip(np.round(L * 44 + dith * 0.8), 0, 44)
    img = (207 - level).astype(np.uint8)
    # The stream stops at pixel 63,482: make sure no run goes on past it.
    if coded_pixels(img, 199) != 63482:
        img[198, 122] = 207 if img[198, 121] != 207 else 206
    return img


# ---------------------------------------------------------------- main


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "font.png"), draw_font_sheet(), font_palette())
    write_png(os.path.join(out, "logo.png"), draw_logo(), show_palette())
    backdrop = draw_backdrop()
    write_png(os.path.join(out, "backdrop.png"), backdrop, backdrop_palette())
    for name, img, max_y, want in (("font", draw_font_sheet(), 99, 31685),
                                   ("logo", draw_logo(), 51, 16320),
                                   ("backdrop", backdrop, 199, 63482)):
        got = coded_pixels(img, max_y)
        if got != want:
            sys.exit(f"{name}: the stream would code {got} pixels, not {want}")


if __name__ == "__main__":
    main()
