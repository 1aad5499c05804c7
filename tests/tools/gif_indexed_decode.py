#!/usr/bin/python3
"""Independent GIF check for the tests: gif_indexed_decode.py IN OUT

Decodes the first frame of the GIF IN with Pillow and writes OUT: a text line
"WIDTH HEIGHT TRANSPARENT" (the transparency index, or -1 without one), then the pixels as
R,G,B bytes, then the palette index of every pixel, rows top to bottom.
"""
import sys

from PIL import Image


def main():
    src, dst = sys.argv[1], sys.argv[2]
    with Image.open(src) as im:
        im.load()
        if im.mode != "P":
            raise SystemExit("not a palette image: " + im.mode)
        transparent = im.info.get("transparency", -1)
        indices = im.tobytes()
        rgb = im.convert("RGB").tobytes()
        with open(dst, "wb") as f:
            f.write(("%d %d %d\n" % (im.width, im.height, transparent)).encode("ascii"))
            f.write(rgb)
            f.write(indices)


if __name__ == "__main__":
    main()
