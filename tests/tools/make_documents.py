#!/usr/bin/python3
"""Builds document files (.lmd) of every version, sound and damaged, straight from the file layout,
and a manifest.json saying what reading each must give.

Usage: make_documents.py OUTDIR          the test documents and manifest.json
       make_documents.py --seeds OUTDIR  a few small documents to seed the fuzz target

Layout: little-endian int32 fields. magic 1, version, picture flag; when the flag is 1 the picture
size N and N bytes (a BMP file; zlib from version 1 on); row count R and R heights; column count C and
C widths; R and C again; R x C cells row by row (versions 2-3: text HREF, bool HasHREF, text ImgText,
bool HasImgText, bool IsSubDoc; 0-1: text HREF); sub-document count S; per sub-document cell an int32
size M and M bytes of a nested document. A text is an int32 length and its bytes, an empty text
written as one space. A bool is an int32 whose lowest byte tells.
"""
import json
import os
import struct
import sys
import zlib


def i32(v):
    return struct.pack('<i', v)


def text(s):
    b = s.encode('utf-8') if s else b' '
    return i32(len(b)) + b


def raw_text(b):
    return i32(len(b)) + b


def rgb24(x, y):
    return ((x * 7) % 256, (y * 13) % 256, ((x + y) * 3) % 256)


def pal8_entry(i):
    return ((i * 5) % 256, 255 - i, i)  # r, g, b


def pal8_index(x, y):
    return (x * 3 + y * 5) % 256


