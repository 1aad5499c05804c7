// The slice grid on screen: picture regions scrolled and not, header bevels, cell marks.
#include "core/support/GridViewFixture.h"

#include <QScrollBar>
#include <QtTest>
#include <functional>

using namespace gridview_test;

namespace {

// What a data pixel of the viewport should show: the picture pixel of its cell's region, found
// from the sizes alone. Returns false for header, line and empty pixels.
bool ExpectedPicturePixel(const TImageSliceGrid& g, int64_t scrollX, int64_t scrollY, int vx, int vy, int& px,
                          int& py, int& col, int& row, int* inX = nullptr, int* inY = nullptr) {
    const int head = TImageSliceGrid::HeaderSize + 1;
    if (vx < head || vy < head) return false;
    int64_t cx = vx - head + scrollX; // position within the data columns
    int64_t cy = vy - head + scrollY;
    int64_t left = 0;
    col = -1;
    for (int c = 1; c < g.ColCount(); ++c) {
        const int w = g.ColWidths(c);
        if (cx < w) {
            col = c;
            px = int(left + cx);
            if (inX) *inX = int(cx);
            break;
        }
        if (cx == w) return false; // the line after the column
        cx -= w + 1;
        left += w;
    }
    int64_t top = 0;
    row = -1;
    for (int r = 1; r < g.RowCount(); ++r) {
        const int h = g.RowHeights(r);
        if (cy < h) {
            row = r;
            py = int(top + cy);
            if (inY) *inY = int(cy);
            break;
        }
        if (cy == h) return false;
        cy -= h + 1;
        top += h;
    }
    return col > 0 && row > 0;
}

// Compares every data pixel of the image with the picture, leaving out the focus frame ring of the
// current cell (1 pixel in from its edges). Returns the number of pixels compared.
int CheckPicture(const QImage& img, const TImageSliceGrid& g, int64_t sx, int64_t sy, int& bad) {
    int compared = 0;
    bad = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            int px, py, c, r, ix, iy;
            if (!ExpectedPicturePixel(g, sx, sy, x, y, px, py, c, r, &ix, &iy)) continue;
            if (c == g.Col() && r == g.Row() &&
                (ix == 1 || iy == 1 || ix == g.ColWidths(c) - 2 || iy == g.RowHeights(r) - 2))
                continue;
            ++compared;
            if (img.pixel(x, y) != (CoordColor(px, py) | 0xFF000000u)) {
                if (bad < 5)
                    qWarning("pixel %d,%d: got %08x, want picture %d,%d", x, y, img.pixel(x, y), px, py);
                ++bad;
            }
        }
    return compared;
}

// Where a viewport coordinate falls along one axis: a cell (its index, the offset inside it, its
// size and where its picture part starts), the line after a cell, or beyond the last cell.
struct AxisHit {
    enum Kind { Cell, Line, Beyond } kind = Beyond;
    int index = -1;
    int offset = 0;
    int size = 0;
    int64_t picture = 0;
};

AxisHit HitAlong(int v, int64_t scroll, int count, const std::function<int(int)>& sizeOf) {
    const int head = TImageSliceGrid::HeaderSize;
    if (v < head) return {AxisHit::Cell, 0, v, head, 0};
    if (v == head) return {AxisHit::Line, 0};
    int64_t pos = v - head - 1 + scroll;
    int64_t picture = 0;
    for (int i = 1; i < count; ++i) {
        const int size = sizeOf(i);
        const int64_t extent = std::max(size, 0);
        if (pos < extent) return {AxisHit::Cell, i, int(pos), size, picture};
        if (pos == extent) return {AxisHit::Line, i};
        pos -= extent + 1;
        picture += size;
    }
    return {};
}

