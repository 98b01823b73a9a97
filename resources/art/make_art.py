#!/usr/bin/env python3
"""Builds the program's bitmaps and icons from the plain-text pictures in src/.

Run it by hand after changing a source and commit what it writes; the build only reads the
outputs. Standard library only, so it runs wherever Python 3 does.

    python3 make_art.py                  write the outputs next to this script
    python3 make_art.py --preview DIR    also write enlarged PNG previews of every output

The previews are decoded from the written files, not from the sources, so they show what the
program will load.

A picture source holds `size W H`, a legend of `colour C VALUE` lines (one character, then a
name of the 16-colour palette, #rrggbb, #rrggbbaa or `none` for transparent), then `pixels`
and exactly H rows of W legend characters. Lines starting with ';' before the pixels are
comments. The keyboard's letters share one legend and a `height`; each `glyph CODE name` line
is followed by that many rows. The large icons come from `icon-large.txt`: `canvas N`, the
legend, then `fill C [grow G] circle X Y R | rect X0 Y0 X1 Y1 [RADIUS] | poly X Y X Y ...`;
the same source gives the scalable icon, icons/tamberlune.svg.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "src")

# The 16-colour palette in its standard order; toolbar.bmp stores exactly this table.
PALETTE16 = [
    ("black", (0, 0, 0)),
    ("darkred", (128, 0, 0)),
    ("darkgreen", (0, 128, 0)),
    ("olive", (128, 128, 0)),
    ("navy", (0, 0, 128)),
    ("purple", (128, 0, 128)),
    ("teal", (0, 128, 128)),
    ("lightgrey", (192, 192, 192)),
    ("grey", (128, 128, 128)),
    ("red", (255, 0, 0)),
    ("green", (0, 255, 0)),
    ("yellow", (255, 255, 0)),
    ("blue", (0, 0, 255)),
    ("magenta", (255, 0, 255)),
    ("cyan", (0, 255, 255)),
    ("white", (255, 255, 255)),
]
NAMED = {name: rgb + (255,) for name, rgb in PALETTE16}
NAMED["none"] = (0, 0, 0, 0)

BLACK = NAMED["black"]
WHITE = NAMED["white"]
LIGHTGREY = NAMED["lightgrey"]

# Keyboard letters by row, rightmost key first: the alphabet with each final form right after
# its regular form, nine keys a row.
KEYBOARD_ROWS = [
    [0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7, 0x05D8],
    [0x05D9, 0x05DB, 0x05DA, 0x05DC, 0x05DE, 0x05DD, 0x05E0, 0x05DF, 0x05E1],
    [0x05E2, 0x05E4, 0x05E3, 0x05E6, 0x05E5, 0x05E7, 0x05E8, 0x05E9, 0x05EA],
]
KEY_PITCH_X = 17
KEY_PITCH_Y = 25
KEY_COLUMNS = 9
KEY_ROWS = 3
KEYBOARD_SIZE = (154, 95)
SPACE_BAR_LEFT = 2 * KEY_PITCH_X          # columns 2 to 6
SPACE_BAR_RIGHT = 7 * KEY_PITCH_X
SPACE_BAR_TOP = KEY_ROWS * KEY_PITCH_Y

TOOLBAR_IMAGES = [
    "toolbar-0-previous.txt",
    "toolbar-1-contents.txt",
    "toolbar-2-next.txt",
    "toolbar-3-font.txt",
    "toolbar-4-search.txt",
    "toolbar-5-search-again.txt",
]

PNG_ICON_SIZES = [16, 32, 48, 64, 128]
ICO_SIZES = [16, 32, 48]
PREVIEW_SCALE = 8
PIXEL_ART_ICONS = {16: "icon-16.txt", 32: "icon-32.txt"}


class SourceError(Exception):
    pass


class Picture:
    """Straight-alpha RGBA pixels, top row first."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.rows = [[fill] * width for _ in range(height)]

    def paste(self, other, x0, y0):
        if x0 < 0 or y0 < 0 or x0 + other.width > self.width or y0 + other.height > self.height:
            raise SourceError("a %dx%d picture does not fit at (%d, %d) in %dx%d"
                              % (other.width, other.height, x0, y0, self.width, self.height))
        for y, row in enumerate(other.rows):
            self.rows[y0 + y][x0:x0 + other.width] = row


