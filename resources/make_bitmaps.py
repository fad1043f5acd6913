#!/usr/bin/env python3
"""Draws the program's button bitmaps and its icon as PNG files.

Every picture is a stack of simple filled shapes (circles, polygons, thick lines),
rendered with 4 x 4 samples a pixel so the small icons keep soft, clean edges.
Plain Python only: the PNG writer is zlib and struct.

  B16_*     16 x 16, beside the captions of the image buttons
  BMP_002   16 x 16, the folder picker (a button of 10 x 10 units, no box)
  BMP_003..BMP_006c 16 x 16, beside the captions of the export wizard's buttons
  BMP_007*  24 x 24, the help button, which has no caption and no box (16 x 14 units)
  DyxWin    48 x 48, the program's icon

The files are committed; run this again only to change the pictures.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


# ---------------------------------------------------------------- PNG writing

def write_png(path, width, height, rgba_rows):
    """rgba_rows: `height` rows of `width` (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw.extend((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- shapes
# A shape is a function (x, y) -> bool in pixel coordinates: pixel (i, j) covers
# [i, i + 1) x [j, j + 1).

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y):
                if x < ax + (y - ay) * (bx - ax) / (by - ay):
                    result = not result
        return result
    return inside


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py)


def line(points, width):
    """A thick polyline with round ends and joints."""
    half = width / 2.0

    def inside(x, y):
        return any(_segment_distance(x, y, *points[i], *points[i + 1]) <= half
                   for i in range(len(points) - 1))
    return inside


def arc(cx, cy, r, width, start_deg, end_deg):
    """A thick arc, angles in degrees, 0 to the right, counted clockwise (y grows down)."""
    half = width / 2.0

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > half:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
        s, e = start_deg % 360.0, end_deg % 360.0
        return s <= a <= e if s <= e else (a >= s or a <= e)
    return inside


def outside(shape):
    return lambda x, y: not shape(x, y)


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def shifted(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


# ---------------------------------------------------------------- colours
# A paint is an (r, g, b[, a]) tuple or a function (x, y) -> such a tuple.

def vertical(top, bottom, y0, y1):
    def paint(x, y):
        t = max(0.0, min(1.0, (y - y0) / float(y1 - y0)))
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return paint


def greyed(paint):
    """The same picture as a disabled control shows it: light, without colour."""
    def grey(c):
        r, g, b = c[:3]
        a = c[3] if len(c) > 3 else 255
        level = round(0.30 * r + 0.59 * g + 0.11 * b)
        level = 110 + level * 120 // 255
        return (level, level, level, a)
    if callable(paint):
        return lambda x, y: grey(paint(x, y))
    return grey(paint)


def darker(paint, factor):
    def dim(c):
        return tuple(round(v * factor) for v in c[:3]) + tuple(c[3:])
    if callable(paint):
        return lambda x, y: dim(paint(x, y))
    return dim(paint)


# ---------------------------------------------------------------- rendering

def render(size, layers):
    """layers: (shape, paint) pairs, painted in order, the last on top."""
    width, height = size
    rows = []
    step = 1.0 / SAMPLES
    for j in range(height):
        row = []
        for i in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    x = i + (si + 0.5) * step
                    y = j + (sj + 0.5) * step
                    r = g = b = a = 0.0
                    for shape, paint in layers:
                        if shape(x, y):
                            c = paint(x, y) if callable(paint) else paint
                            ca = (c[3] if len(c) > 3 else 255) / 255.0
                            r = c[0] * ca + r * (1 - ca)
                            g = c[1] * ca + g * (1 - ca)
                            b = c[2] * ca + b * (1 - ca)
                            a = ca + a * (1 - ca)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0.0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(min(255, round(v / n / alpha)) for v in acc[:3]) +
                           (min(255, round(alpha * 255)),))
        rows.append(row)
    return rows


def greyed_layers(layers):
    return [(shape, greyed(paint)) for shape, paint in layers]


# ---------------------------------------------------------------- pictures

def check_mark():
    stroke = [(3.0, 8.6), (6.6, 12.2), (13.2, 4.2)]
    return [
        (line(stroke, 4.4), (0, 90, 0)),
        (line(stroke, 2.6), (40, 180, 40)),
    ]


def stop_sign():
    corners = [(8 + 7.4 * math.cos(math.radians(22.5 + 45 * k)),
                8 + 7.4 * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]
    inner = [(8 + 6.2 * math.cos(math.radians(22.5 + 45 * k)),
              8 + 6.2 * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]
    core = [(8 + 5.3 * math.cos(math.radians(22.5 + 45 * k)),
             8 + 5.3 * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]
    return [
        (polygon(corners), (120, 0, 0)),
        (polygon(inner), (255, 255, 255)),
        (polygon(core), vertical((235, 40, 40), (180, 0, 0), 2, 14)),
        (rect(4.0, 7.0, 12.0, 9.2), (255, 255, 255)),
    ]


def warning_triangle():
    outer = [(8.0, 0.8), (15.4, 14.6), (0.6, 14.6)]
    inner = [(8.0, 2.9), (13.6, 13.5), (2.4, 13.5)]
    return [
        (line(outer + [outer[0]], 1.4), (120, 90, 0)),
        (polygon(outer), (120, 90, 0)),
        (polygon(inner), vertical((255, 240, 90), (245, 190, 0), 3, 14)),
        (line([(8.0, 5.6), (8.0, 9.4)], 1.9), (0, 0, 0)),
        (circle(8.0, 11.7, 1.05), (0, 0, 0)),
    ]


def door_exit():
    return [
        # the door frame and the dark opening behind the door
        (rect(1.0, 1.0, 10.0, 15.5), (90, 55, 20)),
        (rect(2.0, 2.0, 9.0, 15.5), (35, 25, 15)),
        # the door leaf, swung open towards us
        (polygon([(2.0, 2.0), (7.2, 3.4), (7.2, 16.0), (2.0, 15.5)]), (90, 55, 20)),
        (polygon([(2.6, 2.8), (6.6, 3.9), (6.6, 15.2), (2.6, 14.8)]), vertical((205, 140, 70), (160, 95, 40), 3, 15)),
        (circle(5.6, 9.4, 0.7), (255, 220, 60)),
        # the way out
        (line([(8.2, 8.5), (12.6, 8.5)], 2.8), (0, 90, 0)),
        (polygon([(10.6, 4.6), (15.6, 8.5), (10.6, 12.4)]), (0, 90, 0)),
        (line([(8.8, 8.5), (12.2, 8.5)], 1.3), (60, 200, 60)),
        (polygon([(11.5, 6.6), (14.0, 8.5), (11.5, 10.4)]), (60, 200, 60)),
    ]


def floppy_disk():
    def corner(x):  # the cut corner at the top right
        return polygon([(x, 0.0), (16.0, 0.0), (16.0, 16.0 - x)])

    return [
        (both(round_rect(1.0, 1.0, 15.0, 15.0, 1.3), outside(corner(12.4))), (10, 40, 110)),
        (both(round_rect(2.0, 2.0, 14.0, 14.0, 0.6), outside(corner(11.4))), vertical((70, 120, 220), (30, 70, 170), 2, 14)),
        # the metal shutter with its window
        (rect(4.0, 1.0, 11.5, 6.0), (120, 130, 140)),
        (rect(4.8, 1.6, 11.0, 5.5), (205, 210, 215)),
        (rect(8.6, 2.0, 10.2, 5.0), (60, 70, 80)),
        # the label
        (rect(3.5, 8.0, 12.5, 15.0), (250, 250, 245)),
        (rect(4.5, 9.8, 11.5, 10.5), (120, 140, 200)),
        (rect(4.5, 12.0, 11.5, 12.7), (120, 140, 200)),
    ]


def power_off():
    return [
        (circle(8.0, 8.0, 7.4), (150, 150, 150)),
        (circle(8.0, 8.0, 6.5), vertical((235, 235, 235), (200, 200, 200), 2, 14)),
        (arc(8.0, 8.6, 4.1, 1.8, 300, 240), (120, 120, 120)),
        (line([(8.0, 3.0), (8.0, 8.0)], 1.8), (120, 120, 120)),
    ]


def folder():
    return [
        # back of the folder with its tab
        (polygon([(0.8, 3.0), (5.8, 3.0), (7.2, 4.6), (14.6, 4.6), (14.6, 13.8), (0.8, 13.8)]), (150, 100, 0)),
        (polygon([(1.6, 3.8), (5.4, 3.8), (6.8, 5.4), (13.8, 5.4), (13.8, 13.0), (1.6, 13.0)]), (235, 185, 60)),
        # the open front
        (polygon([(3.2, 7.0), (15.6, 7.0), (13.6, 13.8), (0.8, 13.8)]), (150, 100, 0)),
        (polygon([(3.8, 7.8), (14.6, 7.8), (13.0, 13.0), (1.8, 13.0)]), vertical((255, 230, 120), (245, 200, 70), 8, 13)),
    ]


def sort_order():
    blue = (30, 80, 170)
    return [
        # three lines of a list, each a little longer
        (rect(1.0, 2.0, 5.0, 4.0), blue),
        (rect(1.0, 7.0, 7.0, 9.0), blue),
        (rect(1.0, 12.0, 9.0, 14.0), blue),
        # arrows both ways: the order can be switched
        (line([(12.5, 4.0), (12.5, 12.0)], 1.6), (0, 110, 0)),
        (polygon([(9.6, 5.2), (12.5, 1.0), (15.4, 5.2)]), (0, 110, 0)),
        (polygon([(9.6, 10.8), (12.5, 15.0), (15.4, 10.8)]), (0, 110, 0)),
    ]


def next_arrow():
    return [
        (circle(8.0, 8.0, 7.5), (0, 90, 0)),
        (circle(8.0, 8.0, 6.6), vertical((90, 200, 90), (20, 130, 20), 1.5, 14.5)),
        (line([(4.0, 8.0), (9.5, 8.0)], 2.4), (255, 255, 255)),
        (polygon([(8.2, 3.8), (12.8, 8.0), (8.2, 12.2)]), (255, 255, 255)),
    ]


def help_mark(face_top, face_bottom, rim, dx=0.0, glow=None):
    layers = []
    if glow:
        layers.append((circle(12.0 + dx, 12.0 + dx, 11.9), glow))
    layers += [
        (circle(12.0 + dx, 12.0 + dx, 10.6), rim),
        (circle(12.0 + dx, 12.0 + dx, 9.5), vertical(face_top, face_bottom, 2 + dx, 22 + dx)),
        # a soft highlight at the top
        (ellipse(12.0 + dx, 7.0 + dx, 6.5, 3.4), (255, 255, 255, 60)),
        # the question mark
        (arc(12.0 + dx, 9.6 + dx, 3.5, 2.6, 180, 80), (255, 255, 255)),
        (line([(12.6 + dx, 13.0 + dx), (12.0 + dx, 13.8 + dx), (12.0 + dx, 14.8 + dx)], 2.6), (255, 255, 255)),
        (circle(12.0 + dx, 18.3 + dx, 1.5), (255, 255, 255)),
    ]
    return layers


def program_icon():
    cyl_top = (248, 250, 255)
    cyl_side = vertical((225, 232, 245), (175, 190, 215), 12, 40)
    layers = [
        (round_rect(2.0, 2.0, 46.0, 46.0, 8.0), (15, 45, 105)),
        (round_rect(3.5, 3.5, 44.5, 44.5, 6.8), vertical((70, 140, 230), (25, 70, 160), 3, 45)),
    ]
    # the tables: a stack of three discs
    for k, top in enumerate((12.0, 21.0, 30.0)):
        layers += [
            (both(rect(9.0, top, 33.0, top + 8.0), outside(ellipse(21.0, top, 12.0, 4.0))), (40, 60, 110)),
            (ellipse(21.0, top + 8.0, 12.0, 4.0), (40, 60, 110)),
            (both(rect(10.0, top, 32.0, top + 8.0), outside(ellipse(21.0, top, 11.0, 3.2))), cyl_side),
            (ellipse(21.0, top + 8.0, 11.0, 3.2), cyl_side),
        ]
    layers += [
        (ellipse(21.0, 12.0, 12.0, 4.0), (40, 60, 110)),
        (ellipse(21.0, 12.0, 11.0, 3.2), cyl_top),
        # the safe copy: a green badge with a check
        (circle(35.0, 35.0, 9.5), (255, 255, 255)),
        (circle(35.0, 35.0, 8.3), vertical((80, 200, 80), (10, 120, 10), 27, 43)),
        (line([(30.6, 35.2), (33.8, 38.6), (39.8, 31.4)], 2.8), (255, 255, 255)),
    ]
    return layers


def pictures():
    exit_door = door_exit()
    next_step = next_arrow()
    return {
        "bitmaps/B16_OK.png": ((16, 16), check_mark()),
        "bitmaps/B16_Exit.png": ((16, 16), exit_door),
        "bitmaps/B16_Backup.png": ((16, 16), floppy_disk()),
        "bitmaps/B16_Off_off.png": ((16, 16), power_off()),
        "bitmaps/B16_Stop.png": ((16, 16), stop_sign()),
        "bitmaps/B16_Warning.png": ((16, 16), warning_triangle()),
        "bitmaps/BMP_002.png": ((16, 16), folder()),
        "bitmaps/BMP_003.png": ((16, 16), sort_order()),
        "bitmaps/BMP_004.png": ((16, 16), next_step),
        "bitmaps/BMP_005.png": ((16, 16), greyed_layers(next_step)),
        "bitmaps/BMP_006a.png": ((16, 16), exit_door),
        "bitmaps/BMP_006c.png": ((16, 16), greyed_layers(exit_door)),
        # help: normal, pressed (darker, one pixel down and right), under the pointer (lit, with a halo)
        "bitmaps/BMP_007a.png": ((24, 24), help_mark((90, 150, 240), (20, 70, 180), (10, 40, 120))),
        "bitmaps/BMP_007b.png": ((24, 24), help_mark((50, 100, 200), (10, 45, 140), (5, 25, 90), dx=1.0)),
        "bitmaps/BMP_007d.png": ((24, 24), help_mark((130, 190, 255), (40, 110, 230), (10, 40, 120),
                                                     glow=(255, 210, 60, 170))),
        "DyxWin.png": ((48, 48), program_icon()),
    }


def main():
    os.makedirs(os.path.join(HERE, "bitmaps"), exist_ok=True)
    for name, (size, layers) in pictures().items():
        write_png(os.path.join(HERE, name), size[0], size[1], render(size, layers))
        print(name)


if __name__ == "__main__":
    main()
