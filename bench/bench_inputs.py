"""The benchmark's input files, made once in the work folder and the same on every run.

A 6000 x 4000 picture of gradients with grain (not flat, so JPEG and the encoders do real work):
picture.bmp (24-bit, 72 MB), picture.jpg, picture.v (the same pixels in vips' own format),
picture.lmd (picture.bmp cut 10 x 10 and saved as a document by the driver under test, made anew on
every run, as that program writes documents) and
picture256.gif (the gradients with less grain in 256 colours, not dithered).
"""
import os
import random
import subprocess

from PIL import Image, ImageChops

WIDTH, HEIGHT = 6000, 4000
# Raised whenever the pictures change, so that a work folder with older ones makes them anew.
RECIPE = 2


def _grain(seed, amplitude):
    noise = Image.frombytes("L", (WIDTH, HEIGHT), random.Random(seed).randbytes(WIDTH * HEIGHT))
    return noise.point(lambda v: v * amplitude // 256)


def _channel(gradient, angle, seed, grain):
    smooth = gradient.rotate(angle, Image.BICUBIC, fillcolor=96).resize((WIDTH, HEIGHT), Image.BICUBIC)
    return ImageChops.add(ImageChops.multiply(smooth, Image.new("L", smooth.size, 256 - grain)), _grain(seed, grain))


def make_picture(grain):
    """Three rotated gradients, each with grain of the given amplitude."""
    linear, radial = Image.linear_gradient("L"), Image.radial_gradient("L")
    return Image.merge("RGB", (_channel(linear, 30, 1, grain), _channel(radial, 0, 2, grain),
                               _channel(linear, 120, 3, grain)))


class Inputs:
    def __init__(self, work):
        self.dir = os.path.join(work, "inputs-%d" % RECIPE)
        self.bmp = os.path.join(self.dir, "picture.bmp")
        self.jpg = os.path.join(self.dir, "picture.jpg")
        self.vips = os.path.join(self.dir, "picture.v")
        self.lmd = os.path.join(self.dir, "picture.lmd")
        self.gif = os.path.join(self.dir, "picture256.gif")

    def make(self, driver, env):
        os.makedirs(self.dir, exist_ok=True)
        if not all(os.path.exists(p) for p in (self.bmp, self.jpg, self.vips, self.gif)):
            print("making the input pictures ...", flush=True)
            picture = make_picture(32)
            picture.save(self.bmp, "BMP")
            picture.save(self.jpg, "JPEG", quality=92, subsampling=2)
            ppm = os.path.join(self.dir, "picture.ppm")
            picture.save(ppm, "PPM")
            subprocess.run(["vips", "copy", ppm, self.vips], check=True, env=env)
            os.remove(ppm)
            # Bands of flat colour with a light speckle, as 256-colour web pictures are.
            banded = make_picture(4).quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
            banded.save(self.gif, "GIF")
        subprocess.run([driver, "save", self.bmp, "--grid", "10x10", "--doc", self.lmd], check=True, env=env)

    def source(self, path):
        """The decoded picture of an input as RGB, for the checks."""
        with Image.open(path) as image:
            return image.convert("RGB")
