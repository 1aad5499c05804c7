// The slice grid under the mouse, and the enabling of the eight grid commands.
#include "core/support/GridViewFixture.h"

#include <QDialog>
#include <QtTest>

using namespace gridview_test;

class GridInputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsScope> settings;
    FakeGridCommands commands;
    std::unique_ptr<ScopedGridCommands> installed;

    // A cell in the middle of a header or data cell, or a point beyond the last column.
    static QPoint CellPoint(ShownGrid& s, int col, int row) {
        const int x = col < 0 ? s.ColLeft(s.Grid.ColCount()) + 10 : col == 0 ? 8 : s.ColLeft(col) + 10;
        const int y = row == 0 ? 8 : s.RowTop(row) + 10;
        return {x, y};
    }
    // A mouse move without buttons, delivered as the window system does.
    static void Hover(QWidget* w, QPoint pos) {
        QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    // A double click as the window system delivers it: press, release, double-click press, release.
    static void DoubleClick(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(w, button, {}, pos);
        QTest::mouseDClick(w, button, {}, pos);
        QTest::mouseRelease(w, button, {}, pos);
    }
    // Makes data cell (1, 1) a sub-document, leaving the current cell where it was.
    static void AddSubDoc(ShownGrid& s) {
        const int col = s.Grid.Col(), row = s.Grid.Row();
        s.Grid.FocusCell(1, 1);
        s.Grid.CreateSubDoc();
        QVERIFY(s.Grid.HasSubDocs);
        s.Grid.FocusCell(col, row);
    }

private slots:
    void initTestCase() {
        settings = std::make_unique<SettingsScope>();
        installed = std::make_unique<ScopedGridCommands>(&commands);
    }
    void cleanupTestCase() {
        installed.reset();
        settings.reset();
    }

    // ---- Command enabling: SplitRow, SplitColumn, RemoveRow, RemoveColumn, CreateSub, RemoveSub,
    // EditDialog, EditCell.
    void actionTable_data() {
        QTest::addColumn<bool>("hasSubDocs");
        QTest::addColumn<bool>("subDocGrid");
        QTest::addColumn<bool>("cellIsSubDoc");
        QTest::addColumn<bool>("href");
        QTest::addColumn<bool>("imgText");
        QTest::addColumn<QString>("states");
        QTest::newRow("plain cell") << false << false << false << false << false << "11111011";
        QTest::newRow("cell with a link") << false << false << false << true << false << "11110011";
        QTest::newRow("cell with alt text only") << false << false << false << false << true << "11110011";
        QTest::newRow("sub-document cell") << true << false << true << false << false << "00000100";
        QTest::newRow("plain cell beside a sub-document")
            << true << false << false << false << false << "00001001";
        QTest::newRow("sub-document grid") << false << true << false << false << false << "11110011";
        QTest::newRow("sub-document grid, flagged cell")
            << false << true << true << false << false << "11110010";
    }
    void actionTable() {
        QFETCH(bool, hasSubDocs);
        QFETCH(bool, subDocGrid);
        QFETCH(bool, cellIsSubDoc);
        QFETCH(bool, href);
        QFETCH(bool, imgText);
        QFETCH(QString, states);
        TImageSliceGrid grid(nullptr);
        grid.SetImage(*CoordBitmap(20, 20));
        grid.SplitColumn();
        grid.FocusCell(2, 1);
        grid.HasSubDocs = hasSubDocs;
        grid.IsSubDocGrid = subDocGrid;
        TCellContents& cell = grid.CellContents[1][2];
        cell.IsSubDoc = cellIsSubDoc;
        cell.HasHREF = href;
        cell.HasImgText = imgText;
        commands.Reset();
        grid.UpdateGridActions();
        QCOMPARE(QString::fromStdString(commands.States()), states);
    }

    // ---- Right button: a data cell becomes current and arms the popup; the corner arms it only
    // without sub-documents; other header cells and the outside disarm it.
    void rightClick_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("subDocs");
        QTest::addColumn<bool>("opens");
        QTest::newRow("data cell") << 3 << 2 << false << true;
        QTest::newRow("data cell, with sub-documents") << 3 << 2 << true << true;
        QTest::newRow("corner") << 0 << 0 << false << true;
        QTest::newRow("corner, with sub-documents") << 0 << 0 << true << false;
        QTest::newRow("column header") << 2 << 0 << false << false;
        QTest::newRow("row header") << 0 << 2 << false << false;
        QTest::newRow("outside the cells") << -1 << 1 << false << false;
    }
    void rightClick() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(bool, subDocs);
        QFETCH(bool, opens);
        ShownGrid s({50, 60, 70}, {40, 40}, 400, 300);
        if (subDocs) AddSubDoc(s);
        // A first right click on a data cell arms the menu; the case's press must set it anew.
        QTest::mouseClick(s.Viewport(), Qt::RightButton, {}, CellPoint(s, 2, 1));
        QCOMPARE(commands.Popup.Opened.size(), size_t(1));
        QCOMPARE(s.Grid.Col(), 2);
        commands.Popup.Opened.clear();

        QTest::mouseClick(s.Viewport(), Qt::RightButton, {}, CellPoint(s, col, row));
        QCOMPARE(commands.Popup.Opened.size(), size_t(opens ? 1 : 0));
        QCOMPARE(s.Grid.MouseCell, (col < 0 ? TGridCoord{-1, -1} : TGridCoord{col, row}));
        const bool data = col >= 1 && row >= 1;
        QCOMPARE(s.Grid.Col(), data ? col : 2);
        QCOMPARE(s.Grid.Row(), data ? row : 1);
        if (opens) {
            const QPoint at = s.Viewport()->mapToGlobal(CellPoint(s, col, row));
            QCOMPARE(commands.Popup.Opened[0], (TPoint{at.x(), at.y()}));
        }
        commands.Popup.Opened.clear();
    }

    // ---- Border drags in the header row and column.
    void borderDrag_data() {
        QTest::addColumn<bool>("columns");
        QTest::addColumn<int>("delta"); // how far the border moves
        QTest::addColumn<bool>("subDocs");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<bool>("modified");
        QTest::newRow("columns 2|3 by +20") << true << 20 << false << "50,80,50" << true;
        QTest::newRow("columns 2|3 by -25") << true << -25 << false << "50,35,95" << true;
        QTest::newRow("column 3 would lose every pixel") << true << 70 << false << "50,60,70" << true;
        QTest::newRow("below 2 pixels is not applied") << true << -59 << false << "50,60,70" << false;
        QTest::newRow("no sizing with sub-documents") << true << 20 << true << "50,60,70" << false;
        QTest::newRow("rows 2|3 by +15") << false << 15 << false << "50,75,55" << true;
    }
    void borderDrag() {
        QFETCH(bool, columns);
        QFETCH(int, delta);
        QFETCH(bool, subDocs);
        QFETCH(QString, sizes);
        QFETCH(bool, modified);
        ShownGrid s({50, 60, 70}, {50, 60, 70}, 400, 300);
        if (subDocs) {
            AddSubDoc(s);
            s.Grid.Modified = false;
        }
        // The line after column (row) 2, inside the header row (column).
        const QPoint from = columns ? QPoint(s.ColLeft(3) - 1, 8) : QPoint(8, s.RowTop(3) - 1);
        const QPoint to = from + (columns ? QPoint(delta, 0) : QPoint(0, delta));
        Hover(s.Viewport(), from);
        const Qt::CursorShape sizing = columns ? Qt::SplitHCursor : Qt::SplitVCursor;
        QCOMPARE(s.Viewport()->cursor().shape() == sizing, !subDocs);
        QTest::mousePress(s.Viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(s.Viewport(), to);
        if (columns && delta == 20 && !subDocs) {
            // The drag line inverts the column of pixels under the mouse, 19 pixels into column 3.
            const QImage img = s.Grab();
            QCOMPARE(img.pixel(to.x(), s.RowTop(1) + 5), Inverted(CoordColor(50 + 60 + 19, 5) | 0xFF000000u));
            QCOMPARE(img.pixel(to.x() + 1, s.RowTop(1) + 5), CoordColor(50 + 60 + 20, 5) | 0xFF000000u);
        }
        QTest::mouseRelease(s.Viewport(), Qt::LeftButton, {}, to);
        QStringList got;
        for (int i = 1; i <= 3; ++i)
            got << QString::number(columns ? s.Grid.ColWidths(i) : s.Grid.RowHeights(i));
        QCOMPARE(got.join(','), sizes);
        QCOMPARE(s.Grid.Modified, modified);
        QCOMPARE(s.Grid.Col(), 1); // a press on a header border moves no current cell
    }

    // A left click without a drag still reconciles: sizes that do not add up are repaired, sizes
    // that do are left alone.
    void leftClickReconciles() {
        ShownGrid s({50, 60, 70}, {40}, 400, 300);
        QTest::mouseClick(s.Viewport(), Qt::LeftButton, {}, CellPoint(s, 2, 1));
        QCOMPARE(s.Grid.Col(), 2);
        QCOMPARE(s.Grid.ColWidths(3), 70);
        QVERIFY(!s.Grid.Modified);
        s.Grid.SetColWidths(3, 100); // no longer adds up to the 180-pixel picture
        s.Grid.StoreCellSizes();
        QTest::mouseClick(s.Viewport(), Qt::LeftButton, {}, CellPoint(s, 1, 1));
        QCOMPARE(s.Grid.ColWidths(3), 70);
        QCOMPARE(s.Grid.Col(), 1);
    }

    // ---- Double clicks: the editor that belongs to the pressed cell, or the sub-document's tab.
    void doubleClick_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("subDocs");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("showsTab");
        QTest::addColumn<int>("button");
        const int left = Qt::LeftButton, middle = Qt::MiddleButton, right = Qt::RightButton;
        QTest::newRow("corner") << 0 << 0 << false << "TRowColEditDlg" << false << left;
        QTest::newRow("corner, with sub-documents") << 0 << 0 << true << "" << false << left;
        QTest::newRow("data cell") << 2 << 1 << false << "TCellEditDlg" << false << left;
        QTest::newRow("data cell, with sub-documents") << 2 << 1 << true << "TCellEditDlg" << false << left;
        QTest::newRow("sub-document cell") << 1 << 1 << true << "" << true << left;
        QTest::newRow("column header") << 1 << 0 << false << "" << false << left;
        QTest::newRow("outside the cells") << -1 << 1 << false << "" << false << left;
        // Only the left button double-clicks.
        QTest::newRow("corner, middle button") << 0 << 0 << false << "" << false << middle;
        QTest::newRow("data cell, middle button") << 2 << 1 << false << "" << false << middle;
        QTest::newRow("sub-document cell, middle button") << 1 << 1 << true << "" << false << middle;
        QTest::newRow("data cell, right button") << 2 << 1 << false << "" << false << right;
    }
    void doubleClick() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(bool, subDocs);
        QFETCH(QString, dialog);
        QFETCH(bool, showsTab);
        QFETCH(int, button);
        ShownGrid s({50, 60}, {40, 40}, 400, 300);
        if (subDocs) AddSubDoc(s);
        s.Host.Shown.clear();
        const auto seen =
            WithModal([&] { DoubleClick(s.Viewport(), CellPoint(s, col, row), Qt::MouseButton(button)); },
                      [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        QStringList names;
        for (const std::string& n : seen)
            names << QString::fromStdString(n);
        QCOMPARE(names.join(','), dialog);
        QCOMPARE(s.Host.Shown.size(), size_t(showsTab ? 1 : 0));
        if (showsTab) QCOMPARE(s.Host.Shown[0], s.Grid.CellContents[1][1].SubDoc);
    }

    // ---- The keyboard moves the current cell and scrolls it into view.
    void keyboardScrollsIntoView() {
        ShownGrid s({120, 120, 120, 120}, {100, 100, 100}, 200, 160);
        s.View->setFocus();
        QTest::keyClick(s.View.get(), Qt::Key_Right);
        QTest::keyClick(s.View.get(), Qt::Key_Right);
        QTest::keyClick(s.View.get(), Qt::Key_Down);
        QCOMPARE(s.Grid.Col(), 3);
        QCOMPARE(s.Grid.Row(), 2);
        // Column 3 starts at 2 * 121 in the data area and is now at its left edge.
        QCOMPARE(s.View->ScrollX(), int64_t(2 * 121));
        QCOMPARE(s.View->ScrollY(), int64_t(101));
        QTest::keyClick(s.View.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(s.Grid.Col(), 1);
        QCOMPARE(s.Grid.Row(), 1);
        QCOMPARE(s.View->ScrollX(), int64_t(0));
        QCOMPARE(s.View->ScrollY(), int64_t(0));
        const QImage img = s.Grab();
        QCOMPARE(img.pixel(40, 40), CoordColor(40 - 18, 40 - 18) | 0xFF000000u);
    }
};

QTEST_MAIN(GridInputTest)
#include "gridinput_qtest.moc"
