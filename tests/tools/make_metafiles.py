#!/usr/bin/python3
"""Writes small WMF and EMF fixtures of simple filled shapes, record by record.

shapes.wmf: placeable metafile, 200 x 100 pixels at 96 dpi (bounding box 0..1500 x 0..750 at 720 units
per inch); red rectangle over the left half, blue ellipse in the right half, white background.
shapes.emf: enhanced metafile with a frame of 200 x 100 pixels at 96 dpi; the same two shapes.
"""
import os
import struct
import sys


def wmf_record(function, *words):
    data = b"".join(struct.pack("<h" if w < 0 else "<H", w) for w in words)
    return struct.pack("<IH", 3 + len(words), function) + data


def colorref(r, g, b):
    return r | g << 8 | b << 16


def split32(v):
    return v & 0xFFFF, v >> 16


def wmf_shapes(width_units=1500, height_units=750, inch=720):
    recs = [
        wmf_record(0x020B, 0, 0),                       # SETWINDOWORG y, x
        wmf_record(0x020C, height_units, width_units),  # SETWINDOWEXT y, x
        wmf_record(0x02FA, 5, 0, 0, *split32(0)),       # CREATEPENINDIRECT null pen -> object 0
        wmf_record(0x012D, 0),                          # SELECTOBJECT 0
        wmf_record(0x02FC, 0, *split32(colorref(255, 255, 255)), 0),  # white brush -> object 1
        wmf_record(0x012D, 1),
        wmf_record(0x041B, height_units, width_units, 0, 0),  # RECTANGLE bottom, right, top, left
        wmf_record(0x01F0, 1),                          # DELETEOBJECT 1
        wmf_record(0x02FC, 0, *split32(colorref(255, 0, 0)), 0),  # red brush -> object 1
        wmf_record(0x012D, 1),
        wmf_record(0x041B, height_units, width_units // 2, 0, 0),
        wmf_record(0x01F0, 1),
        wmf_record(0x02FC, 0, *split32(colorref(0, 0, 255)), 0),  # blue brush -> object 1
        wmf_record(0x012D, 1),
        wmf_record(0x0418, height_units - 75, width_units - 75, 75, width_units // 2 + 75),  # ELLIPSE
        wmf_record(0x0000),                             # EOF
    ]
    body = b"".join(recs)
    max_record = max(len(r) // 2 for r in recs)
    total_words = 9 + len(body) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, total_words, 2, max_record, 0)
    words = [0xCDD7, 0x9AC6, 0, 0, 0, width_units, height_units, inch, 0, 0]
    checksum = 0
    for w in words:
        checksum ^= w
    placeable = struct.pack("<IHhhhhHIH", 0x9AC6CDD7, 0, 0, 0, width_units, height_units, inch, 0, checksum)
    return placeable + header + body


def emf_record(rtype, payload):
    return struct.pack("<II", rtype, 8 + len(payload)) + payload


def emf_shapes(width_px=200, height_px=100):
    # Reference device of 1920 x 1080 pixels and 508 x 285.75 mm: exactly 96 dpi.
    frame = (0, 0, round(width_px * 2540 / 96), round(height_px * 2540 / 96))
    recs = [
        emf_record(39, struct.pack("<IIII", 1, 0, colorref(255, 255, 255), 0)),  # white brush, handle 1
        emf_record(37, struct.pack("<I", 1)),
        emf_record(37, struct.pack("<I", 0x80000008)),                  # stock NULL_PEN
        emf_record(43, struct.pack("<iiii", 0, 0, width_px, height_px)),  # RECTANGLE
        emf_record(39, struct.pack("<IIII", 2, 0, colorref(255, 0, 0), 0)),  # red brush, handle 2
        emf_record(37, struct.pack("<I", 2)),
        emf_record(43, struct.pack("<iiii", 0, 0, width_px // 2, height_px)),
        emf_record(39, struct.pack("<IIII", 3, 0, colorref(0, 0, 255), 0)),  # blue brush, handle 3
        emf_record(37, struct.pack("<I", 3)),
        emf_record(42, struct.pack("<iiii", width_px // 2 + 10, 10, width_px - 10, height_px - 10)),
        emf_record(14, struct.pack("<III", 0, 16, 20)),  # EOF
    ]
    body = b"".join(recs)
    header_size = 108
    total = header_size + len(body)
    header = struct.pack(
        "<II4i4iIIIIHHIIIiiiiIIIii",
        1, header_size,
        0, 0, width_px - 1, height_px - 1,   # bounds, device pixels (inclusive)
        *frame,                              # frame, 0.01 mm
        0x464D4520, 0x10000, total, len(recs) + 1, 4, 0,
        0, 0, 0,                             # description, palette
        1920, 1080, 508, 286,                # device pixels, millimetres
        0, 0, 0,                             # pixel format, OpenGL
        508000, 285750)                      # micrometres
    return header + body


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fixtures", "app")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "shapes.wmf"), "wb") as f:
        f.write(wmf_shapes())
    with open(os.path.join(out, "shapes.emf"), "wb") as f:
        f.write(emf_shapes())