# ---------------------------------------------------------------------------------------------
# Sources

class Lines:
    """The lines of a source with their numbers, for messages that point at the fault."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path, encoding="utf-8") as f:
                self.items = f.read().split("\n")
        except OSError as e:
            raise SourceError("%s: cannot read: %s" % (path, e.strerror))
        except UnicodeDecodeError:
            raise SourceError("%s: not UTF-8 text" % path)
        if self.items and self.items[-1] == "":
            self.items.pop()
        self.at = 0

    def error(self, message, line=None):
        number = self.at if line is None else line
        return SourceError("%s:%d: %s" % (os.path.relpath(self.path, HERE), number, message))

    def next_statement(self):
        """The next line that is neither blank nor a comment, split into words; None at the end."""
        while self.at < len(self.items):
            text = self.items[self.at].strip()
            self.at += 1
            if text and not text.startswith(";"):
                return text.split()
        return None

    def next_row(self):
        if self.at >= len(self.items):
            raise self.error("the picture ends early", self.at)
        text = self.items[self.at].rstrip("\r")
        self.at += 1
        return text


def parse_colour(text):
    if text in NAMED:
        return NAMED[text]
    if text.startswith("#") and len(text) in (7, 9):
        try:
            values = [int(text[i:i + 2], 16) for i in range(1, len(text), 2)]
        except ValueError:
            return None
        if len(values) == 3:
            values.append(255)
        return tuple(values)
    return None


def parse_int(lines, word, what):
    try:
        return int(word)
    except ValueError:
        raise lines.error("%s must be a whole number, not %r" % (what, word))


def read_colour_statement(lines, words, legend):
    if len(words) != 3 or len(words[1]) != 1:
        raise lines.error("write a legend entry as: colour CHARACTER NAME")
    colour = parse_colour(words[2])
    if colour is None:
        raise lines.error("unknown colour %r (a palette name, #rrggbb, #rrggbbaa or none)"
                          % words[2])
    if words[1] in legend:
        raise lines.error("character %r is in the legend twice" % words[1])
    legend[words[1]] = colour


def read_rows(lines, legend, width, height):
    """`height` rows of exactly `width` legend characters."""
    picture = Picture(width, height)
    for y in range(height):
        row = lines.next_row()
        if len(row) != width:
            raise lines.error("row %d is %d characters wide, not %d" % (y + 1, len(row), width))
        for x, ch in enumerate(row):
            if ch not in legend:
                raise lines.error("character %r at column %d is not in the legend" % (ch, x + 1))
            picture.rows[y][x] = legend[ch]
    return picture


def read_picture(name, expect_size=None):
    """A picture source: size, legend, then `pixels` and its rows."""
    lines = Lines(os.path.join(SRC, name))
    legend = {}
    size = None
    while True:
        words = lines.next_statement()
        if words is None:
            raise lines.error("no 'pixels' line")
        if words[0] == "size" and len(words) == 3:
            size = (parse_int(lines, words[1], "the width"), parse_int(lines, words[2], "the height"))
        elif words[0] == "colour":
            read_colour_statement(lines, words, legend)
        elif words == ["pixels"]:
            break
        else:
            raise lines.error("expected size, colour or pixels, found %r" % " ".join(words))
    if size is None:
        raise lines.error("no 'size' line before the pixels")
    if expect_size is not None and size != expect_size:
        raise lines.error("the picture is %dx%d, it must be %dx%d" % (size + expect_size))
    picture = read_rows(lines, legend, *size)
    if lines.next_statement() is not None:
        raise lines.error("text after the last row of the picture")
    return picture


def read_font(name):
    """The keyboard letters: every glyph the same height, each as wide as its rows."""
    lines = Lines(os.path.join(SRC, name))
    legend = {}
    height = None
    glyphs = {}
    while True:
        words = lines.next_statement()
        if words is None:
            break
        if words[0] == "colour":
            read_colour_statement(lines, words, legend)
        elif words[0] == "height" and len(words) == 2:
            height = parse_int(lines, words[1], "the glyph height")
            if height < 1:
                raise lines.error("glyphs must be at least one row high")
        elif words[0] == "glyph" and len(words) >= 2:
            if height is None:
                raise lines.error("the 'height' line must come before the first glyph")
            try:
                code = int(words[1], 16)
            except ValueError:
                raise lines.error("a glyph is named by its code in hexadecimal, not %r" % words[1])
            if code in glyphs:
                raise lines.error("glyph %04X is drawn twice" % code)
            first = lines.next_row()
            lines.at -= 1
            if not first.strip():
                raise lines.error("the rows of a glyph must follow its glyph line directly",
                                  lines.at + 1)
            glyphs[code] = read_rows(lines, legend, len(first), height)
        else:
            raise lines.error("expected colour, height or glyph, found %r" % " ".join(words))
    return glyphs


# ---------------------------------------------------------------------------------------------
# Vector pictures, rasterised with antialiasing for the large icon sizes

class Shape:
    """A filled shape in pixel space, as a signed distance (negative inside)."""

    def __init__(self, distance, box):
        self.distance = distance
        self.box = box  # x0, y0, x1, y1, in pixels


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def make_circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def make_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2, (y1 - y0) / 2
    radius = min(radius, hw, hh)

    def distance(x, y):
        qx = abs(x - cx) - (hw - radius)
        qy = abs(y - cy) - (hh - radius)
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius

    return Shape(distance, (x0, y0, x1, y1))


def make_polygon(points):
    edges = list(zip(points, points[1:] + points[:1]))

    def distance(x, y):
        inside = False
        nearest = float("inf")
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
            nearest = min(nearest, segment_distance(x, y, ax, ay, bx, by))
        return -nearest if inside else nearest

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(distance, (min(xs), min(ys), max(xs), max(ys)))


def grown(shape, amount):
    x0, y0, x1, y1 = shape.box
    return Shape(lambda x, y: shape.distance(x, y) - amount,
                 (x0 - amount, y0 - amount, x1 + amount, y1 + amount))


def composite(picture, x, y, colour, coverage):
    alpha = colour[3] / 255.0 * coverage
    if alpha <= 0:
        return
    dr, dg, db, da = picture.rows[y][x]
    da /= 255.0
    out = alpha + da * (1 - alpha)
    if out <= 0:
        return
    mixed = [(colour[i] * alpha + (dr, dg, db)[i] * da * (1 - alpha)) / out for i in range(3)]
    picture.rows[y][x] = tuple(int(round(v)) for v in mixed) + (int(round(out * 255)),)


def fill_shape(picture, shape, colour):
    """Coverage by 6x6 samples, taken only where the pixel straddles the edge."""
    x0, y0, x1, y1 = shape.box
    samples = [(i + 0.5) / 6 for i in range(6)]
    for y in range(max(0, int(math.floor(y0)) - 1), min(picture.height, int(math.ceil(y1)) + 1)):
        for x in range(max(0, int(math.floor(x0)) - 1), min(picture.width, int(math.ceil(x1)) + 1)):
            d = shape.distance(x + 0.5, y + 0.5)
            if d <= -0.71:
                coverage = 1.0
            elif d >= 0.71:
                continue
            else:
                hits = sum(1 for sy in samples for sx in samples
                           if shape.distance(x + sx, y + sy) < 0)
                coverage = hits / 36.0
            composite(picture, x, y, colour, coverage)


def read_vector(name):
    """The vector source's canvas size and its fills, in order: (colour, grow, kind, numbers)."""
    lines = Lines(os.path.join(SRC, name))
    legend = {}
    canvas = None
    fills = []
    while True:
        words = lines.next_statement()
        if words is None:
            break
        if words[0] == "colour":
            read_colour_statement(lines, words, legend)
            continue
        if words[0] == "canvas" and len(words) == 2:
            canvas = parse_int(lines, words[1], "the canvas size")
            if canvas < 1:
                raise lines.error("the canvas must be at least one unit wide")
            continue
        if words[0] != "fill" or len(words) < 3:
            raise lines.error("expected colour, canvas or fill, found %r" % " ".join(words))
        if canvas is None:
            raise lines.error("the 'canvas' line must come before the first shape")
        if words[1] not in legend:
            raise lines.error("colour %r is not in the legend" % words[1])
        colour = legend[words[1]]
        rest = words[2:]
        grow = 0.0
        if rest[0] == "grow":
            if len(rest) < 2:
                raise lines.error("grow needs a value")
            try:
                grow = float(rest[1])
            except ValueError:
                raise lines.error("grow needs a number, not %r" % rest[1])
            rest = rest[2:]
        if not rest:
            raise lines.error("a fill needs a shape")
        kind, args = rest[0], rest[1:]
        try:
            numbers = [float(a) for a in args]
        except ValueError:
            raise lines.error("shape coordinates must be numbers")
        if not ((kind == "circle" and len(numbers) == 3) or (kind == "rect" and len(numbers) in (4, 5)) or
                (kind == "poly" and len(numbers) >= 6 and len(numbers) % 2 == 0)):
            raise lines.error("unknown shape or wrong number of values: %r" % " ".join(rest))
        fills.append((colour, grow, kind, numbers))
    if canvas is None:
        raise lines.error("no 'canvas' line")
    return canvas, fills


