#!/usr/bin/python3
"""pil_decode.py FILE...: decodes each FILE with Pillow and writes FILE.rgb beside it:
"W H\n" and then the RGB bytes, rows top to bottom."""
import sys

from PIL import Image

for path in sys.argv[1:]:
    with Image.open(path) as im:
        rgb = im.convert("RGB")
        with open(path + ".rgb", "wb") as f:
            f.write(b"%d %d\n" % rgb.size + rgb.tobytes())