def bmp(w, h, kind):
    """A bottom-up BI_RGB bitmap file."""
    if kind == 'rgb24':
        bpp, palette = 24, b''
    else:
        bpp = 8
        palette = b''.join(bytes((b, g, r, 0)) for r, g, b in (pal8_entry(i) for i in range(256)))
    stride = (w * bpp + 31) // 32 * 4
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            if kind == 'rgb24':
                r, g, b = rgb24(x, y)
                row += bytes((b, g, r))
            else:
                row.append(pal8_index(x, y))
        row += b'\0' * (stride - len(row))
        rows.append(bytes(row))
    pixels = b''.join(rows)
    offset = 14 + 40 + len(palette)
    info = struct.pack('<iiiHHiiiiii', 40, w, h, 1, bpp, 0, len(pixels), 2835, 2835,
                       256 if bpp == 8 else 0, 0)
    head = b'BM' + struct.pack('<iHHi', offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def cell(href='', has_href=False, img='', has_img=False, sub=False):
    return [href, has_href, img, has_img, sub]


def cells_bytes(version, cells):
    out = b''
    for row in cells:
        for c in row:
            if version >= 2:
                href, hh, img, hi, sub = c
                out += (raw_text(href) if isinstance(href, bytes) else text(href))
                out += i32(hh if isinstance(hh, int) and not isinstance(hh, bool) else int(hh))
                out += text(img) + i32(int(hi)) + i32(int(sub))
            else:
                href = c[0]
                out += raw_text(href) if isinstance(href, bytes) else text(href)
    return out


def document(version, heights, widths, cells, picture=None, flag=None, pic_size=None, pic_tail=b'',
             rows_again=None, cols_again=None, blocks=None, sub_count=None, tail=b''):
    out = i32(1) + i32(version)
    if picture is None:
        out += i32(0 if flag is None else flag)
    else:
        data = picture if version == 0 else zlib.compress(picture, 9)
        data += pic_tail
        out += i32(1 if flag is None else flag) + i32(len(data) if pic_size is None else pic_size) + data
    out += i32(len(heights)) + b''.join(i32(h) for h in heights)
    out += i32(len(widths)) + b''.join(i32(w) for w in widths)
    out += i32(len(heights) if rows_again is None else rows_again)
    out += i32(len(widths) if cols_again is None else cols_again)
    out += cells_bytes(version, cells)
    if blocks is not None:
        out += i32(len(blocks) if sub_count is None else sub_count)
        for b in blocks:
            out += (i32(len(b)) + b) if isinstance(b, bytes) else b[1]
    return out + tail


def empty_cells(rows, cols):
    return [[cell() for _ in range(cols)] for _ in range(rows)]


def expected_cells(version, cells):
    """What reading gives: one-space texts empty, version 0-1 links on when present."""
    def clean(s):
        if isinstance(s, bytes):
            s = s.decode('utf-8')
        return '' if s == ' ' else s
    out = []
    for row in cells:
        line = []
        for c in row:
            href = clean(c[0])
            if version >= 2:
                hh = c[1]
                hh = bool(hh & 0xFF) if isinstance(hh, int) and not isinstance(hh, bool) else bool(hh)
                line.append([href, hh, clean(c[2]), bool(c[3]), bool(c[4])])
            else:
                line.append([href, href != '', '', False, False])
        out.append(line)
    return out


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    manifest = []

    def ok(name, data, picture, heights, widths, cells, subdocs=()):
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)
        manifest.append({'file': name, 'ok': True, 'picture': picture, 'heights': heights,
                         'widths': widths, 'cells': cells, 'subdocs': list(subdocs)})

    def bad(name, data, message):
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)
        manifest.append({'file': name, 'ok': False, 'error': message})

    # Version 0 and 1: links only; one-space and empty links read as empty.
    pic30 = bmp(30, 20, 'rgb24')
    old_cells = [[cell('corner'), cell(''), cell('top')],
                 [cell(' '), cell('a.html'), cell('b c.html')],
                 [cell('left'), cell(''), cell('last.html')]]
    for v in (0, 1):
        ok('v%d.lmd' % v, document(v, [17, 8, 12], [17, 10, 20], old_cells, picture=pic30),
           {'w': 30, 'h': 20, 'kind': 'rgb24'}, [17, 8, 12], [17, 10, 20], expected_cells(v, old_cells))

    # Version 2: a palette picture, texts with spaces, a link switched off with its text kept,
    # Booleans read from their lowest byte, and a sub-document at (1, 1).
    pic40p = bmp(40, 30, 'pal8')
    sub_cells = [[cell(), cell(), cell()], [cell(), cell('in.html', True), cell('', False, 'alt', True)]]
    block = document(3, [17, 12], [17, 5, 15], sub_cells, blocks=[])
    v2_cells = [[cell(), cell(), cell()],
                [cell('', 0x100, 'alt text', True), cell('', False, '', False, True),
                 cell('two words', 0x201, 'more words here', True)],
                [cell(), cell('x.html', False, 'kept text', False), cell('z', True)]]
    ok('v2.lmd', document(2, [17, 12, 18], [17, 20, 20], v2_cells, picture=pic40p, blocks=[block]),
       {'w': 40, 'h': 30, 'kind': 'pal8'}, [17, 12, 18], [17, 20, 20], expected_cells(2, v2_cells),
       [{'row': 1, 'col': 1, 'heights': [17, 12], 'widths': [17, 5, 15],
         'cells': expected_cells(3, sub_cells)}])

    # Version 3: sub-documents at (1, 2) and (2, 1), a header of 20, bytes after the zlib stream.
    pic40 = bmp(40, 30, 'rgb24')
    v3_cells = empty_cells(3, 3)
    v3_cells[1][2] = cell('', False, '', False, True)
    v3_cells[2][1] = cell('', False, '', False, True)
    v3_cells[2][2] = cell('page.html', True, 'a picture', True)
    v3_cells[0][0] = cell('hdr', True, 'h', False)
    b12 = document(3, [17, 4, 6], [17, 25], empty_cells(3, 2), blocks=[])
    b21_cells = empty_cells(2, 3)
    b21_cells[1][2] = cell('deep.html', True)
    b21 = document(3, [17, 20], [17, 7, 8], b21_cells, blocks=[])
    ok('v3.lmd', document(3, [20, 10, 20], [20, 15, 25], v3_cells, picture=pic40, pic_tail=b'JUNKJUNK',
                          blocks=[b12, b21]),
       {'w': 40, 'h': 30, 'kind': 'rgb24'}, [20, 10, 20], [20, 15, 25], expected_cells(3, v3_cells),
       [{'row': 1, 'col': 2, 'heights': [17, 4, 6], 'widths': [17, 25], 'cells': expected_cells(3, empty_cells(3, 2))},
        {'row': 2, 'col': 1, 'heights': [17, 20], 'widths': [17, 7, 8], 'cells': expected_cells(3, b21_cells)}])

    plain = empty_cells(2, 3)
    plain[1][1] = cell('a', True)
    exp_plain = expected_cells(3, plain)
    # Ends right after the cells; a count of 0 with bytes after it.
    ok('v3_no_count.lmd', document(3, [17, 30], [17, 10, 30], plain, picture=pic40),
       {'w': 40, 'h': 30, 'kind': 'rgb24'}, [17, 30], [17, 10, 30], exp_plain)
    ok('v3_zero_count.lmd', document(3, [17, 30], [17, 10, 30], plain, picture=pic40, blocks=[], tail=b'xyzw'),
       {'w': 40, 'h': 30, 'kind': 'rgb24'}, [17, 30], [17, 10, 30], exp_plain)
    # A picture flag other than 1 is no picture: a nested block read as a main document lacks one.
    bad('flag2.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), flag=2), 'The document has no picture')

    # Sub-document blocks that need repair. The main grid: widths 17, 20, 20; heights 17, 15, 15.
    def with_sub(block_bytes, extra_cells=None, more_blocks=()):
        cells = empty_cells(3, 3)
        cells[1][1] = cell('', False, '', False, True)
        for (r, c), v in (extra_cells or {}).items():
            cells[r][c] = v
        return cells, document(3, [17, 15, 15], [17, 20, 20], cells, picture=pic40,
                               blocks=[block_bytes] + list(more_blocks))

    main_pic = {'w': 40, 'h': 30, 'kind': 'rgb24'}
    # Widths 5 + 5 over a 20-pixel cell: the last column absorbs (5, 15); heights 10 + 10 over 15 (10, 5).
    c, d = with_sub(document(3, [17, 10, 10], [17, 5, 5], empty_cells(3, 3), blocks=[]))
    ok('repair_absorb.lmd', d, main_pic, [17, 15, 15], [17, 20, 20], expected_cells(3, c),
       [{'row': 1, 'col': 1, 'heights': [17, 10, 5], 'widths': [17, 5, 15], 'cells': expected_cells(3, empty_cells(3, 3))}])
    # 30 + 5 over 20 cannot be absorbed: one slice, keeping the cells that still have a place.
    bc = empty_cells(2, 3)
    bc[1][1] = cell('kept.html', True, 'kept', True)
    bc[1][2] = cell('gone.html', True)
    c, d = with_sub(document(3, [17, 15], [19, 30, 5], bc, blocks=[]))
    ok('repair_slice.lmd', d, main_pic, [17, 15, 15], [17, 20, 20], expected_cells(3, c),
       [{'row': 1, 'col': 1, 'heights': [17, 15], 'widths': [19, 20],
         'cells': expected_cells(3, [bc[0][:2], bc[1][:2]])}])
    # A nested block that flags its own cells: the flags are cleared.
    nc = empty_cells(2, 2)
    nc[1][1] = cell('n', True, '', False, True)
    c, d = with_sub(document(3, [17, 15], [17, 20], nc, blocks=[]))
    nexp = expected_cells(3, nc)
    nexp[1][1][4] = False
    ok('repair_nested.lmd', d, main_pic, [17, 15, 15], [17, 20, 20], expected_cells(3, c),
       [{'row': 1, 'col': 1, 'heights': [17, 15], 'widths': [17, 20], 'cells': nexp}])
    # A header cell flagged: its block is passed over, the next block stays in step.
    hdr_cells = empty_cells(3, 3)
    hdr_cells[0][2] = cell('', False, '', False, True)
    hdr_cells[1][1] = cell('', False, '', False, True)
    hdr_block = document(3, [17, 99], [17, 99], empty_cells(2, 2), blocks=[])
    good_block = document(3, [17, 6, 9], [17, 20], empty_cells(3, 2), blocks=[])
    hexp = expected_cells(3, hdr_cells)
    hexp[0][2][4] = False
    ok('header_subdoc.lmd', document(3, [17, 15, 15], [17, 20, 20], hdr_cells, picture=pic40,
                                     blocks=[hdr_block, good_block]),
       main_pic, [17, 15, 15], [17, 20, 20], hexp,
       [{'row': 1, 'col': 1, 'heights': [17, 6, 9], 'widths': [17, 20], 'cells': expected_cells(3, empty_cells(3, 2))}])
    # A block with a picture of its own: the sub-document keeps the cut from its cell.
    c, d = with_sub(document(3, [17, 15], [17, 20], empty_cells(2, 2), picture=bmp(3, 3, 'rgb24'), blocks=[]))
    ok('block_picture.lmd', d, main_pic, [17, 15, 15], [17, 20, 20], expected_cells(3, c),
       [{'row': 1, 'col': 1, 'heights': [17, 15], 'widths': [17, 20], 'cells': expected_cells(3, empty_cells(2, 2))}])

    # Damaged files.
    good = document(3, [17, 30], [17, 40], empty_cells(2, 2), picture=pic40, blocks=[])
    bad('magic0.lmd', i32(0) + good[4:], 'Invalid File Format')
    bad('version4.lmd', i32(1) + i32(4) + good[8:], 'Invalid File Format')
    bad('version_minus1.lmd', i32(1) + i32(-1) + good[8:], 'Invalid File Format')
    bad('empty.lmd', b'', 'Stream read error')
    bad('inside_magic.lmd', b'\x01\x00', 'Stream read error')
    bad('inside_cell.lmd', good[:len(good) - 4 - 22 * 2 - 2], 'Stream read error')
    bad('inside_text.lmd', good[:len(good) - 4 - 22 * 3 - 19], 'Stream read error')
    lead = i32(1) + i32(3) + i32(1) + i32(len(zlib.compress(pic40, 9))) + zlib.compress(pic40, 9)
    bad('inside_heights.lmd', lead + i32(2) + i32(17) + b'\x1e\x00', 'Stream read error')
    bad('inside_count.lmd', good[:-2], 'Stream read error')
    bad('negative_rows.lmd', lead + i32(-3) + i32(2) + i32(17) + i32(40) + i32(-3) + i32(2), 'Invalid File Format')
    bad('rows_beyond_data.lmd', lead + i32(1000) + i32(17) + i32(30) + i32(2) + i32(17) + i32(40), 'Stream read error')
    bad('huge_rows.lmd', lead + i32(0x7FFFFFFF) + i32(17) + i32(30), 'Invalid File Format')
    bad('negative_cols.lmd', lead + i32(2) + i32(17) + i32(30) + i32(-1) + i32(2) + i32(-1), 'Invalid File Format')
    marker = 'NEGLEN'
    nc = empty_cells(2, 2)
    nc[1][1] = cell(marker)
    neg = document(3, [17, 30], [17, 40], nc, picture=pic40, blocks=[])
    bad('negative_text.lmd', neg.replace(raw_text(marker.encode()), i32(-6) + marker.encode()), 'Invalid File Format')
    bad('text_beyond.lmd', neg.replace(raw_text(marker.encode()), i32(1 << 30) + marker.encode()), 'Stream read error')
    bad('counts_differ.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), picture=pic40, rows_again=3,
                                      blocks=[]), 'Invalid File Format')
    bad('cols_differ.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), picture=pic40, cols_again=1,
                                    blocks=[]), 'Invalid File Format')
    bad('picture_size0.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), picture=pic40, pic_size=0),
        'Invalid File Format')
    bad('picture_negative.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), picture=pic40, pic_size=-5),
        'Invalid File Format')
    bad('picture_beyond.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), picture=pic40,
                                       pic_size=10 ** 8), 'Stream read error')
    bad('picture_flag_no_size.lmd', i32(1) + i32(3) + i32(1), 'Stream read error')
    bad('bad_zlib.lmd', i32(1) + i32(3) + i32(1) + i32(6) + b'\x78\xda\xff\xff\xff\xff'
        + document(3, [17, 30], [17, 40], empty_cells(2, 2))[12:], 'error')
    bad('not_bmp.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), picture=b'NOTABITMAP' * 10),
        'Bitmap image is not valid')
    bad('empty_picture.lmd', document(3, [17, 0], [17, 0], empty_cells(2, 2), picture=bmp(0, 0, 'rgb24'), blocks=[]),
        'The picture is empty')
    bad('no_picture.lmd', document(3, [17, 30], [17, 40], empty_cells(2, 2), blocks=[]), 'The document has no picture')
    bad('one_row.lmd', document(3, [17], [17, 40], empty_cells(1, 2), picture=pic40, blocks=[]),
        'The document has no slices')
    bad('widths_off.lmd', document(3, [17, 30], [17, 39], empty_cells(2, 2), picture=pic40, blocks=[]),
        "The document's cut lines do not fit its picture")
    bad('heights_off.lmd', document(3, [17, 31], [17, 40], empty_cells(2, 2), picture=pic40, blocks=[]),
        "The document's cut lines do not fit its picture")
    bad('negative_width.lmd', document(3, [17, 30], [17, 50, -10], empty_cells(2, 3), picture=pic40, blocks=[]),
        "The document's cut lines do not fit its picture")
    bad('negative_header.lmd', document(3, [-17, 30], [17, 40], empty_cells(2, 2), picture=pic40, blocks=[]),
        "The document's cut lines do not fit its picture")
    flagged = empty_cells(2, 2)
    flagged[1][1] = cell('', False, '', False, True)
    bad('flag_no_blocks.lmd', document(3, [17, 30], [17, 40], flagged, picture=pic40, blocks=[]),
        'Invalid File Format')
    bad('flag_no_count.lmd', document(3, [17, 30], [17, 40], flagged, picture=pic40), 'Invalid File Format')
    two = empty_cells(2, 3)
    two[1][1] = cell('', False, '', False, True)
    two[1][2] = cell('', False, '', False, True)
    one_block = document(3, [17, 30], [17, 20], empty_cells(2, 2), blocks=[])
    bad('missing_block.lmd', document(3, [17, 30], [17, 20, 20], two, picture=pic40, blocks=[one_block],
                                      sub_count=2), 'Invalid File Format')
    bad('block_size0.lmd', document(3, [17, 30], [17, 40], flagged, picture=pic40, blocks=[(0, i32(0))],
                                    sub_count=1), 'Invalid File Format')
    bad('block_short.lmd', document(3, [17, 30], [17, 40], flagged, picture=pic40,
                                    blocks=[(0, i32(500) + one_block)], sub_count=1), 'Stream read error')
    bad('block_damaged.lmd', document(3, [17, 30], [17, 40], flagged, picture=pic40,
                                      blocks=[i32(7) + one_block[4:]]), 'Invalid File Format')
    bad('block_cut.lmd', document(3, [17, 30], [17, 40], flagged, picture=pic40,
                                  blocks=[one_block[:30]]), 'Stream read error')

    with open(os.path.join(out_dir, 'manifest.json'), 'w') as f:
        json.dump(manifest, f, indent=1)