def render_vector(name, size):
    """Draws the vector source at `size` pixels square.

    Corners of rectangles and polygons and the amounts shapes grow by land on whole pixels, so
    that straight edges stay sharp at every size. Circles keep their exact geometry.
    """
    canvas, fills = read_vector(name)
    picture = Picture(size, size)
    scale = size / canvas

    def snap(v):
        return round(v * scale)

    for colour, grow, kind, numbers in fills:
        if kind == "circle":
            shape = make_circle(numbers[0] * scale, numbers[1] * scale, numbers[2] * scale)
        elif kind == "rect":
            radius = numbers[4] * scale if len(numbers) == 5 else 0
            shape = make_rect(snap(numbers[0]), snap(numbers[1]), snap(numbers[2]),
                              snap(numbers[3]), radius)
        else:
            shape = make_polygon([(snap(numbers[i]), snap(numbers[i + 1]))
                                  for i in range(0, len(numbers), 2)])
        if grow:
            shape = grown(shape, max(1, round(grow * scale)))
        fill_shape(picture, shape, colour)
    return picture


def vector_svg(name):
    """The vector source as an SVG document, for the scalable icon.

    A shape grown by G is the shape with a round-joined outline 2G wide in the same colour,
    which is what growing means (every point within G of the shape)."""
    canvas, fills = read_vector(name)

    def number(v):
        return ("%.3f" % v).rstrip("0").rstrip(".")

    def paint(colour):
        text = 'fill="#%02x%02x%02x"' % colour[:3]
        if colour[3] != 255:
            text += ' fill-opacity="%s"' % number(colour[3] / 255)
        return text

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (canvas, canvas, canvas, canvas),
           "  <title>Tamberlune - Volume 7</title>"]
    for colour, grow, kind, v in fills:
        if colour[3] == 0:
            continue
        if kind == "circle":
            out.append('  <circle cx="%s" cy="%s" r="%s" %s/>'
                       % (number(v[0]), number(v[1]), number(v[2] + grow), paint(colour)))
        elif kind == "rect":
            radius = (v[4] if len(v) == 5 else 0) + grow
            corner = ' rx="%s"' % number(radius) if radius else ""
            out.append('  <rect x="%s" y="%s" width="%s" height="%s"%s %s/>'
                       % (number(v[0] - grow), number(v[1] - grow), number(v[2] - v[0] + 2 * grow),
                          number(v[3] - v[1] + 2 * grow), corner, paint(colour)))
        else:
            points = " ".join("%s,%s" % (number(v[i]), number(v[i + 1])) for i in range(0, len(v), 2))
            outline = ""
            if grow:
                outline = ' stroke="#%02x%02x%02x" stroke-width="%s" stroke-linejoin="round"' % (
                    colour[:3] + (number(2 * grow),))
                if colour[3] != 255:
                    outline += ' stroke-opacity="%s"' % number(colour[3] / 255)
            out.append('  <polygon points="%s" %s%s/>' % (points, paint(colour), outline))
    out.append("</svg>")
    return ("\n".join(out) + "\n").encode("utf-8")


