// One session through the real frame: a picture from the command line is cut, given a link in the
// cell editor and a sub-document, saved, closed, reopened and generated as slices with their page.
#include "app/Client.h"
#include "app/main.h"
#include "app/support/AppFakes.h"
#include "core/CellEdit.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

// One function holds the whole session, because each step builds on what the step before it left.
// The frame lives in an inner block: leaving the block ends the program's run, while the
// environment stays alive for the checks on the files and the reopen list.
class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void pictureToPage() {
        AppEnvironment env;
        TranchelOptions->GenHTML = true;
        TranchelOptions->ShowHTML = true;
        const std::string picture = WritePictureBmp(env.Path("banner.bmp"), 80, 40);
        // Read before the picture is cut; the pixels of the slices are compared with it at the
        // end.
        const QImage source(QString::fromStdString(picture));
        const std::string doc = env.Path("banner.lmd");
        QDir(env.dir.path()).mkdir("site");
        const std::string site = env.Path("site") + "/";
        {
            TMainForm frame;
            // The files must be set before show(), because showing the frame is what opens them.
            // The window count is checked right after it.
            frame.SetStartFiles({QString::fromStdString(picture)});
            frame.show();
            QCOMPARE(frame.Children().size(), size_t(1));
            TfrmChild* child = frame.Children()[0];
            QCOMPARE(child->Caption(), std::string("Untitiled"));

            // The two splits cut the 80 x 40 picture into four cells of 40 x 20. Each count is 3
            // because index 0 is included.
            frame.actGridSplitColumn->trigger();
            frame.actGridSplitRow->trigger();
            TImageSliceGrid& grid = child->MainGrid();
            QCOMPARE(grid.ColCount(), 3);
            QCOMPARE(grid.RowCount(), 3);

            // The cell editor on cell (1, 1): link on, OK.
            bool edited = false;
            // The cell editor is modal, so trigger() below returns only after the dialog has
            // closed. The timer has to be set up first and fires inside the dialog's own event
            // loop. If another window or none is active, edited stays false and the test fails.
            QTimer::singleShot(0, [&] {
                auto* dlg = qobject_cast<TCellEditDlg*>(QApplication::activeModalWidget());
                if (!dlg) return;
                dlg->chkHREF->setChecked(true);
                // The & in the address is there for the page check at the end, where it may appear
                // plain or escaped.
                dlg->edtHREF->setText("https://example.com/a?b=1&c=2");
                edited = true;
                dlg->btnOK->click();
            });
            frame.actGridEditCell->trigger();
            QVERIFY(edited);
            QCOMPARE(grid.CellContents[1][1].HREF, std::string("https://example.com/a?b=1&c=2"));
            QVERIFY(grid.CellContents[1][1].HasHREF);

            // A sub-document of cell (2, 2), split once in its own tab.
            grid.SetRow(2);
            grid.SetCol(2);
            // The current cell was moved by code, so the tab handling is called by hand to bring
            // the commands into line with cell (2, 2).
            child->pcMainChange();
            QVERIFY(frame.actGridCreateSub->isEnabled());
            frame.actGridCreateSub->trigger();
            QCOMPARE(child->pcMain->count(), 2);
            QCOMPARE(child->pcMain->tabText(1), QString("Sub Doc R2 C2"));
            TImageSliceGrid* sub = grid.CellContents[2][2].SubDoc;
            // Creating the sub-document showed its tab, so the next split goes to that grid and
            // not to the main one.
            QCOMPARE(child->ActiveGrid(), sub);
            child->pcMainChange();
            QVERIFY(frame.actGridSplitColumn->isEnabled());
            frame.actGridSplitColumn->trigger();
            QCOMPARE(sub->ColCount(), 3);

            env.dialogs.answers = {{doc}};
            frame.actFileSaveAs->trigger();
            QCOMPARE(child->Caption(), doc);
            QVERIFY(!child->DocumentModified());
            child->close();
            // Carries out the deferred deletion of the closed window, so that the frame's list is
            // empty at the next check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(frame.Children().empty());
            QVERIFY(env.boxes.shown.empty());

            // Reopen brings the document back with its link and sub-document.
            QAction* entry = frame.mnuFileReopen->actions().at(1);
            // Index 0 is the "(Empty)" item, which stays in the menu, so the newest document is at
            // index 1.
            QCOMPARE(entry->data().toString(), QString::fromStdString(doc));
            entry->trigger();
            QCOMPARE(frame.Children().size(), size_t(1));
            // The old pointer belonged to the window that was closed, so it has to be fetched
            // again.
            child = frame.Children()[0];
            QCOMPARE(child->Caption(), doc);
            QCOMPARE(child->pcMain->count(), 2);
            QCOMPARE(child->MainGrid().CellContents[1][1].HREF, std::string("https://example.com/a?b=1&c=2"));
            QCOMPARE(child->MainGrid().CellContents[2][2].SubDoc->ColCount(), 3);

            env.dialogs.answers = {{site + "banner"}};
            frame.actFileGenerateImages->trigger();
            // If a box did come up, its text becomes the failure message, which tells why
            // generation failed.
            QVERIFY2(env.boxes.shown.empty(), env.boxes.shown.empty() ? "" : env.boxes.shown[0].text.c_str());
            QCOMPARE(env.urls.opened.size(), size_t(1));
            QCOMPARE(env.urls.opened[0], QUrl::fromLocalFile(QString::fromStdString(site + "banner.html")));
        }
        // Ending the frame may not raise a question, since the reopened document was only read.
        QVERIFY(env.boxes.shown.empty());

        // Three slices of the main grid and two of the sub-document, each a copy of its region.
        QDir images(QString::fromStdString(site + "images"));
        const QStringList slices = images.entryList({"*.bmp"}, QDir::Files, QDir::Name);
        // Cell (2, 2) yields no slice of its own; the two columns of its sub-document take its
        // place: 3 + 2 = 5.
        QCOMPARE(slices.size(), 5);
        const QImage first(images.filePath("banner_0.bmp"));
        QCOMPARE(first.size(), QSize(40, 20));
        // banner_0 is the top left cell, so its pixels have the same coordinates as in the source.
        QCOMPARE(first.pixel(5, 7), source.pixel(5, 7));
        const QImage last(images.filePath("banner_2.bmp"));
        QCOMPARE(last.size(), QSize(40, 20));
        // Slices are numbered row by row, so banner_2 is cell (2, 1), which starts 20 pixels down:
        // its pixel (3, 4) is (3, 20 + 4) in the source.
        QCOMPARE(last.pixel(3, 4), source.pixel(3, 24));

        QFile page(QString::fromStdString(site + "banner.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.contains("https://example.com/a?b=1&amp;c=2") ||
                html.contains("https://example.com/a?b=1&c=2"));
        // One table for the main grid and one for the sub-document.
        QCOMPARE(html.count("<table", Qt::CaseInsensitive), 2);
        QVERIFY(html.contains("images/banner_0.bmp"));
        // Closing at program end did not add to the reopen list again.
        QCOMPARE(TranchelOptions->PrevDocs, std::vector<std::string>{doc});
    }
};

QTEST_MAIN(EndToEndTest)
#include "endtoend_qtest.moc"