// The frame the grid should paint, worked out pixel by pixel from the sizes alone: headers with
// their bevels, the picture (white where it does not reach), black lines, the grid's colour
// beyond the cells, then the current cell's dotted frame and the marks, by inversion.
QImage ReferenceFrame(const TImageSliceGrid& g, int64_t sx, int64_t sy, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    const TBitmap& picture = *g.Image;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const AxisHit hx = HitAlong(x, sx, g.ColCount(), [&](int i) { return g.ColWidths(i); });
            const AxisHit hy = HitAlong(y, sy, g.RowCount(), [&](int i) { return g.RowHeights(i); });
            QRgb c = Rgb(g.Color());
            if (hx.kind == AxisHit::Beyond || hy.kind == AxisHit::Beyond) {
            } else if (hx.kind == AxisHit::Line || hy.kind == AxisHit::Line) {
                c = Rgb(clBlack);
            } else if (hx.index == 0 || hy.index == 0) {
                const bool corner = hx.index == 0 && hy.index == 0;
                const bool shadow = hx.offset == hx.size - 1 || hy.offset == hy.size - 1;
                const bool light = hx.offset == 0 || hy.offset == 0;
                c = Rgb(corner ? clBtnFace : shadow ? clBtnShadow : light ? clSystemColor | 22 : clBtnFace);
            } else {
                const int64_t px = hx.picture + hx.offset, py = hy.picture + hy.offset;
                const bool inside = px >= 0 && py >= 0 && px < picture.Width() && py < picture.Height();
                c = inside ? Rgb(picture.GetPixel(int(px), int(py))) : Rgb(clWhite);
                const TCellContents& cell = g.CellContents[size_t(hy.index)][size_t(hx.index)];
                const bool current = hx.index == g.Col() && hy.index == g.Row();
                // The dotted frame 1 pixel in, and the marks placed from its corner on the current cell.
                const int fx = hx.offset - 1, fy = hy.offset - 1, fw = hx.size - 2, fh = hy.size - 2;
                if (current && fw > 0 && fh > 0 && fx >= 0 && fy >= 0 && fx < fw && fy < fh &&
                    (fx == 0 || fy == 0 || fx == fw - 1 || fy == fh - 1) && (fx + fy) % 2 == 0)
                    c = Inverted(c);
                const int mx = hx.offset - (current ? 1 : 0), my = hy.offset - (current ? 1 : 0);
                auto inSquare = [&](int from) {
                    return mx >= from && mx < from + 4 && my >= from && my < from + 4;
                };
                if (TranchelOptions->DispLinks && cell.HasHREF) {
                    if (inSquare(2)) c = Inverted(c);
                } else if (cell.IsSubDoc) {
                    if (inSquare(2)) c = Inverted(c);
                    if (inSquare(6)) c = Inverted(c);
                }
            }
            img.setPixel(x, y, c);
        }
    return img;
}

} // namespace

class GridPaintTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsScope> settings;
    FakeGridCommands commands;
    std::unique_ptr<ScopedGridCommands> installed;

