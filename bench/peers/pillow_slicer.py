"""Pillow as a slicer: opens a picture, loads it, and saves its crops row by row as DIR/PREFIX_N.EXT.

    pillow_slicer.py open IN
    pillow_slicer.py slice IN COLS ROWS DIR PREFIX bmp|jpeg [QUALITY]

JPEG slices use 4:2:0 chroma subsampling, libjpeg's own default for colour pictures.
"""
import sys

from PIL import Image


def main(argv):
    image = Image.open(argv[2])
    image.load()
    if argv[1] == "open":
        print("opened %dx%d" % image.size)
        return
    cols, rows, folder, prefix, kind = int(argv[3]), int(argv[4]), argv[5], argv[6], argv[7]
    width, height = image.size
    number = 0
    for r in range(rows):
        for c in range(cols):
            box = (width * c // cols, height * r // rows, width * (c + 1) // cols, height * (r + 1) // rows)
            slice_ = image.crop(box)
            if kind == "jpeg":
                slice_.save("%s/%s_%d.jpg" % (folder, prefix, number), "JPEG", quality=int(argv[8]), subsampling=2)
            else:
                slice_.save("%s/%s_%d.bmp" % (folder, prefix, number), "BMP")
            number += 1


if __name__ == "__main__":
    main(sys.argv)