# ---------------------------------------------------------------------------------------------
# Composed pictures

def ink_box(picture, background):
    xs = [x for row in picture.rows for x, p in enumerate(row) if p != background]
    ys = [y for y, row in enumerate(picture.rows) if any(p != background for p in row)]
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def build_toolbar():
    toolbar = Picture(16 * len(TOOLBAR_IMAGES), 16)
    for i, name in enumerate(TOOLBAR_IMAGES):
        image = read_picture(name, (16, 16))
        for y, row in enumerate(image.rows):
            for x in (0, 15):
                if row[x] != LIGHTGREY:
                    raise SourceError("%s: column %d of row %d must stay background, so that "
                                      "neighbouring buttons do not touch" % (name, x + 1, y + 1))
        toolbar.paste(image, 16 * i, 0)
    return toolbar


def build_keyboard():
    glyphs = read_font("keyboard-letters.txt")
    wanted = {code for row in KEYBOARD_ROWS for code in row}
    if wanted != set(range(0x05D0, 0x05EB)):
        raise SourceError("the keyboard table must hold each of the 27 letters once")
    missing = sorted(wanted - set(glyphs))
    extra = sorted(set(glyphs) - wanted)
    if missing or extra:
        raise SourceError("keyboard-letters.txt: missing %s, not on the keyboard %s"
                          % (["%04X" % c for c in missing], ["%04X" % c for c in extra]))

    width, height = KEYBOARD_SIZE
    keyboard = Picture(width, height, WHITE)
    space = read_picture("keyboard-space.txt",
                         (SPACE_BAR_RIGHT - SPACE_BAR_LEFT + 1, height - SPACE_BAR_TOP))
    if any(p != BLACK for p in space.rows[0]):
        raise SourceError("keyboard-space.txt: the top row is the grid's bottom line and must "
                          "be black all along")
    keyboard.paste(space, SPACE_BAR_LEFT, SPACE_BAR_TOP)

    for column in range(KEY_COLUMNS + 1):
        for y in range(SPACE_BAR_TOP + 1):
            keyboard.rows[y][column * KEY_PITCH_X] = BLACK
    for row in range(KEY_ROWS + 1):
        for x in range(width):
            keyboard.rows[row * KEY_PITCH_Y][x] = BLACK

    inner_w, inner_h = KEY_PITCH_X - 1, KEY_PITCH_Y - 1
    for row, codes in enumerate(KEYBOARD_ROWS):
        for i, code in enumerate(codes):
            glyph = glyphs[code]
            if glyph.height > inner_h - 2:
                raise SourceError("keyboard letters are %d rows high, a key holds %d"
                                  % (glyph.height, inner_h - 2))
            box = ink_box(glyph, WHITE)
            if box is None:
                raise SourceError("keyboard letter %04X is empty" % code)
            ink_w = box[2] - box[0] + 1
            if ink_w > inner_w - 2:
                raise SourceError("keyboard letter %04X is %d pixels wide, a key holds %d"
                                  % (code, ink_w, inner_w - 2))
            column = KEY_COLUMNS - 1 - i   # the table starts at the rightmost key
            left = column * KEY_PITCH_X + 1 + (inner_w - ink_w) // 2 - box[0]
            top = row * KEY_PITCH_Y + 1 + (inner_h - glyph.height) // 2
            for y, glyph_row in enumerate(glyph.rows):
                for x, p in enumerate(glyph_row):
                    if p != WHITE:
                        keyboard.rows[top + y][left + x] = p
    return keyboard


