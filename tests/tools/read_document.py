#!/usr/bin/python3
"""Reads a document file (.lmd) from its file layout and prints it as JSON: version, picture (width,
height, bits per pixel and the pixels as hex R,G,B top-down), heights, widths, cells
([HREF, HasHREF, ImgText, HasImgText, IsSubDoc], texts as stored) and the nested sub-documents.

Usage: read_document.py FILE

Layout: see make_documents.py. Only what our writer is meant to produce is accepted: version 3, a
zlib-compressed BI_RGB bitmap of 1, 4, 8, 24 or 32 bits, and well-formed fields; anything else
stops with an error.
"""
import json
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError('data end at %d, %d bytes wanted' % (self.pos, n))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def text(self):
        return self.take(self.i32()).decode('utf-8')

    def boolean(self):
        v = self.i32()
        if v not in (0, 1):
            raise ValueError('Boolean written as %d' % v)
        return v == 1


def decode_bmp(b):
    if b[:2] != b'BM':
        raise ValueError('not a BMP')
    file_size, _, _, offset = struct.unpack('<iHHi', b[2:14])
    if file_size != len(b):
        raise ValueError('BMP size field %d, file %d' % (file_size, len(b)))
    hsize, w, h, planes, bpp, comp = struct.unpack('<iiiHHi', b[14:34])
    if hsize != 40 or comp != 0 or h <= 0:
        raise ValueError('unexpected BMP header')
    colors = struct.unpack('<i', b[46:50])[0] or (1 << bpp if bpp <= 8 else 0)
    palette = [b[54 + 4 * i:54 + 4 * i + 4] for i in range(colors if bpp <= 8 else 0)]
    stride = (w * bpp + 31) // 32 * 4
    out = bytearray()
    for y in range(h):
        row = b[offset + (h - 1 - y) * stride:offset + (h - y) * stride]
        for x in range(w):
            if bpp == 24:
                bb, g, r = row[3 * x:3 * x + 3]
            elif bpp == 32:
                bb, g, r = row[4 * x:4 * x + 3]
            else:
                bit = x * bpp
                idx = (row[bit // 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1)
                bb, g, r = palette[idx][:3]
            out += bytes((r, g, bb))
    return {'width': w, 'height': h, 'bpp': bpp, 'rgb': out.hex()}


def read_document(data):
    r = Reader(data)
    if r.i32() != 1:
        raise ValueError('magic')
    version = r.i32()
    if version != 3:
        raise ValueError('version %d' % version)
    doc = {'version': version, 'picture': None}
    flag = r.i32()
    if flag == 1:
        packed = r.take(r.i32())
        if packed[:2] != b'\x78\xda':
            raise ValueError('zlib header %s' % packed[:2].hex())
        d = zlib.decompressobj()
        bmp = d.decompress(packed)
        if not d.eof or d.unused_data:
            raise ValueError('zlib stream does not fill the picture data')
        doc['picture'] = decode_bmp(bmp)
    elif flag != 0:
        raise ValueError('picture flag %d' % flag)
    rows = r.i32()
    doc['heights'] = [r.i32() for _ in range(rows)]
    cols = r.i32()
    doc['widths'] = [r.i32() for _ in range(cols)]
    if r.i32() != rows or r.i32() != cols:
        raise ValueError('repeated counts')
    cells = []
    flagged = 0
    for _ in range(rows):
        line = []
        for _ in range(cols):
            c = [r.text(), r.boolean(), r.text(), r.boolean(), r.boolean()]
            flagged += c[4]
            line.append(c)
        cells.append(line)
    doc['cells'] = cells
    count = r.i32()
    if count != flagged:
        raise ValueError('sub-document count %d, %d flagged cells' % (count, flagged))
    doc['subdocs'] = [read_document(r.take(r.i32())) for _ in range(count)]
    if r.pos != len(data):
        raise ValueError('%d bytes after the document' % (len(data) - r.pos))
    return doc


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    json.dump(read_document(data), sys.stdout)


if __name__ == '__main__':
    main()