private slots:
    void initTestCase() {
        settings = std::make_unique<SettingsScope>();
        installed = std::make_unique<ScopedGridCommands>(&commands);
    }
    void init() { TranchelOptions->DispLinks = true; }
    void cleanupTestCase() {
        installed.reset();
        settings.reset();
    }

    void regionsUnscrolled() {
        ShownGrid s({50, 60, 40}, {30, 45}, 300, 200);
        s.Grid.FocusCell(3, 2);
        const QImage img = s.Grab();
        int bad = 0;
        const int n = CheckPicture(img, s.Grid, 0, 0, bad);
        QCOMPARE(n, (50 + 60 + 40) * (30 + 45) - (2 * 45 + 2 * 40 - 4)); // all but the frame lines
        QCOMPARE(bad, 0);
        // Grid lines after each cell, the grid's colour beyond the last column and row.
        QCOMPARE(img.pixel(s.ColLeft(2) - 1, 40), Rgb(clBlack));
        QCOMPARE(img.pixel(40, s.RowTop(2) - 1), Rgb(clBlack));
        QCOMPARE(img.pixel(s.ColLeft(4) + 5, 40), Rgb(s.Grid.Color()));
        QCOMPARE(img.pixel(40, s.RowTop(3) + 5), Rgb(s.Grid.Color()));
    }

    // A scrolled grid shows each cell's own region; the first column is wider than the window, so
    // its middle part shows, and the headers stay put.
    void regionsScrolled_data() {
        QTest::addColumn<int>("sx");
        QTest::addColumn<int>("sy");
        QTest::addColumn<int>("format");
        QTest::newRow("into the wide first column") << 100 << 37 << int(pfDevice);
        QTest::newRow("across a cut line") << 247 << 190 << int(pfDevice);
        QTest::newRow("to the far end") << 100000 << 100000 << int(pfDevice);
        QTest::newRow("24-bit picture, across a cut line") << 247 << 190 << int(pf24bit);
        QTest::newRow("32-bit picture, into the first column") << 100 << 37 << int(pf32bit);
    }
    void regionsScrolled() {
        QFETCH(int, sx);
        QFETCH(int, sy);
        QFETCH(int, format);
        ShownGrid s({260, 90, 130}, {170, 60, 120}, 220, 160, TPixelFormat(format));
        QCOMPARE(int(s.Grid.Image->PixelFormat()), format);
        s.Grid.FocusCell(1, 1);
        s.View->SetScrollPos(sx, sy);
        const int64_t x = s.View->ScrollX();
        const int64_t y = s.View->ScrollY();
        QVERIFY(x > 0 && y > 0);
        QCOMPARE(x, std::min<int64_t>(sx, s.View->MaxScrollX()));
        const QImage img = s.Grab();
        int bad = 0;
        const int n = CheckPicture(img, s.Grid, x, y, bad);
        QVERIFY(n > 150 * 100);
        QCOMPARE(bad, 0);
        // The corner and the header row do not scroll away.
        QCOMPARE(img.pixel(8, 8), Rgb(clBtnFace));
        QCOMPARE(img.pixel(100, 8), Rgb(clBtnFace));
        QCOMPARE(img.pixel(8, 100), Rgb(clBtnFace));
    }

    // Whole frames against the reference, for grids whose cells cover the picture exactly, reach
    // past it, or have sizes of 0 and below, scrolled or not.
    void framesMatchTheReference_data() {
        QTest::addColumn<QString>("widths"); // the picture is made for these sizes ...
        QTest::addColumn<QString>("heights");
        QTest::addColumn<QString>("setWidths"); // ... then these are set without reconciling
        QTest::addColumn<QString>("setHeights");
        QTest::addColumn<int>("format");
        QTest::addColumn<QPoint>("scroll");
        const int device = pfDevice, rgb24 = pf24bit;
        // count 5-pixel cells and one of the rest.
        auto fives = [](int count, int rest) {
            QStringList sizes(count, "5");
            return (sizes << QString::number(rest)).join(',');
        };
        struct Row {
            const char* name;
            QString widths, heights, setWidths, setHeights;
            int format;
            QPoint scroll;
        };
        const Row rows[] = {
            {"cells over the picture", "50,100,150", "80,120", "", "", device, {}},
            {"cells past the picture", "50,100,150", "80,120", "50,100,250", "80,220", device, {}},
            {"cells past the picture, scrolled, 24-bit",
             "50,100,150",
             "80,120",
             "50,100,250",
             "80,220",
             rgb24,
             {15, 10}},
            {"sizes of 0 and below", "100,200", "200", "0,100,200,-5", "0,200,3", device, {}},
            {"5-pixel cells, scrolled", fives(40, 200), fives(30, 150), "", "", device, {13, 7}},
            {"5-pixel cells, scrolled, 24-bit", fives(40, 200), fives(30, 150), "", "", rgb24, {9, 31}},
            {"large cells cut by the window", "300,300,300", "350,350", "", "", device, {123, 77}},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << r.widths << r.heights << r.setWidths << r.setHeights << r.format
                                  << r.scroll;
    }
    void framesMatchTheReference() {
        QFETCH(QString, widths);
        QFETCH(QString, heights);
        QFETCH(QString, setWidths);
        QFETCH(QString, setHeights);
        QFETCH(int, format);
        QFETCH(QPoint, scroll);
        auto ints = [](const QString& text) {
            std::vector<int> v;
            for (const QString& p : text.split(',', Qt::SkipEmptyParts))
                v.push_back(p.toInt());
            return v;
        };
        ShownGrid s(ints(widths), ints(heights), 400, 300, TPixelFormat(format));
        const std::vector<int> w = ints(setWidths), h = ints(setHeights);
        if (!w.empty()) s.Grid.SetColCount(int(w.size()) + 1);
        if (!h.empty()) s.Grid.SetRowCount(int(h.size()) + 1);
        for (size_t i = 0; i < w.size(); ++i)
            s.Grid.SetColWidths(int(i) + 1, w[i]);
        for (size_t i = 0; i < h.size(); ++i)
            s.Grid.SetRowHeights(int(i) + 1, h[i]);
        s.Grid.SetColor(RGB(200, 180, 40)); // not white, so that the cells' own white shows
        // Marks on a few cells, and a current cell away from the corner.
        const int cols = s.Grid.ColCount(), rows = s.Grid.RowCount();
        for (int r = 1; r < rows; ++r)
            for (int c = 1; c < cols; ++c) {
                TCellContents& cell = s.Grid.CellContents[size_t(r)][size_t(c)];
                cell.HasHREF = (r + 2 * c) % 5 == 0;
                cell.IsSubDoc = (2 * r + c) % 7 == 0;
            }
        s.Grid.FocusCell(std::min(3, cols - 1), std::min(2, rows - 1));
        QCoreApplication::processEvents();
        s.View->SetScrollPos(scroll.x(), scroll.y());
        QCOMPARE(s.View->ScrollX(), int64_t(scroll.x()));
        QCOMPARE(s.View->ScrollY(), int64_t(scroll.y()));
        const QImage got = s.Grab();
        const QImage want = ReferenceFrame(s.Grid, scroll.x(), scroll.y(), got.size());
        int bad = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                if (got.pixel(x, y) != want.pixel(x, y) && bad++ < 5)
                    qWarning("pixel %d,%d: got %08x, want %08x", x, y, got.pixel(x, y), want.pixel(x, y));
        QCOMPARE(bad, 0);
    }

    void scrollBarsMoveThePicture() {
        ShownGrid s({260, 90, 130}, {170, 60, 120}, 220, 160);
        s.View->horizontalScrollBar()->setValue(123);
        s.View->verticalScrollBar()->setValue(45);
        QCOMPARE(s.View->ScrollX(), int64_t(123));
        QCOMPARE(s.View->ScrollY(), int64_t(45));
        QCOMPARE(s.Grid.LeftCol(), 1);
        const QImage img = s.Grab();
        // Viewport (18, 18) now shows picture pixel (123, 45).
        QCOMPARE(img.pixel(18, 18), CoordColor(123, 45) | 0xFF000000u);
        s.View->horizontalScrollBar()->setValue(270);
        QCOMPARE(s.Grid.LeftCol(), 2); // the grid's LeftCol follows the pixel offset
    }

    void headerBevels() {
        ShownGrid s({50, 60}, {30, 40}, 200, 150);
        QVERIFY(Rgb(clSystemColor | 22) != Rgb(clBtnFace));
        QVERIFY(Rgb(clBtnShadow) != Rgb(clBtnFace));
        const QImage img = s.Grab();
        const QRgb face = Rgb(clBtnFace), light = Rgb(clSystemColor | 22), shadow = Rgb(clBtnShadow);
        // The corner is flat.
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 17; ++x)
                QCOMPARE(img.pixel(x, y), face);
        // Header cells of both kinds: column 2's header and row 2's header.
        struct Cell {
            int l, t, w, h;
        };
        for (Cell c : {Cell{s.ColLeft(2), 0, 60, 17}, Cell{0, s.RowTop(2), 17, 40}}) {
            QCOMPARE(img.pixel(c.l + 3, c.t), light);            // top
            QCOMPARE(img.pixel(c.l, c.t + 3), light);            // left
            QCOMPARE(img.pixel(c.l + 3, c.t + c.h - 1), shadow); // bottom
            QCOMPARE(img.pixel(c.l + c.w - 1, c.t + 3), shadow); // right
            for (int y = c.t + 1; y < c.t + c.h - 1; ++y)        // inside: plain face, no text
                for (int x = c.l + 1; x < c.l + c.w - 1; ++x)
                    QCOMPARE(img.pixel(x, y), face);
        }
    }

    // Link and sub-document marks: inverted squares 2 pixels in (3 on the current cell).
    void marks_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("subDoc");
        QTest::addColumn<bool>("dispLinks");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("squares"); // offsets of the inverted 4 x 4 squares
        QTest::newRow("link") << true << false << true << false << "2";
        QTest::newRow("link, marks off") << true << false << false << false << "";
        QTest::newRow("sub-document") << false << true << true << false << "2,6";
        QTest::newRow("sub-document with a link") << true << true << true << false << "2";
        QTest::newRow("sub-document with a link, marks off") << true << true << false << false << "2,6";
        QTest::newRow("link on the current cell") << true << false << true << true << "3";
        QTest::newRow("sub-document on the current cell") << false << true << true << true << "3,7";
        QTest::newRow("plain") << false << false << true << false << "";
    }
    void marks() {
        QFETCH(bool, link);
        QFETCH(bool, subDoc);
        QFETCH(bool, dispLinks);
        QFETCH(bool, current);
        QFETCH(QString, squares);
        ShownGrid s({40, 40}, {40, 40}, 200, 150);
        TranchelOptions->DispLinks = dispLinks;
        TCellContents& cell = s.Grid.CellContents[1][2];
        cell.HasHREF = link;
        cell.HREF = "x.html";
        cell.IsSubDoc = subDoc; // painting reads the flag alone
        s.Grid.FocusCell(current ? 2 : 1, current ? 1 : 2);
        const QImage img = s.Grab();
        std::vector<int> offs;
        for (const QString& o : squares.split(',', Qt::SkipEmptyParts))
            offs.push_back(o.toInt());
        const int L = s.ColLeft(2), T = s.RowTop(1);
        // Compare the cell (inside the focus frame ring on the current cell) with the picture,
        // inverted inside the squares.
        const int skip = current ? 2 : 0;
        for (int y = skip; y < 40 - skip; ++y)
            for (int x = skip; x < 40 - skip; ++x) {
                bool inverted = false;
                for (int o : offs)
                    if (x >= o && x < o + 4 && y >= o && y < o + 4) inverted = true;
                const QRgb pic = CoordColor(40 + x, y) | 0xFF000000u;
                QCOMPARE(img.pixel(L + x, T + y), inverted ? Inverted(pic) : pic);
            }
    }

    // A cell narrower and lower than a mark keeps it inside: the neighbours and the lines between
    // stay as they are.
    void markKeptInsideNarrowCell() {
        ShownGrid s({3, 40, 3}, {3, 40}, 200, 150);
        for (int c = 1; c <= 3; c += 2) {
            s.Grid.CellContents[1][size_t(c)].IsSubDoc = true;
            s.Grid.CellContents[2][size_t(c)].HasHREF = true;
        }
        s.Grid.FocusCell(2, 2);
        const QImage img = s.Grab();
        int bad = 0;
        // Every pixel outside the four narrow cells is the plain picture.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                int px, py, c, r;
                if (!ExpectedPicturePixel(s.Grid, 0, 0, x, y, px, py, c, r) || c != 2) continue;
                if (r == 2) continue; // the current cell
                if (img.pixel(x, y) != (CoordColor(px, py) | 0xFF000000u)) ++bad;
            }
        QCOMPARE(bad, 0);
        // The lines around the narrow cells are untouched.
        for (int y = s.RowTop(1); y < s.RowTop(2) + 40; ++y) {
            QCOMPARE(img.pixel(s.ColLeft(2) - 1, y), Rgb(clBlack));
            QCOMPARE(img.pixel(s.ColLeft(3) - 1, y), Rgb(clBlack));
        }
        // Inside the 3-pixel cell of row 1, [2, 3) of the sub-document square is inverted.
        const int L = s.ColLeft(1), T = s.RowTop(1);
        QCOMPARE(img.pixel(L + 2, T + 2), Inverted(CoordColor(2, 2) | 0xFF000000u));
        QCOMPARE(img.pixel(L + 1, T + 1), CoordColor(1, 1) | 0xFF000000u);
        // The 40-pixel-high cell of row 2 shows its link mark down to row 2 + 4 only.
        const int T2 = s.RowTop(2);
        QCOMPARE(img.pixel(L + 2, T2 + 5), Inverted(CoordColor(2, 3 + 5) | 0xFF000000u));
        QCOMPARE(img.pixel(L + 2, T2 + 6), CoordColor(2, 3 + 6) | 0xFF000000u);
        // Partial repaints do not toggle the marks: repaint one neighbour and compare again.
        s.Grid.InvalidateCell(2, 1);
        QCOMPARE(s.Grab(), img);

        // DrawCell itself keeps both marks inside the cell, whatever canvas it paints on.
        for (bool subDoc : {false, true}) {
            TBitmap canvasBitmap(30, 30);
            TCanvas& canvas = canvasBitmap.Canvas();
            canvas.BrushColor = clBlack;
            canvas.FillRect(Rect(0, 0, 30, 30));
            const TRect cell = Rect(10, 10, 13, 13); // column 1 and row 1 are 3 pixels
            s.Grid.CellContents[1][1] = {};
            s.Grid.CellContents[1][1].HasHREF = !subDoc;
            s.Grid.CellContents[1][1].IsSubDoc = subDoc;
            s.Grid.DrawCell(canvas, 1, 1, cell, 0);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x) {
                    const bool inside = x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom;
                    if (!inside) QCOMPARE(canvasBitmap.GetPixel(x, y), clBlack);
                }
            // The part of the first square inside the cell, its corner pixel, is inverted.
            const TColor plain = TColor(CoordColor(2, 2) & 0xFFFFFF);
            const TColor swapped =
                RGB(GetBValue(plain), GetGValue(plain), GetRValue(plain)); // QRgb to TColor
            QCOMPARE(canvasBitmap.GetPixel(12, 12), swapped ^ 0xFFFFFF);
            const TColor plain11 = TColor(CoordColor(1, 1) & 0xFFFFFF);
            QCOMPARE(canvasBitmap.GetPixel(11, 11),
                     RGB(GetBValue(plain11), GetGValue(plain11), GetRValue(plain11)));
        }
    }

    // Painting the current cell of the active grid sets the commands; another grid's repaint does not.
    void onlyActiveGridSetsCommands() {
        ShownGrid a({40, 40}, {40}, 150, 100);
        ShownGrid b({40, 40}, {40}, 150, 100);
        b.Grid.CellContents[1][1].IsSubDoc = true;
        b.Grid.HasSubDocs = true;
        TImageSliceGrid::SetActiveGrid(&a.Grid);
        commands.Reset();
        (void)b.Grab();
        QCOMPARE(commands.Calls, 0);
        (void)a.Grab();
        QCOMPARE(commands.States(), std::string("11111011"));
        TImageSliceGrid::SetActiveGrid(&b.Grid);
        QCOMPARE(commands.States(), std::string("00000100"));
        commands.Reset();
        (void)a.Grab();
        QCOMPARE(commands.Calls, 0);
        TImageSliceGrid::SetActiveGrid(nullptr);
    }
};

QTEST_MAIN(GridPaintTest)
#include "gridpaint_qtest.moc"
