#!/usr/bin/python3
"""jpeg_fixtures.py OUTDIR: JPEG test pictures written by Pillow, each NAME.jpg with NAME.rgb, Pillow's
decode of it ("W H\n" then RGB bytes, rows top to bottom)."""
import os
import sys

from PIL import Image
from rgb_reference import write_decodes

W, H = 40, 24


def pattern():
    im = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), (x * 6, y * 10, 128 + (x - y) * 2))
    return im


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    im = pattern()
    im.save(os.path.join(out, "baseline.jpg"), quality=92)
    im.save(os.path.join(out, "progressive.jpg"), quality=92, progressive=True)
    im.convert("L").save(os.path.join(out, "grey.jpg"), quality=92)
    im.convert("CMYK").save(os.path.join(out, "cmyk.jpg"), quality=92)
    exif = Image.Exif()
    exif[0x0112] = 6  # "rotate 90" - must not be applied
    im.save(os.path.join(out, "exif6.jpg"), quality=92, exif=exif)
    write_decodes(out, ".jpg")


if __name__ == "__main__":
    main()
