#!/usr/bin/python3
"""ico_fixtures.py OUTDIR: icons with several sizes and a transparent part, from Pillow (PNG entries)
and ImageMagick (BMP entries), each NAME.ico with NAME.rgb: Pillow's decode of its largest image
composited on white ("W H\n" then RGB bytes)."""
import os
import subprocess
import sys

from PIL import Image
from rgb_reference import write_rgb


def picture(size):
    im = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    for y in range(size):
        for x in range(size):
            if x + y < size:  # the lower right triangle stays transparent
                im.putpixel((x, y), (x * 255 // size, y * 255 // size, 90, 255 if x > 2 else 128))
    return im


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    picture(48).save(os.path.join(out, "pil.ico"), sizes=[(16, 16), (48, 48), (32, 32)])
    png = os.path.join(out, "src40.png")
    picture(40).save(png)
    small = os.path.join(out, "src16.png")
    picture(16).save(small)
    subprocess.run(["/usr/bin/convert", small, png, os.path.join(out, "im.ico")], check=True)
    os.remove(png)
    os.remove(small)
    for name in ("pil", "im"):
        with Image.open(os.path.join(out, name + ".ico")) as ico:
            ico.size = max(ico.info["sizes"])
            rgba = ico.convert("RGBA")
            white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
            write_rgb(os.path.join(out, name + ".rgb"), Image.alpha_composite(white, rgba))


if __name__ == "__main__":
    main()