def seeds(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    pic = bmp(4, 3, 'rgb24')
    cells = empty_cells(2, 3)
    cells[1][1] = cell('a.html', True, 'alt', True)
    cells[1][2] = cell('', False, '', False, True)
    block = document(3, [17, 1, 2], [17, 2], empty_cells(3, 2), blocks=[])
    files = {
        'v0.lmd': document(0, [17, 3], [17, 1, 3], [[cell('x')] * 3, [cell('y')] * 3], picture=pic),
        'v1.lmd': document(1, [17, 3], [17, 1, 3], [[cell('x')] * 3, [cell('')] * 3], picture=pic),
        'v2_pal.lmd': document(2, [17, 3], [17, 4], empty_cells(2, 2), picture=bmp(4, 3, 'pal8'), blocks=[]),
        'v3_subdoc.lmd': document(3, [17, 3], [17, 2, 2], cells, picture=pic, blocks=[block]),
        'block.lmd': block,
        # A sub-document block that carries a picture of its own, which the reader passes over.
        'v3_block_picture.lmd': document(3, [17, 3], [17, 2, 2], cells, picture=pic,
                                         blocks=[document(3, [17, 3], [17, 2], empty_cells(2, 2), picture=pic,
                                                          blocks=[])]),
    }
    for name, data in files.items():
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    if sys.argv[1] == '--seeds':
        seeds(sys.argv[2])
    else:
        main()
