#!/usr/bin/python3
"""pil_decode.py [--cmyk] FILE...: decodes each FILE with Pillow and writes FILE.rgb beside it:
"W H\n" and then the RGB bytes, rows top to bottom. With --cmyk: FILE.cmyk with Pillow's C,M,Y,K
bytes (ink amounts, 255 = full ink) instead."""
import sys

from PIL import Image

args = sys.argv[1:]
cmyk = bool(args) and args[0] == "--cmyk"
for path in args[1:] if cmyk else args:
    with Image.open(path) as im:
        if cmyk:
            out, ext = im.convert("CMYK"), ".cmyk"
        else:
            out, ext = im.convert("RGB"), ".rgb"
        with open(path + ext, "wb") as f:
            f.write(b"%d %d\n" % out.size + out.tobytes())
