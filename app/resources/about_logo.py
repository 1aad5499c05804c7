#!/usr/bin/python3
"""Draws the About box logo (175x60 PNG): a picture cut into a grid of slices, and the program name."""
import os
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 175, 60
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

img = Image.new("RGB", (W, H), (255, 255, 255))
d = ImageDraw.Draw(img)

# A small landscape: sky, sun and hills, cut by slice lines.
pic = (4, 4, 60, 56)
for y in range(pic[1], pic[3]):
    t = (y - pic[1]) / (pic[3] - pic[1])
    d.line([(pic[0], y), (pic[2] - 1, y)], fill=(int(90 + 120 * t), int(150 + 80 * t), 235))
d.ellipse((38, 10, 50, 22), fill=(250, 210, 60))
d.polygon([(4, 56), (4, 40), (22, 30), (40, 42), (60, 34), (60, 56)], fill=(60, 150, 70))
d.polygon([(4, 56), (4, 48), (30, 42), (60, 50), (60, 56)], fill=(40, 120, 55))
for x in (22, 40):
    d.line([(x, pic[1]), (x, pic[3] - 1)], fill=(255, 255, 255), width=1)
for y in (22, 38):
    d.line([(pic[0], y), (pic[2] - 1, y)], fill=(255, 255, 255), width=1)
d.rectangle((pic[0] - 1, pic[1] - 1, pic[2], pic[3]), outline=(40, 40, 40))

# The name, with a thread under it.
d.text((68, 6), "Wendmoor", font=ImageFont.truetype(FONT, 13), fill=(120, 120, 120))
d.text((67, 21), "Gridloom", font=ImageFont.truetype(FONT, 19), fill=(30, 70, 160))
d.line([(x, 49 + (2 if i % 2 else -2)) for i, x in enumerate(range(68, 170, 4))], fill=(200, 60, 60), width=1)

img.save(os.path.join(HERE, "about_logo.png"), optimize=True)
