// The row/column editor: Set arithmetic, Apply and the default button, the two pages applied to the
// grid, and OK applying the page that holds the change.
#include "core/RCEdit.h"
#include "core/support/GridViewFixture.h"
#include "platform/ui/ErrorReporter.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace gridview_test;

namespace {

// Joins every entry of a dialog list, top to bottom, so one string comparison covers both the
// values and their count: three columns give "50,60,70".
QString ListText(const QTableWidget& list) {
    QStringList v;
    for (int i = 0; i < list.rowCount(); ++i)
        v << QString::number(TRowColEditDlg::ListValue(list, i));
    return v.join(',');
}

// Reads the row header texts. verticalHeaderItem returns null for a row without a header item, so
// the dialog must have set one for each row it lists.
QString Numbers(const QTableWidget& list) {
    QStringList v;
    for (int i = 0; i < list.rowCount(); ++i)
        v << list.verticalHeaderItem(i)->text();
    return v.join(',');
}

// Starts at column 1 because column 0 is the grid's header column. The result therefore lines up
// with ListText, which has data columns only.
QString Widths(const TImageSliceGrid& g) {
    QStringList v;
    for (int i = 1; i < g.ColCount(); ++i)
        v << QString::number(g.ColWidths(i));
    return v.join(',');
}

// Row 0 is the header row and is left out, as column 0 is in Widths.
QString Heights(const TImageSliceGrid& g) {
    QStringList v;
    for (int i = 1; i < g.RowCount(); ++i)
        v << QString::number(g.RowHeights(i));
    return v.join(',');
}

// The reverse of ListText: "20,30,40" becomes {20, 30, 40}. toInt gives 0 for anything that is not
// a number, so a mistyped data row turns into a zero size instead of an error.
std::vector<int> Ints(const QString& s) {
    std::vector<int> v;
    for (const QString& p : s.split(','))
        v.push_back(p.toInt());
    return v;
}

// Looks at the header row and column too, since processorDivides puts text into a header cell and
// expects it to be gone after a division.
bool AllCellsEmpty(const TImageSliceGrid& g) {
    for (const auto& row : g.CellContents)
        for (const TCellContents& c : row)
            if (c.HasHREF || c.HasImgText || !c.HREF.empty() || !c.ImgText.empty() || c.IsSubDoc)
                return false;
    return true;
}

// Keeps what the default error handler would show.
struct ErrorsSeen : ErrorReporter {
    std::vector<std::string> Messages;
    // Reports reach this object only while it lives, so create it before the step that should
    // fail. The destructor installs null, not the reporter that was there before, so do not nest
    // two of these.
    ErrorsSeen() { InstallErrorReporter(this); }
    ~ErrorsSeen() override { InstallErrorReporter(nullptr); }
    void Report(const std::string& message) override { Messages.push_back(message); }
};

// Takes the column first, while CellContents is indexed by row first. The text and its flag are
// set together, because AllCellsEmpty tests them separately.
void Link(TImageSliceGrid& g, int col, int row) {
    TCellContents& c = g.CellContents[size_t(row)][size_t(col)];
    c.HREF = "kept.html";
    c.HasHREF = true;
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the slot of the same name. Most tests drive the dialog through Open, which wires only
// Apply; the ones about OK, Cancel and Esc run EditWithDialog modally through WithModal.
class RowColEditTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsScope> settings;

    // A dialog filled by the grid, without running it.
    struct Open {
        TRowColEditDlg dlg{nullptr};
        TImageSliceGrid& grid;
        // FillRowColDialog and ApplyRowColDialog take no dialog argument, so RowColDialog has to
        // be set before either is called. The Apply connection captures this, so an Open must stay
        // where it was built.
        explicit Open(TImageSliceGrid& g) : grid(g) {
            grid.RowColDialog = &dlg;
            QObject::connect(dlg.btnApply, &QPushButton::clicked, [this] { grid.ApplyRowColDialog(); });
            grid.FillRowColDialog();
        }
        // Runs before the member dlg is destroyed, so the grid lets go of the dialog while it
        // still exists.
        ~Open() { grid.RowColDialog = nullptr; }
    };

private slots:
    // The settings scope is in place before the first test builds a dialog or grid, and is dropped
    // only after the last one has finished.
    void initTestCase() { settings = std::make_unique<SettingsScope>(); }
    void cleanupTestCase() { settings.reset(); }

    // No grid is attached here, so the values checked are the dialog's own starting state and not
    // something FillRowColDialog wrote.
    void layout() {
        TRowColEditDlg dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QString("Row Column Editor"));
        QCOMPARE(dlg.size(), QSize(409, 437));
        QCOMPARE(dlg.pcMain->currentWidget(), dlg.tsRCEdit);
        QCOMPARE(dlg.pcMain->tabText(0), QString("Edit Values"));
        QCOMPARE(dlg.pcMain->tabText(1), QString("Processor"));
        QCOMPARE(dlg.btnApply->text(), QString("&Apply"));
        QVERIFY(!dlg.btnApply->isEnabled());
        QCOMPARE(dlg.lblNote->text(),
                 QString("NOTE: Use of these features will erase any HREFs already in the document"));
        QVERIFY(dlg.rbCreateEven->isChecked());
        QVERIFY(dlg.sedtNumCols->isEnabled() && dlg.sedtNumRows->isEnabled());
        QVERIFY(!dlg.sedtColWidth->isEnabled() && !dlg.sedtRowHeight->isEnabled());
        // The two modes enable opposite pairs of edits: counts for even division, sizes for sized
        // division.
        dlg.rbCreateSized->setChecked(true);
        QVERIFY(!dlg.sedtNumCols->isEnabled() && !dlg.sedtNumRows->isEnabled());
        QVERIFY(dlg.sedtColWidth->isEnabled() && dlg.sedtRowHeight->isEnabled());
        // Ranges: out-of-range values are held inside them.
        struct Range {
            const char* name;
            int lo, hi, initial;
        };
        // Each edit is pushed one step past both ends. With sedtColWidth, 301 is held at 300 and 4
        // at 5. The lookup goes by object name, so these names are part of what the test fixes.
        for (Range r : {Range{"sedtNewRowHeight", 1, 100000, 10}, Range{"sedtNewColWidth", 1, 100000, 10},
                        Range{"sedtNumCols", 1, 10, 1}, Range{"sedtNumRows", 1, 10, 1},
                        Range{"sedtColWidth", 5, 300, 20}, Range{"sedtRowHeight", 5, 300, 20}}) {
            auto* e = dlg.findChild<QSpinBox*>(r.name);
            // findChild returns null when no spin box has that name; the check leaves the test
            // with the name as its message before e is used.
            QVERIFY2(e, r.name);
            QCOMPARE(e->value(), r.initial);
            e->setValue(r.hi + 1);
            QCOMPARE(e->value(), r.hi);
            e->setValue(r.lo - 1);
            QCOMPARE(e->value(), r.lo);
        }
        QCOMPARE(dlg.grdColWidths->columnWidth(0), 62);
        QCOMPARE(dlg.grdColWidths->verticalHeader()->width(), 25);
    }

