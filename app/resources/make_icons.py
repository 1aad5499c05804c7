#!/usr/bin/python3
"""Draws the 13 tool-bar images (16x16 PNG) of the frame window into icons/."""
import os
from PIL import Image, ImageDraw

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
INK = (40, 40, 40, 255)
PAPER = (255, 255, 255, 255)
BLUE = (40, 90, 200, 255)
RED = (200, 40, 40, 255)
GREEN = (30, 140, 60, 255)
YELLOW = (235, 190, 40, 255)
GREY = (150, 150, 150, 255)


def canvas():
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def page(d):
    d.polygon([(3, 1), (10, 1), (13, 4), (13, 14), (3, 14)], fill=PAPER, outline=INK)
    d.line([(10, 1), (10, 4), (13, 4)], fill=INK)


def grid(d, cols=2, rows=2, box=(2, 2, 13, 13)):
    x0, y0, x1, y1 = box
    d.rectangle(box, fill=PAPER, outline=INK)
    for i in range(1, cols):
        x = x0 + (x1 - x0) * i // cols
        d.line([(x, y0), (x, y1)], fill=INK)
    for i in range(1, rows):
        y = y0 + (y1 - y0) * i // rows
        d.line([(x0, y), (x1, y)], fill=INK)


def open_folder(d):
    d.rectangle((1, 4, 12, 13), fill=YELLOW, outline=INK)
    d.rectangle((1, 3, 5, 4), fill=YELLOW, outline=INK)
    d.polygon([(3, 7), (15, 7), (12, 13), (1, 13)], fill=(250, 220, 110, 255), outline=INK)


def save(d):
    d.rectangle((1, 1, 14, 14), fill=BLUE, outline=INK)
    d.rectangle((4, 2, 11, 6), fill=PAPER, outline=INK)
    d.rectangle((4, 9, 11, 14), fill=GREY, outline=INK)


def prefs(d):
    for y, knob in ((3, 9), (8, 4), (13, 11)):
        d.line([(1, y), (14, y)], fill=INK)
        d.rectangle((knob - 1, y - 2, knob + 1, y + 2), fill=BLUE, outline=INK)


def new(d):
    page(d)
    d.line([(6, 8), (10, 8)], fill=GREEN, width=2)
    d.line([(8, 6), (8, 10)], fill=GREEN, width=2)


def generate(d):
    grid(d, 2, 2, (1, 1, 9, 9))
    d.rectangle((7, 7, 14, 14), fill=PAPER, outline=INK)
    d.polygon([(9, 9), (13, 11), (9, 13)], fill=GREEN)


def split_col(d):
    grid(d, 1, 1)
    d.line([(7, 2), (7, 13)], fill=RED, width=2)


def split_row(d):
    grid(d, 1, 1)
    d.line([(2, 7), (13, 7)], fill=RED, width=2)


def remove_col(d):
    grid(d, 2, 1)
    d.line([(4, 5), (11, 10)], fill=RED, width=2)
    d.line([(4, 10), (11, 5)], fill=RED, width=2)


def remove_row(d):
    grid(d, 1, 2)
    d.line([(5, 4), (10, 11)], fill=RED, width=2)
    d.line([(10, 4), (5, 11)], fill=RED, width=2)


def create_sub(d):
    grid(d, 2, 2)
    d.rectangle((8, 8, 15, 15), fill=PAPER, outline=BLUE)
    d.line([(9, 11), (14, 11)], fill=BLUE)
    d.line([(11, 9), (11, 14)], fill=BLUE)


def remove_sub(d):
    grid(d, 2, 2)
    d.rectangle((8, 8, 15, 15), fill=PAPER, outline=RED)
    d.line([(10, 10), (13, 13)], fill=RED)
    d.line([(10, 13), (13, 10)], fill=RED)


def edit_dialog(d):
    d.rectangle((1, 2, 14, 13), fill=PAPER, outline=INK)
    d.rectangle((1, 2, 14, 4), fill=BLUE, outline=INK)
    for y in (7, 10):
        d.line([(3, y), (12, y)], fill=GREY)


def edit_cell(d):
    grid(d, 2, 2)
    d.rectangle((3, 3, 7, 7), fill=YELLOW)
    d.line([(9, 13), (14, 8)], fill=INK, width=2)


DRAWINGS = [open_folder, save, prefs, new, generate, split_col, split_row, remove_col, remove_row,
            create_sub, remove_sub, edit_dialog, edit_cell]

if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    for index, draw in enumerate(DRAWINGS):
        img, d = canvas()
        draw(d)
        img.save(os.path.join(HERE, "%02d.png" % index))
