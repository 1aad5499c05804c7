// The cell editor: its controls, and EditCell storing what OK leaves.
#include "core/CellEdit.h"
#include "core/support/GridViewFixture.h"
#include "platform/base/Exceptions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace gridview_test;

namespace {

// The edit follows its box: enabled on the window colour, or disabled on the button face.
bool Follows(const QCheckBox* box, const QLineEdit* edit) {
    // The base colour is read for the disabled and the active group, since an edit paints from the
    // group of its current state; both must already hold the wanted colour. Setting the top byte
    // makes the values opaque, so the comparison turns on red, green and blue.
    const QRgb base = edit->palette().color(QPalette::Disabled, QPalette::Base).rgb() | 0xFF000000u;
    const QRgb active = edit->palette().color(QPalette::Active, QPalette::Base).rgb() | 0xFF000000u;
    // A ticked box wants clWindow and an enabled edit, an unticked one clBtnFace and a disabled
    // edit.
    const QRgb want = Rgb(box->isChecked() ? clWindow : clBtnFace);
    return edit->isEnabled() == box->isChecked() && base == want && active == want;
}

} // namespace

// The settings scope lives from initTestCase to cleanupTestCase and is shared by the tests; each
// test builds its own cell and dialog, or its own shown grid, so no edit carries over to the next.
class CellEditTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsScope> settings;