    void fillShowsTheGrid() {
        ShownGrid s({50, 60, 70}, {30, 90}, 300, 200);
        Open o(s.Grid);
        QCOMPARE(ListText(*o.dlg.grdColWidths), QString("50,60,70"));
        QCOMPARE(Numbers(*o.dlg.grdColWidths), QString("1,2,3"));
        QCOMPARE(ListText(*o.dlg.grdRowHeights), QString("30,90"));
        // Filling the dialog also loads both edits, with the first column's and the first row's
        // size.
        QCOMPARE(o.dlg.sedtNewColWidth->value(), 50);
        QCOMPARE(o.dlg.sedtNewRowHeight->value(), 30);
        QVERIFY(!o.dlg.btnApply->isEnabled());
        QVERIFY(o.dlg.btnOK->isDefault() && !o.dlg.btnApply->isDefault());
        // A click on a list shows that size in the spin edit; the list's Cancel restores it.
        o.dlg.grdColWidths->setCurrentCell(2, 0);
        QCOMPARE(o.dlg.sedtNewColWidth->value(), 70);
        // Typing a value without pressing Set is not a pending change: the list keeps 70, its
        // Cancel button has that to go back to, and Apply stays off.
        o.dlg.sedtNewColWidth->setValue(5);
        o.dlg.btnColCancel->click();
        QCOMPARE(o.dlg.sedtNewColWidth->value(), 70);
        QVERIFY(!o.dlg.btnApply->isEnabled());
    }

