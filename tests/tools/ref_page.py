#!/usr/bin/python3
"""Reference writer for the generated HTML page, written from the page format.

Writes the expected page of each case below to <out>/<case>.html (default: tests/fixtures/pages).
The cases describe grids (column widths, row heights, cells, settings); the C++ tests build the same
grids and compare the program's page with these files byte for byte.

Page format:
  <HTML> CRLF <BODY> CRLF
  <table border="0" width="P" cellspacing="0" cellpadding="0"> CRLF      (P = picture width)
  per row: I<tr> ... I</tr>                                               (I = Indent spaces)
  per cell: II + image entry, or for a sub-document
            II<td width="W"> CRLF + nested table + II</td> CRLF
  nested table (B = 3*Indent spaces): B<table ...P of the sub picture>, B I<tr>, B I I entry, B I</tr>,
            B</table>
  </table> CRLF </BODY> CRLF </HTML> CRLF
  image entry: <td width="W">[<a href="HREF">]<img src="SRC" width="W" height="H" border="0"[ alt="TEXT"]>
               [</a>]</td>;  a cell of width or height 0: <td width="W"></td>
  src = ImageRoot/name, or the bare name when ImageRoot is empty
  name = prefix sep [C col R row sep] number ext; numbers from 0 row by row; letters A..Z, AA, AB ...
  texts are escaped: < > " always, & unless it starts &name; &#digits; &#xhex;
"""
import os
import re
import sys

EOL = "\r\n"
EXT = {0: ".bmp", 1: ".jpg", 2: ".gif"}


def letters(n):
    out = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        out = chr(65 + r) + out
    return out


REF = re.compile(r"&(#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);")


def esc(s):
    out = []
    i = 0
    while i < len(s):
        ch = s[i]
        if ch == "&":
            m = REF.match(s, i)
            out.append(m.group(0) if m else "&amp;")
            i = m.end() if m else i + 1
            continue
        out.append({"<": "&lt;", ">": "&gt;", '"': "&quot;"}.get(ch, ch))
        i += 1
    return "".join(out)


def name_of(case, number, parent=None):
    sep = case["sep"]
    n = str(number) if case["numtype"] == 0 else letters(number)
    mid = "" if parent is None else "C%dR%d%s" % (parent[1], parent[0], sep)
    return case["prefix"] + sep + mid + n + EXT[case["saveas"]]


def src_of(case, name):
    return case["root"] + "/" + name if case["root"] else name


def entry(case, cell, w, h, name):
    if w == 0 or h == 0:
        return '<td width="%d"></td>' % w
    img = '<img src="%s" width="%d" height="%d" border="0"' % (esc(src_of(case, name)), w, h)
    if "alt" in cell:
        img += ' alt="%s"' % esc(cell["alt"])
    img += ">"
    if "href" in cell:
        return '<td width="%d"><a href="%s">%s</a></td>' % (w, esc(cell["href"]), img)
    return '<td width="%d">%s</td>' % (w, img)


def page(case):
    ind = " " * max(case["indent"], 0)
    lines = ["<HTML>", "<BODY>"]
    table = '<table border="0" width="%d" cellspacing="0" cellpadding="0">'
    lines.append(table % sum(case["cols"]))
    number = 0
    for r, h in enumerate(case["rows"], 1):
        lines.append(ind + "<tr>")
        for c, w in enumerate(case["cols"], 1):
            cell = case["cells"].get((r, c), {})
            sub = cell.get("sub")
            if sub is None:
                lines.append(ind * 2 + entry(case, cell, w, h, name_of(case, number)))
            else:
                b = ind * 3
                lines.append(ind * 2 + '<td width="%d">' % w)
                lines.append(b + table % sum(sub["cols"]))
                k = 0
                for sr, sh in enumerate(sub["rows"], 1):
                    lines.append(b + ind + "<tr>")
                    for sc, sw in enumerate(sub["cols"], 1):
                        scell = sub["cells"].get((sr, sc), {})
                        lines.append(b + ind * 2 + entry(case, scell, sw, sh, name_of(case, k, (r, c))))
                        k += 1
                    lines.append(b + ind + "</tr>")
                lines.append(b + "</table>")
                lines.append(ind * 2 + "</td>")
            number += 1
        lines.append(ind + "</tr>")
    lines += ["</table>", "</BODY>", "</HTML>"]
    return EOL.join(lines) + EOL


BASE = dict(prefix="P", sep="_", numtype=0, saveas=0, root="images", indent=2)

NESTED = dict(
    BASE,
    saveas=1,
    cols=[30, 40, 30],
    rows=[20, 30],
    cells={
        (1, 1): {"href": "http://example.com/a", "alt": "Alpha"},
        (1, 2): {"alt": "Beta"},
        # The parent cell's own link is not used for a sub-document.
        (1, 3): {"href": "ignored.html",
                 "sub": {"cols": [10, 20], "rows": [12, 8],
                         "cells": {(1, 1): {"href": "sub.html"}, (2, 2): {"alt": "Gamma"}}}},
        # (2, 1) holds a stored link that is switched off.
    },
)

CASES = {
    "one_cell": dict(BASE, cols=[7], rows=[5], cells={}),
    "nested_indent2": NESTED,
    "nested_indent0": dict(NESTED, indent=0),
    "empty_root": dict(BASE, root="", sep="-", numtype=1, saveas=2, cols=[4, 6], rows=[3], cells={}),
    "escaped": dict(
        BASE,
        prefix="R&D",
        root="im&g",
        cols=[5, 5],
        rows=[5],
        cells={
            (1, 1): {"href": 'http://x/?a=1&b=2&amp;c=&#123;&#x7B;&copy;<script>"',
                     "alt": '"Tom & Jerry" <b> &nbsp; &#; &x; &#xZ; &'},
            (1, 2): {"alt": "plain"},
        },
    ),
    "zero_width": dict(BASE, cols=[0, 7], rows=[5, 0], cells={(1, 2): {"href": "a.html", "alt": "x"}}),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "fixtures", "pages")
    os.makedirs(out, exist_ok=True)
    for name, case in CASES.items():
        with open(os.path.join(out, name + ".html"), "wb") as f:
            f.write(page(case).encode("utf-8"))


if __name__ == "__main__":
    main()
