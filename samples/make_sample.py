#!/usr/bin/python3
"""Draws samples/banner.jpg, a 480x240 web-page banner to try Gridloom on."""
import os
from PIL import Image, ImageDraw

W, H = 480, 240
img = Image.new("RGB", (W, H))
d = ImageDraw.Draw(img)
for y in range(H):
    t = y / (H - 1)
    d.line([(0, y), (W, y)], fill=(int(30 + 40 * t), int(70 + 90 * t), int(150 + 80 * t)))
d.ellipse((360, 24, 440, 104), fill=(250, 210, 70))
d.polygon([(0, 240), (120, 120), (230, 240)], fill=(40, 110, 60))
d.polygon([(150, 240), (300, 100), (450, 240)], fill=(30, 90, 50))
buttons = ["Home", "Gallery", "About", "Contact"]
for i, _ in enumerate(buttons):
    x0 = 20 + i * 115
    d.rounded_rectangle((x0, 190, x0 + 100, 225), radius=8, fill=(245, 245, 240), outline=(60, 60, 60), width=2)
    d.rectangle((x0 + 15, 203, x0 + 85, 211), fill=(90 + 40 * i, 60, 160 - 30 * i))
d.rectangle((20, 20, 300, 70), fill=(255, 255, 255))
for i in range(7):
    d.rectangle((32 + i * 38, 32, 58 + i * 38, 58), fill=(200 - 20 * i, 40 + 25 * i, 60 + 20 * i))
img.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "banner.jpg"), quality=90)