    // Set: the selected size changes, the next one takes the difference; never below 0, never on
    // the last entry.
    void setArithmetic_data() {
        QTest::addColumn<bool>("columns");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("applyOn");
        // Going from 50 to 80 takes 30 from the next entry, 60 - 30 = 30, so the total stays 110.
        QTest::newRow("80 on 50,60") << true << "50,60" << 0 << 80 << "80,30" << true;
        // A rise of 70 would leave the next entry at 60 - 70 = -10, so nothing is changed and
        // Apply stays off.
        QTest::newRow("120 on 50,60 refused") << true << "50,60" << 0 << 120 << "50,60" << false;
        // The boundary case: 60 - 60 = 0 is still accepted.
        QTest::newRow("110 on 50,60 leaves 0") << true << "50,60" << 0 << 110 << "110,0" << true;
        // The last entry has no following one to take the difference, which also rules out the
        // only entry of a single-column grid below.
        QTest::newRow("last entry refused") << true << "50,60" << 1 << 30 << "50,60" << false;
        QTest::newRow("single column") << true << "110" << 0 << 50 << "110" << false;
        // Shrinking works the other way: 30 to 5 frees 25, and the next row grows from 40 to 65.
        // The row before the selected one is not touched.
        QTest::newRow("rows, middle entry") << false << "20,30,40" << 1 << 5 << "20,5,65" << true;
    }
    void setArithmetic() {
        QFETCH(bool, columns);
        QFETCH(QString, sizes);
        QFETCH(int, selected);
        QFETCH(int, value);
        QFETCH(QString, after);
        QFETCH(bool, applyOn);
        const std::vector<int> v = Ints(sizes);
        // The axis that is not under test gets a single entry of 40, so one test body serves both
        // columns and rows.
        ShownGrid s(columns ? v : std::vector<int>{40}, columns ? std::vector<int>{40} : v, 300, 200);
        Open o(s.Grid);
        QTableWidget* list = columns ? o.dlg.grdColWidths : o.dlg.grdRowHeights;
        QSpinBox* edit = columns ? o.dlg.sedtNewColWidth : o.dlg.sedtNewRowHeight;
        // Select first, then type: selecting an entry loads its size into the edit and would
        // overwrite a value typed earlier.
        list->setCurrentCell(selected, 0);
        edit->setValue(value);
        (columns ? o.dlg.btnColSet : o.dlg.btnRowSet)->click();
        QCOMPARE(ListText(*list), after);
        QCOMPARE(o.dlg.btnApply->isEnabled(), applyOn);
        // The default button follows the pending change. Enter means Apply while something waits
        // to be applied, and OK otherwise, which includes the time after a refused Set.
        QCOMPARE(o.dlg.btnApply->isDefault(), applyOn);
        QCOMPARE(o.dlg.btnOK->isDefault(), !applyOn);
        // After Set the edit shows what the list holds for the selected entry, so a refused 120
        // goes back to 50. A size of 0 would be shown as 1, the lowest value the edit can take.
        QCOMPARE(edit->value(),
                 after.split(',')[selected].toInt() == 0 ? 1 : after.split(',')[selected].toInt());
        // The grid changes only when applied.
        QCOMPARE(columns ? Widths(s.Grid) : Heights(s.Grid), sizes);
    }

    void applyEditValues() {
        ShownGrid s({50, 60, 70}, {40}, 300, 200);
        // Puts a link in a cell whose column is resized below, to tell a change of sizes from a
        // new division, which empties the cells.
        Link(s.Grid, 2, 1);
        Open o(s.Grid);
        o.dlg.grdColWidths->setCurrentCell(0, 0);
        o.dlg.sedtNewColWidth->setValue(80);
        o.dlg.btnColSet->click();
        o.dlg.btnApply->click();
        // Column 1 grew by 30 and column 2 gave up 30; column 3 is not involved.
        QCOMPARE(Widths(s.Grid), QString("80,30,70"));
        QVERIFY(s.Grid.Modified);
        QVERIFY(s.Grid.CellContents[1][2].HasHREF); // sizes only; the cells stay
        QVERIFY(!o.dlg.btnApply->isEnabled());
        // The lists agree with the grid again after applying, so the next Set starts from the
        // applied sizes.
        QCOMPARE(ListText(*o.dlg.grdColWidths), QString("80,30,70"));
    }

