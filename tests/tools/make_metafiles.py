#!/usr/bin/python3
"""Writes small WMF and EMF fixtures of simple filled shapes, record by record.

shapes.wmf: placeable metafile, 200 x 100 pixels at 96 dpi (bounding box 0..1500 x 0..750 at 720 units
per inch); red rectangle over the left half, blue ellipse in the right half, white background.
shapes.emf: enhanced metafile with a frame of 200 x 100 pixels at 96 dpi; the same two shapes.
With a second folder argument, rich.wmf and rich.emf are written there too: the shapes followed by
polygons, a font, text and a 4 x 3 bitmap, and markup.wmf and markup.emf, whose texts and font name
hold SVG markup (tests and fuzz seeds).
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


def dib(width=4, height=3):
    """A packed 24-bit DIB: 40-byte header and rows padded to 4 bytes."""
    stride = (width * 3 + 3) // 4 * 4
    rows = b"".join(bytes([(x * 60) % 256, (y * 80) % 256, 200] * 1)
                    for y in range(height) for x in range(width))
    data = b""
    for y in range(height):
        row = b"".join(bytes([(x * 60) % 256, (y * 80) % 256, 200]) for x in range(width))
        data += row + b"\0" * (stride - len(row))
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 0, 0, 0, 0) + data


def words_of(data):
    if len(data) % 2:
        data += b"\0"
    return list(struct.unpack("<%dH" % (len(data) // 2), data))


def wmf_rich():
    """Seed with the record kinds the filter checks: polygons, text, a font, a DIB."""
    base = wmf_shapes()
    body = base[22 + 18:-6]
    extra = [
        wmf_record(0x0324, 3, 10, 10, 100, 10, 50, 80),             # POLYGON
        wmf_record(0x0325, 2, 0, 0, 200, 100),                      # POLYLINE
        wmf_record(0x0538, 2, 3, 2, 1, 1, 9, 1, 5, 5, 20, 20, 30, 30),  # POLYPOLYGON
        wmf_record(0x02FB, *words_of(struct.pack("<hhhhhBBBBBBBB", -12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + b"Arial\0")),
        wmf_record(0x012D, 2),
        wmf_record(0x0521, 5, *words_of(b"Hello"), 40, 20),         # TEXTOUT
        wmf_record(0x0F43, *split32(0x00CC0020), 0, 3, 4, 0, 0, 30, 40, 50, 60, *words_of(dib())),  # STRETCHDIB
    ]
    body += b"".join(extra) + wmf_record(0x0000)
    recs_words = 9 + len(body) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, recs_words, 3, 64, 0)
    return base[:22] + header + body


def emf_rich():
    base = emf_shapes()
    body = base[108:-20]
    font = struct.pack("<iiiiiBBBBBBBB", -12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + "Arial".encode("utf-16le").ljust(64, b"\0")
    text = "Hi".encode("utf-16le")
    exttext = struct.pack("<4iIff", 0, 0, 100, 50, 1, 1.0, 1.0) + struct.pack("<iiIII4iI", 20, 30, 2, 76, 0, 0, 0, 0, 0, 0) + text
    d = dib()
    stretch = struct.pack("<4iiiiiiiIIIIIIii", 0, 0, 4, 3, 10, 10, 0, 0, 4, 3, 80, 40, 120, len(d) - 40, 0, 0x00CC0020, 40, 30) + d
    extra = [
        emf_record(86, struct.pack("<4iI", 0, 0, 100, 100, 3) + struct.pack("<6h", 10, 10, 90, 10, 50, 90)),  # POLYGON16
        emf_record(4, struct.pack("<4iI", 0, 0, 200, 100, 2) + struct.pack("<4i", 0, 0, 200, 100)),          # POLYLINE
        emf_record(91, struct.pack("<4iII", 0, 0, 50, 50, 2, 5) + struct.pack("<2I", 3, 2) + struct.pack("<10h", 1, 1, 9, 1, 5, 5, 20, 20, 30, 30)),
        emf_record(82, struct.pack("<I", 3) + font),                   # EXTCREATEFONTINDIRECTW, handle 3
        emf_record(37, struct.pack("<I", 3)),
        emf_record(84, exttext),                                       # EXTTEXTOUTW
        emf_record(81, stretch),                                       # STRETCHDIBITS
    ]
    body += b"".join(extra) + emf_record(14, struct.pack("<III", 0, 16, 20))
    header = bytearray(base[:108])
    struct.pack_into("<I", header, 48, 108 + len(body))
    struct.pack_into("<I", header, 52, 12 + len(extra))
    return bytes(header) + body


def wmf_markup():
    """Text that holds markup, which the SVG writer would copy unescaped."""
    base = wmf_shapes()
    body = base[22 + 18:-6]
    txt = b'<image xlink:href="/etc/hostname" width="50" height="50"/>&\x01'
    body += wmf_record(0x0521, len(txt), *words_of(txt), 40, 20) + wmf_record(0x0000)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, 2, 64, 0)
    return base[:22] + header + body


def emf_markup():
    """Text that would end the converter's CDATA section, and a face name that would end its attribute."""
    base = emf_shapes()
    body = base[108:-20]
    s = ']]><image xlink:href="/etc/hostname"/>'
    text = s.encode("utf-16le")
    text += b"\0" * ((4 - len(text) % 4) % 4)
    exttext = struct.pack("<4iIff", 0, 0, 100, 50, 1, 1.0, 1.0) + struct.pack("<iiIII4iI", 20, 30, len(s), 76, 0, 0, 0, 0, 0, 0) + text
    font = struct.pack("<iiiiiBBBBBBBB", -12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + 'A"/><image xlink:href="/x"/>'.encode("utf-16le").ljust(64, b"\0")[:64]
    extra = [emf_record(82, struct.pack("<I", 3) + font), emf_record(37, struct.pack("<I", 3)), emf_record(84, exttext)]
    body += b"".join(extra) + emf_record(14, struct.pack("<III", 0, 16, 20))
    header = bytearray(base[:108])
    struct.pack_into("<I", header, 48, 108 + len(body))
    struct.pack_into("<I", header, 52, 12 + len(extra))
    return bytes(header) + body


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fixtures", "app")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "shapes.wmf"), "wb") as f:
        f.write(wmf_shapes())
    with open(os.path.join(out, "shapes.emf"), "wb") as f:
        f.write(emf_shapes())
    if len(sys.argv) > 2:  # a folder for fuzz seeds of more record kinds
        with open(os.path.join(sys.argv[2], "rich.wmf"), "wb") as f:
            f.write(wmf_rich())
        with open(os.path.join(sys.argv[2], "rich.emf"), "wb") as f:
            f.write(emf_rich())
        with open(os.path.join(sys.argv[2], "markup.wmf"), "wb") as f:
            f.write(wmf_markup())
        with open(os.path.join(sys.argv[2], "markup.emf"), "wb") as f:
            f.write(emf_markup())