def check_keyboard(keyboard):
    """The hit test divides by the key pitch: the lines must be exactly where it expects them."""
    for y in range(SPACE_BAR_TOP + 1):
        for column in range(KEY_COLUMNS + 1):
            if keyboard.rows[y][column * KEY_PITCH_X] != BLACK:
                raise SourceError("keyboard: grid line x=%d broken at y=%d" % (column * KEY_PITCH_X, y))
    for row in range(KEY_ROWS + 1):
        if any(p != BLACK for p in keyboard.rows[row * KEY_PITCH_Y]):
            raise SourceError("keyboard: grid line y=%d broken" % (row * KEY_PITCH_Y))
    for row in range(KEY_ROWS):
        for column in range(KEY_COLUMNS):
            x0, y0 = column * KEY_PITCH_X, row * KEY_PITCH_Y
            # A letter touching its key's border would merge with the grid.
            for x in range(x0 + 1, x0 + KEY_PITCH_X):
                for y in (y0 + 1, y0 + KEY_PITCH_Y - 1):
                    if keyboard.rows[y][x] != WHITE:
                        raise SourceError("keyboard: a letter touches the border of key %d,%d"
                                          % (row, column))
            for y in range(y0 + 1, y0 + KEY_PITCH_Y):
                for x in (x0 + 1, x0 + KEY_PITCH_X - 1):
                    if keyboard.rows[y][x] != WHITE:
                        raise SourceError("keyboard: a letter touches the border of key %d,%d"
                                          % (row, column))


