#!/usr/bin/python3
"""Independent decoder for the tests: decode_image.py IN OUT [IN OUT ...]

Decodes each IN with Pillow and writes its OUT: one text line "FORMAT WIDTH HEIGHT PROGRESSIVE INTERLACED"
followed by the pixels as R,G,B bytes, rows top to bottom.
"""
import sys

from PIL import Image


def decode(src, dst):
    with Image.open(src) as im:
        im.load()
        progressive = 1 if (im.info.get("progressive") or im.info.get("progression")) else 0
        interlaced = 1 if im.info.get("interlace") else 0
        fmt = im.format
        rgb = im.convert("RGB")
        head = "%s %d %d %d %d\n" % (fmt, rgb.width, rgb.height, progressive, interlaced)
        with open(dst, "wb") as f:
            f.write(head.encode("ascii"))
            f.write(rgb.tobytes())


def main():
    args = sys.argv[1:]
    for i in range(0, len(args) - 1, 2):
        decode(args[i], args[i + 1])


if __name__ == "__main__":
    main()