    void processorApplyEnabling() {
        ShownGrid s({50, 50}, {50, 50}, 300, 200);
        Open o(s.Grid);
        o.dlg.pcMain->setCurrentWidget(o.dlg.tsProcessor);
        o.dlg.rbCreateSized->setChecked(true); // a mode alone is no change
        QVERIFY(!o.dlg.btnApply->isEnabled());
        // Changing the number, here from its initial 20, is what makes the division pending.
        o.dlg.sedtColWidth->setValue(30);
        QVERIFY(o.dlg.btnApply->isEnabled());
        QVERIFY(o.dlg.btnApply->isDefault() && !o.dlg.btnOK->isDefault());
        // Enter now applies without closing.
        o.dlg.show();
        // The dialog has to be shown first, since the visibility check that follows could not
        // otherwise tell whether Enter had closed it.
        QTest::keyClick(&o.dlg, Qt::Key_Return);
        QVERIFY(o.dlg.isVisible());
        // The picture is 50 + 50 = 100 wide, so a width of 30 fits three times and the last column
        // takes the remaining 10.
        QCOMPARE(Widths(s.Grid), QString("30,30,30,10"));
        QVERIFY(!o.dlg.btnApply->isEnabled());
        QVERIFY(o.dlg.btnOK->isDefault());
    }

    void processorDivides_data() {
        QTest::addColumn<bool>("even");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("widths");
        QTest::addColumn<QString>("heights");
        // 100 / 3 rounds down to 33, and the last column and row take what is left: 100 - 2 * 33 =
        // 34.
        QTest::newRow("even 3 x 3") << true << 3 << 3 << "33,33,34"
                                    << "33,33,34";
        // 100 / 7 rounds down to 14, so the last column gets 100 - 6 * 14 = 16. One row keeps the
        // full height.
        QTest::newRow("even 7 x 1") << true << 7 << 1 << "14,14,14,14,14,14,16"
                                    << "100";
        // In sized mode the remainder becomes a smaller extra cell: 3 * 30 = 90, then 10.
        QTest::newRow("sized 30 x 30") << false << 30 << 30 << "30,30,30,10"
                                       << "30,30,30,10";
        // 25 divides 100 exactly, so no empty column is added at the end. A row height larger than
        // the picture gives one row cut down to 100.
        QTest::newRow("sized 25 x 300") << false << 25 << 300 << "25,25,25,25"
                                        << "100";
    }
    void processorDivides() {
        QFETCH(bool, even);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(QString, widths);
        QFETCH(QString, heights);
        ShownGrid s({40, 60}, {100}, 300, 200);
        // One data cell and one header cell are filled, so the check for empty cells after the
        // division has something to find in both areas.
        Link(s.Grid, 1, 1);
        s.Grid.CellContents[0][1].ImgText = "header text";
        Open o(s.Grid);
        o.dlg.pcMain->setCurrentWidget(o.dlg.tsProcessor);
        (even ? o.dlg.rbCreateEven : o.dlg.rbCreateSized)->setChecked(true);
        (even ? o.dlg.sedtNumCols : o.dlg.sedtColWidth)->setValue(cols);
        (even ? o.dlg.sedtNumRows : o.dlg.sedtRowHeight)->setValue(rows);
        QVERIFY(o.dlg.btnApply->isEnabled());
        o.dlg.btnApply->click();
        QCOMPARE(Widths(s.Grid), widths);
        QCOMPARE(Heights(s.Grid), heights);
        QVERIFY(AllCellsEmpty(s.Grid));
        QVERIFY(s.Grid.Modified);
        // The lists show the new division, Apply is off again.
        QCOMPARE(ListText(*o.dlg.grdColWidths), widths);
        QCOMPARE(ListText(*o.dlg.grdRowHeights), heights);
        QVERIFY(!o.dlg.btnApply->isEnabled());
    }