def build_icon(size):
    if size in PIXEL_ART_ICONS:
        return read_picture(PIXEL_ART_ICONS[size], (size, size))
    return render_vector("icon-large.txt", size)


# ---------------------------------------------------------------------------------------------
# File formats

def bmp_file(width, height, bits, palette, indices):
    """BITMAPFILEHEADER, BITMAPINFOHEADER, palette, rows bottom-up padded to 4 bytes."""
    row_bytes = (width * bits + 31) // 32 * 4
    data = bytearray()
    for row in reversed(indices):
        packed = bytearray(row_bytes)
        for x, index in enumerate(row):
            bit = x * bits
            packed[bit // 8] |= index << (8 - bits - bit % 8)
        data += packed
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data),
                       2835, 2835, len(palette), 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + colours + bytes(data)


def monochrome_bmp(picture, what):
    indices = []
    for y, row in enumerate(picture.rows):
        out = []
        for x, p in enumerate(row):
            if p == BLACK:
                out.append(0)
            elif p == WHITE:
                out.append(1)
            else:
                raise SourceError("%s: pixel (%d, %d) is neither black nor white" % (what, x, y))
        indices.append(out)
    return bmp_file(picture.width, picture.height, 1, [(0, 0, 0), (255, 255, 255)], indices)


def sixteen_colour_bmp(picture, what):
    lookup = {rgb + (255,): i for i, (_, rgb) in enumerate(PALETTE16)}
    indices = []
    for y, row in enumerate(picture.rows):
        out = []
        for x, p in enumerate(row):
            if p not in lookup:
                raise SourceError("%s: pixel (%d, %d) is not a colour of the 16-colour palette"
                                  % (what, x, y))
            out.append(lookup[p])
        indices.append(out)
    return bmp_file(picture.width, picture.height, 4, [rgb for _, rgb in PALETTE16], indices)