private slots:
    void initTestCase() {
        settings = std::make_unique<SettingsScope>();
        // Follows tells the two states apart by these colours, so with equal ones its colour check
        // would prove nothing.
        QVERIFY(Rgb(clWindow) != Rgb(clBtnFace));
    }
    void cleanupTestCase() { settings.reset(); }

    // The mixed rows catch a box wired to the other pair's edit or flag, which "both off" and
    // "both on" would let through.
    void opensWithTheCell_data() {
        QTest::addColumn<bool>("hasHREF");
        QTest::addColumn<bool>("hasImgText");
        QTest::newRow("both off") << false << false;
        QTest::newRow("link on") << true << false;
        QTest::newRow("text on") << false << true;
        QTest::newRow("both on") << true << true;
    }
    void opensWithTheCell() {
        QFETCH(bool, hasHREF);
        QFETCH(bool, hasImgText);
        TCellContents cell;
        // Both texts are set whatever the flags say: an unticked box must still show the stored
        // text in its disabled edit.
        cell.HREF = "pages/a b.html";
        cell.HasHREF = hasHREF;
        cell.ImgText = "Ein Bild";
        cell.HasImgText = hasImgText;
        TCellEditDlg dlg(nullptr, cell);
        QCOMPARE(dlg.windowTitle(), QString("Edit Cell"));
        QCOMPARE(dlg.size(), QSize(413, 109));
        QCOMPARE(dlg.chkHREF->isChecked(), hasHREF);
        QCOMPARE(dlg.chkImgText->isChecked(), hasImgText);
        QCOMPARE(dlg.edtHREF->text(), QString("pages/a b.html"));
        QCOMPARE(dlg.edtImgText->text(), QString("Ein Bild"));
        QVERIFY(Follows(dlg.chkHREF, dlg.edtHREF));
        QVERIFY(Follows(dlg.chkImgText, dlg.edtImgText));
        QVERIFY(dlg.btnOK->isDefault());
        // The lookups by name hold the controls to their object names, besides the dialog's own
        // pointers.
        QCOMPARE(dlg.findChild<QCheckBox*>("chkHREF"), dlg.chkHREF);
        QCOMPARE(dlg.findChild<QLineEdit*>("edtImgText"), dlg.edtImgText);
        QCOMPARE(dlg.findChild<QPushButton*>("btnCancel")->text(), QString("Cancel"));
        QCOMPARE(dlg.chkImgText->text(), QString("img alt text"));
    }

    void boxesEnableTheirEdits() {
        TCellContents cell;
        cell.HREF = "a.html";
        TCellEditDlg dlg(nullptr, cell);
        QVERIFY(!dlg.edtHREF->isEnabled());
        QTest::mouseClick(dlg.chkHREF, Qt::LeftButton);
        QVERIFY(dlg.chkHREF->isChecked());
        QVERIFY(Follows(dlg.chkHREF, dlg.edtHREF));
        QVERIFY(Follows(dlg.chkImgText, dlg.edtImgText)); // the other pair is untouched
        QVERIFY(!dlg.edtImgText->isEnabled());
        // Unticking goes through setChecked instead of a click, so the edit must follow the box's
        // state however it changes.
        dlg.chkHREF->setChecked(false);
        QVERIFY(Follows(dlg.chkHREF, dlg.edtHREF));
        QCOMPARE(dlg.edtHREF->text(), QString("a.html"));
        // Long texts are taken whole.
        const QString longText(40000, 'x');
        // A QLineEdit cuts text at 32767 characters unless its limit is raised, so 40000
        // characters show that the dialog raises it.
        dlg.edtImgText->setText(longText);
        QCOMPARE(dlg.edtImgText->text(), longText);
    }

    void subDocumentCellRefused() {
        TImageSliceGrid other(nullptr);
        TCellContents cell;
        cell.IsSubDoc = true;
        cell.SubDoc = &other;
        try {
            // The refusal comes from the constructor, so QFAIL is reached only if the dialog could
            // be built.
            TCellEditDlg dlg(nullptr, cell);
            QFAIL("no exception");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(),
                     std::string("This is a sub document and cannot be edited with this dialog"));
        }
    }

    // EditCell on the current cell, driven through the dialog.
    void editCellStores_data() {
        QTest::addColumn<QString>("steps"); // what the user does, ';'-separated
        // The expected value of the grid's Modified flag; the four columns after it give the
        // cell's content once the dialog has closed.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("hasHREF");
        QTest::addColumn<QString>("imgText");
        QTest::addColumn<bool>("hasImgText");
        QTest::newRow("tick, type, OK")
            << "tickHREF;href=b.html;ok" << true << "b.html" << true << "old alt" << false;
        // OK counts as a change even when nothing was edited: Modified is set although the cell
        // keeps its old values.
        QTest::newRow("OK without a change") << "ok" << true << "old.html" << false << "old alt" << false;
        // Text and flag are stored independently, so an empty link stays switched on.
        QTest::newRow("empty link on") << "tickHREF;href=;ok" << true << "" << true << "old alt" << false;
        QTest::newRow("alt text only")
            << "tickImgText;alt= spaced ;ok" << true << "old.html" << false << " spaced " << true;
        QTest::newRow("Cancel after changes")
            << "tickHREF;href=b.html;cancel" << false << "old.html" << false << "old alt" << false;
        QTest::newRow("Esc after changes")
            << "tickImgText;alt=x;esc" << false << "old.html" << false << "old alt" << false;
    }
    void editCellStores() {
        QFETCH(QString, steps);
        QFETCH(bool, stored);
        QFETCH(QString, href);
        QFETCH(bool, hasHREF);
        QFETCH(QString, imgText);
        QFETCH(bool, hasImgText);
        ShownGrid s({40, 40}, {40}, 200, 100);
        // FocusCell takes the column first, while CellContents is indexed by row first: both name
        // column 2 of row 1.
        s.Grid.FocusCell(2, 1);
        TCellContents& cell = s.Grid.CellContents[1][2];
        cell.HREF = "old.html";
        cell.ImgText = "old alt";
        // The dialog is modal, so EditCell returns only after it closes; the steps therefore run
        // in the callback that receives the dialog.
        const auto seen = WithModal([&] { s.Grid.EditCell(); },
                                    [&](QWidget* w) {
                                        auto* dlg = qobject_cast<TCellEditDlg*>(w);
                                        // On failure QVERIFY leaves only this callback, and the
                                        // checks after WithModal still run.
                                        QVERIFY(dlg);
                                        for (const QString& step : steps.split(';')) {
                                            if (step == "tickHREF")
                                                QTest::mouseClick(dlg->chkHREF, Qt::LeftButton);
                                            if (step == "tickImgText")
                                                QTest::mouseClick(dlg->chkImgText, Qt::LeftButton);
                                            // Only the prefix is cut off, so "href=" alone empties
                                            // the edit and the blanks in "alt= spaced " reach the
                                            // cell.
                                            if (step.startsWith("href=")) dlg->edtHREF->setText(step.mid(5));
                                            if (step.startsWith("alt="))
                                                dlg->edtImgText->setText(step.mid(4));
                                            // Return is sent to the dialog, not to a button, so it
                                            // accepts only through the default button.
                                            if (step == "ok") QTest::keyClick(dlg, Qt::Key_Return);
                                            if (step == "cancel") dlg->btnCancel->click();
                                            if (step == "esc") QTest::keyClick(dlg, Qt::Key_Escape);
                                        }
                                    });
        QCOMPARE(seen.size(), size_t(1));
        // The test never clears Modified itself, so the Cancel and Esc rows also need a new grid
        // to start unmodified.
        QCOMPARE(s.Grid.Modified, stored);
        QCOMPARE(QString::fromStdString(cell.HREF), href);
        QCOMPARE(cell.HasHREF, hasHREF);
        QCOMPARE(QString::fromStdString(cell.ImgText), imgText);
        QCOMPARE(cell.HasImgText, hasImgText);
        QVERIFY(!cell.IsSubDoc);
        // Other cells are untouched.
        QCOMPARE(s.Grid.CellContents[1][1].HREF, std::string());
    }

    // A stored link shows its mark at once.
    void storedLinkShowsMark() {
        ShownGrid s({40, 40}, {40}, 200, 100);
        s.Grid.FocusCell(2, 1);
        (void)WithModal([&] { s.Grid.EditCell(); },
                        [](QWidget* w) {
                            auto* dlg = qobject_cast<TCellEditDlg*>(w);
                            // No link text is entered, so the flag alone has to bring up the mark.
                            dlg->chkHREF->setChecked(true);
                            dlg->btnOK->click();
                        });
        const QImage img = s.Grab();
        const int L = s.ColLeft(2), T = s.RowTop(1);
        // The second column starts at picture x = 40, so the point 3 pixels into the cell shows
        // picture point (43, 3), and the mark inverts its colour.
        QCOMPARE(img.pixel(L + 3, T + 3), Inverted(CoordColor(40 + 3, 3) | 0xFF000000u));
    }

    void subDocumentCellShowsItsTab() {
        ShownGrid s({40, 40}, {40}, 200, 100);
        s.Grid.FocusCell(2, 1);
        s.Grid.CreateSubDoc();
        TImageSliceGrid* sub = s.Grid.CellContents[1][2].SubDoc;
        QVERIFY(sub);
        // Creating the sub-document may itself show a tab or set Modified; clearing both leaves
        // only what EditCell does.
        s.Host.Shown.clear();
        s.Grid.Modified = false;
        // No dialog is expected here; rejecting one that appears lets the test fail on the next
        // check instead of waiting for input.
        const auto seen =
            WithModal([&] { s.Grid.EditCell(); }, [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        QVERIFY(seen.empty());
        QCOMPARE(s.Host.Shown.size(), size_t(1));
        QCOMPARE(s.Host.Shown[0], sub);
        QVERIFY(!s.Grid.Modified);
        QVERIFY(sub->IsActiveGrid()); // the shown tab's grid is now the one setting the commands
    }
};

QTEST_MAIN(CellEditTest)
#include "celledit_qtest.moc"