    // While the grid has sub-documents neither a stale Edit Using Dialog nor Apply changes a size.
    void nothingChangesWhileTheGridHasSubDocuments() {
        ShownGrid s({50, 60, 70}, {40}, 300, 200);
        // The chosen cell is in the column of width 60, which is why the sub-document's picture
        // must still be 60 wide at the end.
        s.Grid.FocusCell(2, 1);
        s.Grid.CreateSubDoc();
        QVERIFY(s.Grid.HasSubDocs);
        // Cleared after the set-up, so the last check speaks only for the dialog steps that
        // follow.
        s.Grid.Modified = false;
        // Tries to shrink column 2 from 60 to 20, which would give 50,20,110 if it were applied,
        // then presses the given button.
        auto setAndLeave = [](TRowColEditDlg* dlg, QPushButton* leave) {
            dlg->grdColWidths->setCurrentCell(1, 0);
            dlg->sedtNewColWidth->setValue(20);
            dlg->btnColSet->click();
            leave->click();
        };
        const auto seen = WithModal([&] { s.Grid.EditWithDialog(); },
                                    [&](QWidget* w) {
                                        auto* dlg = qobject_cast<TRowColEditDlg*>(w);
                                        if (dlg) setAndLeave(dlg, dlg->btnOK);
                                    });
        // No dialog came up at all: EditWithDialog does nothing while HasSubDocs is set.
        QCOMPARE(seen.size(), size_t(0));
        {
            // Open bypasses EditWithDialog, so this reaches ApplyRowColDialog itself, once from
            // each page.
            Open o(s.Grid);
            setAndLeave(&o.dlg, o.dlg.btnApply);
            o.dlg.pcMain->setCurrentWidget(o.dlg.tsProcessor);
            o.dlg.sedtNumCols->setValue(2);
            o.dlg.btnApply->click();
        }
        QCOMPARE(Widths(s.Grid), QString("50,60,70"));
        QCOMPARE(s.Grid.CellContents[1][2].SubDoc->Image->Width(), 60);
        QVERIFY(s.Grid.CellContents[1][2].IsSubDoc);
        QVERIFY(!s.Grid.Modified);
    }