def ico_file(pictures):
    """32-bit images with alpha, each a BITMAPINFOHEADER of doubled height, the colour rows and
    the AND mask, both bottom-up. The mask marks mostly transparent pixels, for readers that
    ignore alpha."""
    blobs = []
    for picture in pictures:
        size = picture.width
        colour = bytearray()
        for row in reversed(picture.rows):
            for r, g, b, a in row:
                colour += bytes((b, g, r, a))
        mask_bytes = (size + 31) // 32 * 4
        mask = bytearray()
        for row in reversed(picture.rows):
            packed = bytearray(mask_bytes)
            for x, p in enumerate(row):
                if p[3] < 128:
                    packed[x // 8] |= 0x80 >> (x % 8)
            mask += packed
        info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                           len(colour) + len(mask), 0, 0, 0, 0)
        blobs.append(info + bytes(colour) + bytes(mask))
    out = struct.pack("<HHH", 0, 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    for picture, blob in zip(pictures, blobs):
        side = picture.width if picture.width < 256 else 0
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def png_file(picture):
    raw = bytearray()
    for row in picture.rows:
        raw.append(0)
        for p in row:
            raw += bytes(p)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# Reading the outputs back, for the previews

def decode_bmp(data):
    if data[:2] != b"BM":
        raise SourceError("not a BMP file")
    _, _, _, offset = struct.unpack_from("<IHHI", data, 2)
    size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    used = struct.unpack_from("<I", data, 46)[0] or (1 << bits)
    palette = [struct.unpack_from("<BBBB", data, 14 + size + 4 * i) for i in range(used)]
    row_bytes = (width * bits + 31) // 32 * 4
    if size != 40 or planes != 1 or compression != 0 or height <= 0:
        raise SourceError("unexpected BMP header")
    if offset + row_bytes * height != len(data):
        raise SourceError("BMP size does not match its header")
    picture = Picture(width, height)
    for y in range(height):
        row = data[offset + (height - 1 - y) * row_bytes:]
        for x in range(width):
            bit = x * bits
            index = (row[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
            b, g, r, _ = palette[index]
            picture.rows[y][x] = (r, g, b, 255)
    return picture


def decode_ico(data):
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise SourceError("not an ICO file")
    pictures = []
    for i in range(count):
        w, h, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        size, width, height2, _, bpp = struct.unpack_from("<IiiHH", data, offset)
        if (size, width, height2, bpp) != (40, w, 2 * h, 32) or offset + length > len(data):
            raise SourceError("unexpected icon image header")
        picture = Picture(w, h)
        base = offset + 40
        for y in range(h):
            for x in range(w):
                b, g, r, a = data[base + 4 * ((h - 1 - y) * w + x):][:4]
                picture.rows[y][x] = (r, g, b, a)
        pictures.append(picture)
    return pictures


def decode_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SourceError("not a PNG file")
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length = struct.unpack_from(">I", data, at)[0]
        tag = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(tag + body) & 0xFFFFFFFF != struct.unpack_from(">I", data, at + 8 + length)[0]:
            raise SourceError("PNG chunk %r has a bad checksum" % tag)
        if tag == b"IHDR":
            width, height = struct.unpack_from(">II", body)
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    picture = Picture(width, height)
    stride = 1 + 4 * width
    for y in range(height):
        row = raw[y * stride + 1:(y + 1) * stride]
        picture.rows[y] = [tuple(row[4 * x:4 * x + 4]) for x in range(width)]
    return picture


def enlarged(picture, scale, backdrop):
    """Nearest-neighbour enlargement over a two-tone check, so transparency shows."""
    out = Picture(picture.width * scale, picture.height * scale)
    for y, row in enumerate(picture.rows):
        for x, (r, g, b, a) in enumerate(row):
            if backdrop:
                base = (236, 236, 236) if (x + y) % 2 else (200, 200, 210)
                k = a / 255.0
                p = tuple(int(round(c * k + d * (1 - k))) for c, d in zip((r, g, b), base)) + (255,)
            else:
                p = (r, g, b, 255)
            for yy in range(y * scale, (y + 1) * scale):
                out.rows[yy][x * scale:(x + 1) * scale] = [p] * scale
    return out


def write_previews(folder, outputs):
    os.makedirs(folder, exist_ok=True)
    for name in outputs:
        with open(os.path.join(HERE, name), "rb") as f:
            data = f.read()
        base = os.path.splitext(os.path.basename(name))[0]
        if name.endswith(".svg"):
            continue  # a browser or an image viewer shows it as it is
        if name.endswith(".bmp"):
            pictures = [(base, decode_bmp(data), False)]
        elif name.endswith(".ico"):
            pictures = [("%s-%d" % (base, p.width), p, True) for p in decode_ico(data)]
        else:
            pictures = [(base, decode_png(data), True)]
        for label, picture, backdrop in pictures:
            scale = PREVIEW_SCALE
            path = os.path.join(folder, "%s-x%d.png" % (label, scale))
            with open(path, "wb") as f:
                f.write(png_file(enlarged(picture, scale, backdrop)))
            print("preview", path)


# ---------------------------------------------------------------------------------------------

def write(name, data):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (name, len(data)))


def main(argv):
    preview = None
    if len(argv) == 3 and argv[1] == "--preview":
        preview = argv[2]
    elif len(argv) != 1:
        sys.stderr.write("usage: make_art.py [--preview FOLDER]\n")
        return 2

    outputs = []

    def emit(name, data):
        write(name, data)
        outputs.append(name)

    try:
        about = read_picture("about.txt", (65, 72))
        emit("about.bmp", monochrome_bmp(about, "about.txt"))
        emit("toolbar.bmp", sixteen_colour_bmp(build_toolbar(), "toolbar"))
        keyboard = build_keyboard()
        check_keyboard(keyboard)
        emit("keyboard.bmp", monochrome_bmp(keyboard, "keyboard"))
        for name in ("glyph_closed", "glyph_open", "glyph_page"):
            glyph = read_picture(name.replace("_", "-") + ".txt", (9, 9))
            emit(name + ".bmp", monochrome_bmp(glyph, name))
        icons = {size: build_icon(size) for size in PNG_ICON_SIZES}
        emit("app.ico", ico_file([icons[size] for size in ICO_SIZES]))
        for size in PNG_ICON_SIZES:
            emit("icons/tamberlune-%d.png" % size, png_file(icons[size]))
        emit("icons/tamberlune.svg", vector_svg("icon-large.txt"))
        if preview:
            write_previews(preview, outputs)
    except SourceError as e:
        sys.stderr.write("make_art: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
