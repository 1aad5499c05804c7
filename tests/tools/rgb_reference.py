"""Pillow's decodes as the tests read them: "W H\n", then the RGB bytes, rows top to bottom."""
import os

from PIL import Image


def write_rgb(path, image):
    """Writes image (any mode Pillow converts to RGB) to path in the reference form."""
    rgb = image.convert("RGB")
    with open(path, "wb") as f:
        f.write(b"%d %d\n" % rgb.size + rgb.tobytes())


def write_decodes(folder, extension):
    """Beside each NAME<extension> in folder: NAME.rgb, Pillow's decode of it."""
    for name in sorted(os.listdir(folder)):
        if name.endswith(extension):
            with Image.open(os.path.join(folder, name)) as pic:
                write_rgb(os.path.join(folder, name[: -len(extension)] + ".rgb"), pic)