    // EditWithDialog run modally: OK applies the page holding the pending change, whichever page
    // is showing; Cancel applies nothing more.
    void okAppliesThePendingPage_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("widths");
        QTest::addColumn<bool>("linkKept");
        QTest::addColumn<bool>("modified");
        QTest::newRow("Set, look at Processor, OK") << "set80;processor;ok"
                                                    << "80,30,70" << true << true;
        // The total of 180 is split into two columns of 90. The division replaces the cells, so
        // the link is lost, although the other page is showing when OK is pressed.
        QTest::newRow("Processor change, back, OK") << "cols2;values;ok"
                                                    << "90,90" << false << true;
        QTest::newRow("Set then OK on its page") << "set80;ok"
                                                 << "80,30,70" << true << true;
        // The later change wins: Set after a changed column count makes the sizes the pending
        // change, and the division is not carried out.
        QTest::newRow("Processor change, Set, OK") << "cols2;values;set80;ok"
                                                   << "80,30,70" << true << true;
        QTest::newRow("Set, Cancel") << "set80;cancel"
                                     << "50,60,70" << true << false;
        // Apply has already changed the grid, and Cancel does not take that back.
        QTest::newRow("Set, Apply, Cancel") << "set80;apply;cancel"
                                            << "80,30,70" << true << true;
        // Choosing a mode without changing a number leaves nothing pending, so OK only closes the
        // dialog.
        QTest::newRow("mode only, OK") << "processor;sized;ok"
                                       << "50,60,70" << true << false;
        QTest::newRow("Esc") << "cols2;esc"
                             << "50,60,70" << true << false;
    }
    void okAppliesThePendingPage() {
        QFETCH(QString, steps);
        QFETCH(QString, widths);
        QFETCH(bool, linkKept);
        QFETCH(bool, modified);
        ShownGrid s({50, 60, 70}, {40}, 300, 200);
        // The link sits in the last of the three data columns, which a division into two would
        // remove.
        Link(s.Grid, 3, 1);
        TRowColEditDlg* open = nullptr;
        const auto seen = WithModal([&] { s.Grid.EditWithDialog(); },
                                    [&](QWidget* w) {
                                        auto* dlg = qobject_cast<TRowColEditDlg*>(w);
                                        // A failed check inside this handler returns only from the
                                        // handler, not from the test. That is why open is tested
                                        // again after the modal run.
                                        QVERIFY(dlg);
                                        open = dlg;
                                        // The grid points at the dialog for as long as it runs,
                                        // and the pointer must be null again once EditWithDialog
                                        // has returned.
                                        QCOMPARE(s.Grid.RowColDialog.data(), static_cast<QObject*>(dlg));
                                        // Steps are played strictly in order. set80 and cols2
                                        // switch to their own page first, so they work from either
                                        // one.
                                        for (const QString& step : steps.split(';')) {
                                            if (step == "set80") {
                                                dlg->pcMain->setCurrentWidget(dlg->tsRCEdit);
                                                dlg->grdColWidths->setCurrentCell(0, 0);
                                                dlg->sedtNewColWidth->setValue(80);
                                                dlg->btnColSet->click();
                                            }
                                            if (step == "cols2") {
                                                dlg->pcMain->setCurrentWidget(dlg->tsProcessor);
                                                dlg->sedtNumCols->setValue(2);
                                            }
                                            if (step == "processor")
                                                dlg->pcMain->setCurrentWidget(dlg->tsProcessor);
                                            if (step == "values")
                                                dlg->pcMain->setCurrentWidget(dlg->tsRCEdit);
                                            if (step == "sized") dlg->rbCreateSized->setChecked(true);
                                            if (step == "apply") dlg->btnApply->click();
                                            if (step == "ok") dlg->btnOK->click();
                                            if (step == "cancel") dlg->btnCancel->click();
                                            if (step == "esc") QTest::keyClick(dlg, Qt::Key_Escape);
                                        }
                                    });
        QCOMPARE(seen.size(), size_t(1));
        QVERIFY(open);
        QCOMPARE(Widths(s.Grid), widths);
        // Indexing by the last column keeps the access in range after a division too. The link
        // counts as kept only if the grid still has four columns, the header and three data
        // columns.
        QCOMPARE(s.Grid.CellContents[1][size_t(s.Grid.ColCount() - 1)].HasHREF && s.Grid.ColCount() == 4,
                 linkKept);
        QCOMPARE(s.Grid.Modified, modified);
        QVERIFY(s.Grid.RowColDialog.isNull());
    }

    // A division beyond the cell limit, by Apply or by OK, is reported once and leaves the grid as
    // it was; the dialog goes on (Apply) or closes (OK) as usual.
    void divisionBeyondTheCellLimitIsRefused_data() {
        QTest::addColumn<QString>("close");
        QTest::newRow("Apply, then Cancel") << "apply";
        QTest::newRow("OK") << "ok";
    }
    void divisionBeyondTheCellLimitIsRefused() {
        QFETCH(QString, close);
        ShownGrid s({10}, {10}, 300, 200);
        // 12000 x 12000 pixels in cells of 5 x 5 would be 2401 x 2401 cells.
        s.Grid.SetImage(TBitmap(12000, 12000, pf1bit));
        s.Grid.Modified = false;
        // Installed before the dialog runs, so the refusal is collected here.
        ErrorsSeen errors;
        const auto seen = WithModal([&] { s.Grid.EditWithDialog(); },
                                    [&](QWidget* w) {
                                        auto* dlg = qobject_cast<TRowColEditDlg*>(w);
                                        QVERIFY(dlg);
                                        dlg->pcMain->setCurrentWidget(dlg->tsProcessor);
                                        dlg->rbCreateSized->setChecked(true);
                                        dlg->sedtColWidth->setValue(5);
                                        dlg->sedtRowHeight->setValue(5);
                                        if (close == "apply") {
                                            dlg->btnApply->click();
                                            QCOMPARE(errors.Messages.size(), size_t(1));
                                            // The refused division left the single column alone,
                                            // so the list still shows the full picture width.
                                            QCOMPARE(ListText(*dlg->grdColWidths), QString("12000"));
                                            dlg->btnCancel->click();
                                        } else {
                                            dlg->btnOK->click();
                                        }
                                    });
        QCOMPARE(seen.size(), size_t(1));
        // Exactly one message in both cases: Cancel after a refused Apply does not try the
        // division again.
        QCOMPARE(errors.Messages, std::vector<std::string>{"The grid would have more than 4194304 cells"});
        // Two means the header plus the one original data column, and the same holds for rows.
        QCOMPARE(s.Grid.ColCount(), 2);
        QCOMPARE(s.Grid.RowCount(), 2);
        QVERIFY(!s.Grid.Modified);
        QVERIFY(s.Grid.RowColDialog.isNull());
    }
};

// Supplies main with an application object, which widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(RowColEditTest)
#include "rcedit_qtest.moc"
