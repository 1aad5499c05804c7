#!/usr/bin/python3
"""Serpentine Floyd-Steinberg reference for the GIF colour reduction tests.

Usage: fs_reference.py LOOKUP WIDTH HEIGHT RAWFILE
RAWFILE holds WIDTH*HEIGHT pixels of 3 bytes (red, green, blue), rows top to bottom.
LOOKUP is "cube" (6x6x6 levels of 51), "mono" (black/white) or "fourgrays" (nearest of
0, 128, 192, 255 by distance, cached per 5-bit cell as the codec's general lookup does).
Prints the palette index of every pixel, one row per line.

Errors are kept in two full rows of sixteenths per channel. Row y runs left to right when y is
even and right to left when odd; the next pixel gets 7/16, the pixel below-behind 3/16, below 5/16
and below-ahead 1/16. A pixel's sum is applied as (sum + 8) / 16 truncated toward zero and the
corrected value is clamped to 0..255.
"""
import sys


def trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def cube(r, g, b):
    lv = [(v + 3) // 51 for v in (r, g, b)]
    return lv[0] * 36 + lv[1] * 6 + lv[2], tuple(l * 51 for l in lv)


def mono(r, g, b):
    if 77 * r + 150 * g + 29 * b > 32512:
        return 1, (255, 255, 255)
    return 0, (0, 0, 0)


class Nearest:
    def __init__(self, colours):
        self.colours = colours
        self.cells = {}
        for i, c in enumerate(colours):
            self.cells.setdefault(self.cell(c), i)

    @staticmethod
    def cell(c):
        return (c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10

    def __call__(self, r, g, b):
        key = self.cell((r, g, b))
        if key not in self.cells:
            dists = [abs(c[0] - r) + abs(c[1] - g) + abs(c[2] - b) for c in self.colours]
            self.cells[key] = dists.index(min(dists))
        i = self.cells[key]
        return i, self.colours[i]


def main():
    kind, width, height, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    lookup = {"cube": cube, "mono": mono,
              "fourgrays": Nearest([(v, v, v) for v in (0, 128, 192, 255)])}[kind]
    data = open(path, "rb").read()
    assert len(data) == width * height * 3
    out = [[0] * width for _ in range(height)]
    below = [[0, 0, 0] for _ in range(width)]
    for y in range(height):
        current, below = below, [[0, 0, 0] for _ in range(width)]
        step = 1 if y % 2 == 0 else -1
        xs = range(width) if step == 1 else range(width - 1, -1, -1)
        for x in xs:
            p = data[3 * (y * width + x): 3 * (y * width + x) + 3]
            corrected = [min(255, max(0, p[c] + trunc_div(current[x][c] + 8, 16))) for c in range(3)]
            index, chosen = lookup(*corrected)
            out[y][x] = index
            for c in range(3):
                e = corrected[c] - chosen[c]
                for dx, weight, row in ((step, 7, current), (-step, 3, below), (0, 5, below), (step, 1, below)):
                    if 0 <= x + dx < width:
                        row[x + dx][c] += weight * e
    for row in out:
        print(" ".join(map(str, row)))


if __name__ == "__main__":
    main()
