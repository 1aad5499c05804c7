#!/usr/bin/python3
"""Writes the large seeds of the fuzz targets: GIFs of many frames and of many extensions, and a
settings file of many values. Each stays within its target's longest input (scripts/fuzz).
Run from anywhere: fuzz/make_seeds.py"""
import json
import os
import struct

SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")

# Logical screen 1 x 1 with a global table of two colours (black, white).
HEADER = b"GIF89a" + struct.pack("<HH", 1, 1) + bytes([0x80, 0, 0]) + bytes([0, 0, 0, 255, 255, 255])
# A 1 x 1 image: code size 2, the codes clear, 1, end.
IMAGE = bytes([0x2C]) + struct.pack("<HHHH", 0, 0, 1, 1) + bytes([0, 2, 2, 0x4C, 0x01, 0])
LOOP = b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"


def control(delay, disposal, transparent):
    packed = (disposal << 2) | (1 if transparent is not None else 0)
    return b"\x21\xF9\x04" + bytes([packed]) + struct.pack("<H", delay) + bytes([transparent or 0, 0])


def write(path, data, longest):
    assert len(data) <= longest, path
    with open(os.path.join(SEEDS, path), "wb") as f:
        f.write(data)


def many_frames(count):
    # Frames with each disposal and, every other one, a transparent colour.
    body = b"".join(control(1 + i % 3, i % 4, 1 if i % 2 else None) + IMAGE for i in range(count // 2))
    return HEADER + LOOP + body + IMAGE * (count - count // 2) + b"\x3B"


def many_extensions(count):
    # Comments in front of one image, then a frame of extensions alone.
    return HEADER + b"\x21\xFE\x00" * count + control(5, 2, 0) + IMAGE + b"\x21\xFE\x01x\x00" * 30 + b"\x3B"


def many_values(count):
    values = [{"name": "v%d" % i, "type": ("text", "dword", "binary")[i % 3],
               "data": ("t%d" % i, i, "%02x" % (i % 256))[i % 3]} for i in range(count)]
    key = {"name": "Gridloom", "values": values, "keys": []}
    root = {"values": [], "keys": [{"name": "Software", "values": [], "keys": [key]}]}
    return json.dumps({"format": "Wendmoor registry", "version": 1, "root": root},
                      separators=(",", ":")).encode()


write("gif/many_frames.gif", many_frames(100), 256 << 10)
write("gif/many_extensions.gif", many_extensions(300), 256 << 10)
write("settings/many_values.json", many_values(1400), 64 << 10)
