#!/usr/bin/python3
"""Writes BMP test pictures into OUTDIR and, for each NAME.bmp, NAME.rgb: Pillow's decode of it
("W H\n" then RGB bytes, rows top to bottom). Pictures come from Pillow, from ImageMagick and from
the small writer below for layouts neither produces (RLE, bit fields, core and V4 headers)."""
import os
import struct
import subprocess
import sys

from PIL import Image
from rgb_reference import write_decodes

W, H = 13, 7  # odd sizes, so every row has padding


def pattern():
    im = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), ((x * 37) & 255, (y * 53) & 255, (x * y * 11) & 255))
    return im


def palette_colors(n):
    return [((i * 73) & 255, (i * 151) & 255, (i * 29 + 40) & 255) for i in range(n)]


def indices(n):
    return [[(x + 3 * y) % n for x in range(W)] for y in range(H)]


def bmp(info, pixels, palette=b"", masks=b""):
    off = 14 + len(info) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + info + masks + palette + pixels


def info40(w, h, bpp, comp=0, size=0, used=0):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, comp, size, 2835, 2835, used, 0)


def quads(colors):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colors)


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def rows_bottom_up(rows):
    return b"".join(pad(r) for r in reversed(rows))


def pack4(idx_row):
    out = bytearray()
    for i in range(0, len(idx_row), 2):
        hi = idx_row[i]
        lo = idx_row[i + 1] if i + 1 < len(idx_row) else 0
        out.append(hi << 4 | lo)
    return bytes(out)


def rle8(rows):
    """Encoded runs, odd absolute runs (word padded) and a short row ended early."""
    out = bytearray()
    for y, row in enumerate(reversed(rows)):
        if y == 2:  # only 6 pixels, the rest of the row stays at index 0
            out += bytes((6, row[0]))
            out += bytes((0, 0))
            continue
        out += bytes((4, row[0]))  # run of 4
        absolute = row[4:9]  # 5 values, odd count: padded to a word
        out += bytes((0, len(absolute))) + bytes(absolute) + b"\0"
        out += bytes((len(row) - 9, row[9]))
        out += bytes((0, 0))
    out += bytes((0, 1))
    return bytes(out)


def rle4(rows):
    out = bytearray()
    for y, row in enumerate(reversed(rows)):
        if y == 1:
            out += bytes((3, row[2] << 4 | row[3]))
            out += bytes((0, 0))
            continue
        out += bytes((5, row[0] << 4 | row[1]))  # alternating pair
        absolute = row[5:11]  # 6 nibbles = 3 bytes, padded to a word
        out += bytes((0, len(absolute))) + pack4(absolute) + b"\0"
        out += bytes((2, row[11] << 4 | row[12]))
        out += bytes((0, 0))
    out += bytes((0, 1))
    return bytes(out)


def bitfield_pixels(im, bpp, masks):
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            r, g, b = im.getpixel((x, y))
            v = 0
            for value, mask in zip((r, g, b), masks):
                if not mask:
                    continue
                shift = (mask & -mask).bit_length() - 1
                bits = bin(mask).count("1")
                v |= ((value >> (8 - bits)) << shift) & mask if bits <= 8 else ((value << (bits - 8)) << shift) & mask
            row += struct.pack("<H" if bpp == 16 else "<I", v)
        rows.append(bytes(row))
    return rows


def handmade():
    files = {}
    im = pattern()
    # 4 bits per pixel, full palette, and one that lists only 11 colours.
    idx = indices(16)
    files["pal4"] = bmp(info40(W, H, 4, used=16), rows_bottom_up([pack4(r) for r in idx]), quads(palette_colors(16)))
    idx11 = indices(11)
    files["pal4_used11"] = bmp(info40(W, H, 4, used=11), rows_bottom_up([pack4(r) for r in idx11]),
                               quads(palette_colors(11)))
    # Top-down 8 bits.
    idx8 = indices(200)
    files["pal8_topdown"] = bmp(info40(W, -H, 8, used=200), b"".join(pad(bytes(r)) for r in idx8),
                                quads(palette_colors(200)))
    # Core header (12 bytes, 3-byte palette entries) at 8 and 24 bits.
    core8 = struct.pack("<IHHHH", 12, W, H, 1, 8)
    files["core8"] = bmp(core8, rows_bottom_up([bytes(r) for r in indices(256)]),
                         b"".join(bytes((b, g, r)) for r, g, b in palette_colors(256)))
    core24 = struct.pack("<IHHHH", 12, W, H, 1, 24)
    rgb_rows = [b"".join(bytes(im.getpixel((x, y))[::-1]) for x in range(W)) for y in range(H)]
    files["core24"] = bmp(core24, rows_bottom_up(rgb_rows))
    # RLE.
    data8 = rle8([bytes(r) for r in indices(256)])
    files["rle8"] = bmp(info40(W, H, 8, comp=1, size=len(data8)), data8, quads(palette_colors(256)))
    data4 = rle4(indices(16))
    files["rle4"] = bmp(info40(W, H, 4, comp=2, size=len(data4)), data4, quads(palette_colors(16)))
    # 16 bits: plain (5-5-5), and 5-6-5 bit fields.
    for name, masks, comp in (("rgb555", (0x7C00, 0x3E0, 0x1F), 0), ("bf565", (0xF800, 0x7E0, 0x1F), 3)):
        px = rows_bottom_up(bitfield_pixels(im, 16, masks))
        m = struct.pack("<III", *masks) if comp == 3 else b""
        files[name] = bmp(info40(W, H, 16, comp=comp), px, masks=m)
    # 32 bits: plain, and bit fields in another layout (X,B,G,R from the low byte up) with a V4 header.
    px = rows_bottom_up(bitfield_pixels(im, 32, (0xFF0000, 0xFF00, 0xFF)))
    files["rgb32"] = bmp(info40(W, H, 32), px)
    masks = (0xFF000000, 0xFF0000, 0xFF00)
    v4 = info40(W, H, 32, comp=3)[4:]
    v4 = struct.pack("<I", 108) + v4 + struct.pack("<IIII", *masks, 0) + b"\0" * (108 - 56)
    files["v4_bf32"] = bmp(v4, rows_bottom_up(bitfield_pixels(im, 32, masks)))
    return files


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    im = pattern()
    im.convert("1", dither=Image.Dither.NONE).save(os.path.join(out, "pil_1bit.bmp"))
    im.convert("P", palette=Image.Palette.ADAPTIVE, colors=200).save(os.path.join(out, "pil_8bit.bmp"))
    im.save(os.path.join(out, "pil_24bit.bmp"))
    png = os.path.join(out, "src.png")
    im.save(png)
    rgba = os.path.join(out, "src_rgba.png")
    im.convert("RGBA").save(rgba)
    # ImageMagick: a V5 header at 24 bits, 32 bits with an alpha mask, and 5-6-5.
    subprocess.run(["/usr/bin/convert", png, "-type", "TrueColor", "BMP:" + os.path.join(out, "im_v5_24.bmp")], check=True)
    subprocess.run(["/usr/bin/convert", rgba, "-type", "TrueColorAlpha", "BMP:" + os.path.join(out, "im_v5_32a.bmp")],
                   check=True)
    subprocess.run(["/usr/bin/convert", png, "-define", "bmp:subtype=RGB565", "BMP:" + os.path.join(out, "im_565.bmp")],
                   check=True)
    for name, data in handmade().items():
        with open(os.path.join(out, name + ".bmp"), "wb") as f:
            f.write(data)
    os.remove(png)
    os.remove(rgba)
    write_decodes(out, ".bmp")


if __name__ == "__main__":
    main()
