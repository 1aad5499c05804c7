"""Checks that ours and a peer wrote equivalent slices; each check raises CheckFailed with the reason.

BMP and GIF slices must hold exactly the pixels of their region of the source picture. JPEG slices
must carry the same quantisation tables and sampling factors as the peer's (the same quality and
subsampling) and be a fair likeness of their region.
"""
import math
import os
import struct

from PIL import Image, ImageChops, ImageStat


class CheckFailed(Exception):
    pass


def even_boxes(width, height, cols, rows):
    """The regions of an even cut, row by row (the order of the slice numbers)."""
    return [(width * c // cols, height * r // rows, width * (c + 1) // cols, height * (r + 1) // rows)
            for r in range(rows) for c in range(cols)]


def _open_rgb(path, box):
    if not os.path.exists(path):
        raise CheckFailed("missing " + path)
    with Image.open(path) as image:
        if image.size != (box[2] - box[0], box[3] - box[1]):
            raise CheckFailed("%s is %dx%d, its region %s" % ((path,) + image.size + (box,)))
        return image.convert("RGB")


def pixels_exact(source, boxes, paths):
    for box, path in zip(boxes, paths):
        if _open_rgb(path, box).tobytes() != source.crop(box).tobytes():
            raise CheckFailed("%s differs from its region %s of the source" % (path, box))


def psnr(a, b):
    mse = sum(v * v for v in ImageStat.Stat(ImageChops.difference(a, b)).rms) / 3
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def jpeg_settings(path):
    """(frame marker, [(h, v, quantisation table) per component]) read from the file's segments."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8":
        raise CheckFailed(path + " is not a JPEG file")
    tables, frame, components, at = {}, None, [], 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        body = data[at + 4:at + 2 + length]
        if marker == 0xDB:
            i = 0
            while i < len(body):
                precision, table = body[i] >> 4, body[i] & 15
                size = 128 if precision else 64
                values = body[i + 1:i + 1 + size]
                tables[table] = struct.unpack(">64H", values) if precision else tuple(values)
                i += 1 + size
        elif 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            frame = marker
            for k in range(body[5]):
                cid, hv, tq = body[6 + 3 * k:9 + 3 * k]
                components.append((hv >> 4, hv & 15, tq))
        elif marker == 0xDA:
            break
        at += 2 + length
    if frame is None:
        raise CheckFailed(path + " has no frame header")
    return frame, [(h, v, tables.get(tq)) for h, v, tq in components]


def jpeg_equivalent(source, boxes, ours, theirs, floor=25.0):
    """Returns (slices with identical bytes, lowest PSNR of ours and of the peer's against the
    source). A slice of ours below the floor, or more than 1 dB further from its region than the
    peer's, fails."""
    same, worst_ours, worst_peer = 0, 99.0, 99.0
    for box, a, b in zip(boxes, ours, theirs):
        mine, peer = jpeg_settings(a), jpeg_settings(b)
        if mine != peer:
            raise CheckFailed("%s and %s differ in frame, sampling or quantisation: %s / %s" %
                              (a, b, _describe(mine), _describe(peer)))
        region = source.crop(box)
        to_ours, to_peer = psnr(_open_rgb(a, box), region), psnr(_open_rgb(b, box), region)
        if to_ours < floor or to_ours < to_peer - 1.0:
            raise CheckFailed("%s is %.1f dB from its region, the peer's %.1f dB" % (a, to_ours, to_peer))
        worst_ours, worst_peer = min(worst_ours, to_ours), min(worst_peer, to_peer)
        with open(a, "rb") as fa, open(b, "rb") as fb:
            same += fa.read() == fb.read()
    return same, worst_ours, worst_peer


def _describe(settings):
    frame, components = settings
    return "SOF%d %s q0=%s" % (frame - 0xC0, [(h, v) for h, v, _ in components],
                               components[0][2][:4] if components and components[0][2] else None)
