// The document window: opening by extension, its size, its tabs, the close question with the reopen
// list, and Generate Images with the page opened in the browser.
#include "app/Client.h"
#include "app/main.h"
#include "app/support/AppFakes.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "platform/base/Exceptions.h"
#include "support/ChildRun.h"

#include <QDir>
#include <QMdiArea>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

enum class Edit { MainGrid, SubGrid };
// How the file dialog step ends in a closeQuestion row. Fail still hands back a path, but one in a
// folder that does not exist, so the error comes from writing the file and not from the dialog.
enum class SaveAs { Accept, Cancel, Fail };

} // namespace

class ClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppEnvironment> env;
    // Declared after env so that implicit destruction, like cleanup, removes the frame while the
    // environment it works in still exists.
    std::unique_ptr<TMainForm> frame;

    std::string Picture(const std::string& name, int w = 40, int h = 30) {
        return WritePictureBmp(env->Path(name), w, h);
    }
    // Turns the outcome of opening into a string, so one QCOMPARE covers both ways it can go
    // wrong: another message, or "opened" when no exception came at all.
    std::string FailureOf(const std::string& file) {
        try {
            frame->CreateChild(file);
        } catch (const Exception& e) {
            return e.what();
        }
        return "opened";
    }
    // Test functions run outside an event loop, so a deletion posted with deleteLater would stay
    // pending. Sending just the DeferredDelete events carries it out without processing anything
    // else.
    void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Compares addresses and never follows the pointer, so it may be asked about a child that has
    // already been deleted.
    bool IsOpen(TfrmChild* child) {
        const auto all = frame->Children();
        return std::find(all.begin(), all.end(), child) != all.end();
    }

private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, so no row
    // sees the answers, files or windows of another.
    void init() {
        env = std::make_unique<AppEnvironment>();
        frame = std::make_unique<TMainForm>();
    }
    void cleanup() {
        frame.reset();
        env.reset();
    }

    // The extension decides whether a file can be opened, and its case does not matter. The three
    // rejected files are copies of a valid document, so their names alone can be the reason for
    // the refusal.
    void opensByExtension() {
        // A document saved under an upper-case extension opens as a document.
        TfrmChild& source = frame->CreateChild(Picture("logo.bmp", 33, 22));
        const std::string logo = env->Path("Logo.LMD");
        source.SaveToFile(logo);
        TfrmChild& doc = frame->CreateChild(logo);
        QCOMPARE(doc.Caption(), logo);
        QCOMPARE(doc.MainGrid().Image->Width(), 33);
        QVERIFY(!doc.MainGrid().Modified);
        // Two windows are open here, the picture and the document. The same number at the end
        // proves that the three refused files left none behind, neither in the frame's list nor in
        // the MDI area.
        const size_t open = frame->Children().size();

        QFile::copy(QString::fromStdString(logo), QString::fromStdString(env->Path("x.lmd.bak")));
        QFile::copy(QString::fromStdString(logo), QString::fromStdString(env->Path("noext")));
        // The folder name has a dot and the file name has none. Searching the whole path for the
        // last dot would give ".v2/picture", while the expected message shows an empty extension,
        // "(.)".
        QDir(env->dir.path()).mkdir("dir.v2");
        QFile::copy(QString::fromStdString(logo), QString::fromStdString(env->Path("dir.v2/picture")));
        QCOMPARE(FailureOf(env->Path("x.lmd.bak")), std::string("Unknown picture file extension (.bak)"));
        QCOMPARE(FailureOf(env->Path("noext")), std::string("Unknown picture file extension (.)"));
        QCOMPARE(FailureOf(env->Path("dir.v2/picture")), std::string("Unknown picture file extension (.)"));
        // A failed window is gone at once.
        QCOMPARE(frame->Children().size(), open);
        QCOMPARE(frame->mdiArea->subWindowList().size(), qsizetype(open));
    }

    void windowSizeFollowsThePicture() {
        TfrmChild& child = frame->CreateChild(Picture("size.bmp", 400, 300));
        // The window is 60 wider and 95 higher than the picture: 400 + 60 = 460 and 300 + 95 =
        // 395.
        QCOMPARE(child.size(), QSize(460, 395));
        QCOMPARE(child.Caption(), std::string("Untitiled"));
        QCOMPARE(child.pcMain->tabText(0), QString("Main Document"));
        QCOMPARE(child.ActiveGrid(), &child.MainGrid());
        // Set after the first window was measured, because a maximised window would not have the
        // size computed from its picture.
        TranchelOptions->MaxDocs = true;
        TfrmChild& maxed = frame->CreateChild(Picture("size2.bmp", 400, 300));
        QVERIFY(maxed.isMaximized());
    }

    void tabSelectionAfterRemovals() {
        TfrmChild& child = frame->CreateChild(Picture("tabs.bmp", 60, 30));
        TImageSliceGrid& grid = child.MainGrid();
        // One split turns the single cell into two side by side, at [1][1] and [1][2], and each
        // then gets a sub-document with its own tab.
        grid.SplitColumn();
        grid.AddSubDocument(1, 1, nullptr);
        grid.AddSubDocument(1, 2, nullptr);
        TImageSliceGrid* a = grid.CellContents[1][1].SubDoc;
        TImageSliceGrid* b = grid.CellContents[1][2].SubDoc;
        // Stops the test here if a sub-document was not made, since both pointers are dereferenced
        // below.
        QVERIFY(a && b);
        QCOMPARE(child.pcMain->count(), 3);
        QCOMPARE(child.pcMain->tabText(1), QString("Sub Doc R1 C1"));
        QCOMPARE(child.pcMain->tabText(2), QString("Sub Doc R1 C2"));
        QCOMPARE(child.ActiveGrid(), b); // the added tab is shown
        child.ShowSubDocPage(*a);
        QCOMPARE(child.ActiveGrid(), a);
        // With the main tab showing, the removal of a cannot be mistaken for closing the current
        // tab. The tabs are main, a, b; once a is gone, b moves to index 1 and is selected
        // although main was showing.
        child.pcMain->setCurrentIndex(0);
        child.RemoveSubDocPage(*a);
        QCOMPARE(child.pcMain->count(), 2);
        QCOMPARE(child.ActiveGrid(), b); // the tab that followed, not the one showing
        // Nothing follows b, so the selection falls back to the last tab that remains, which is
        // the main document.
        child.RemoveSubDocPage(*b);
        QCOMPARE(child.pcMain->count(), 1);
        QCOMPARE(child.ActiveGrid(), &grid); // the removed tab was the last one
    }

    // Tabs added in one batch while a document loads look as those added one by one.
    void loadedTabsMatchTabsAddedOneByOne() {
        TfrmChild& made = frame->CreateChild(Picture("batch.bmp", 90, 30));
        TImageSliceGrid& grid = made.MainGrid();
        // Three columns and one row, evenly spaced, so a picture 90 wide gives cells of 30.
        grid.ArrangeCells(3, 1, amEvenSpacing);
        for (int c = 1; c <= 3; ++c)
            grid.AddSubDocument(1, c, nullptr);
        const std::string doc = env->Path("batch.lmd");
        made.SaveToFile(doc);
        TfrmChild& loaded = frame->CreateChild(doc);
        // Tab rectangles depend on the window width and may depend on the selected tab, so both
        // windows get the same size and the same current tab before they are compared.
        for (TfrmChild* child : {&made, &loaded}) {
            child->resize(400, 200);
            child->pcMain->setCurrentIndex(0);
        }
        // Lets the pending resize and layout events run, otherwise tabRect could still describe
        // the geometry from before.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.pcMain->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(loaded.pcMain->tabText(i), made.pcMain->tabText(i));
            QCOMPARE(loaded.pcMain->tabBar()->tabRect(i), made.pcMain->tabBar()->tabRect(i));
        }
        QCOMPARE(loaded.pcMain->tabText(3), QString("Sub Doc R1 C3"));
    }

    void manySubDocumentsOpenWithinBounds() {
        // 64 x 64 cells of 2 x 2 pixels, every one a sub-document.
        const std::string doc = env->Path("many.lmd");
        {
            // The document is built in a grid without a window, so no tabs are made while it is
            // written. The block ends the grid's life before the file is loaded.
            TImageSliceGrid grid(nullptr);
            TBitmap picture(128, 128, pfDevice);
            grid.SetImage(picture);
            grid.ArrangeCells(2, 2, amSpecificSize);
            // 128 pixels in steps of 2 give 64 columns, and the count is one higher. The loops
            // below therefore start at 1 and stop before the count.
            QCOMPARE(grid.ColCount(), 65);
            for (int r = 1; r < grid.RowCount(); ++r)
                for (int c = 1; c < grid.ColCount(); ++c)
                    grid.AddSubDocument(r, c, nullptr);
            grid.SaveToFile(doc);
        }
        // Child widgets become visible only inside a visible parent, so the frame is shown first
        // and the 4097 tabs really go through layout.
        frame->show();
        // Opening runs apart from the test, so a crash or an exceeded limit ends only that run and
        // comes back as a signal. The summary string is returned in r.text, as widgets made there
        // cannot be inspected here.
        const ChildResult r = RunInChild(
            [&] {
                TfrmChild& child = frame->CreateChild(doc);
                QCoreApplication::processEvents();
                (void)child.pcMain->grab();
                return std::to_string(child.pcMain->count()) + " tabs, last " +
                       child.pcMain->tabText(child.pcMain->count() - 1).toStdString() + ", shown " +
                       child.pcMain->tabText(child.pcMain->currentIndex()).toStdString();
            },
            ChildLimits{0, 10});
        // Checked before the text, so that a run that died reports its signal and CPU time instead
        // of a puzzling text mismatch.
        QVERIFY2(
            r.exited,
            ("signal " + std::to_string(r.signal) + " after " + std::to_string(r.cpuSeconds) + " s").c_str());
        qInfo("%.2f s CPU, peak %llu KiB more", r.cpuSeconds, (unsigned long long)r.PeakGrowthKiB());
        // 64 x 64 = 4096 sub-documents plus the main tab make 4097. Loading must also leave the
        // main document showing, although adding a single tab selects it.
        QCOMPARE(r.text, std::string("4097 tabs, last Sub Doc R64 C64, shown Main Document"));
    }

    // Each row combines which grid was edited, whether the document has a file, and the answers to
    // the question and to Save As, followed by the expected outcome.
    void closeQuestion_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("saveAs");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("reopen"); // "" none, "doc" the saved path, "new" the Save As path
        QTest::addColumn<QString>("caption");
        const int main = int(Edit::MainGrid), sub = int(Edit::SubGrid);
        const int accept = int(SaveAs::Accept), cancel = int(SaveAs::Cancel), fail = int(SaveAs::Fail);
        QTest::newRow("untitled main No") << main << false << int(mrNo) << accept << true << ""
                                          << "Untitiled";
        QTest::newRow("untitled main Cancel") << main << false << int(mrCancel) << accept << false << ""
                                              << "Untitiled";
        // mrNone stands for a box that went away without a button. It must act like Cancel, never
        // like No, or the edits would be lost.
        QTest::newRow("untitled main closed box") << main << false << int(mrNone) << accept << false << ""
                                                  << "Untitiled";
        QTest::newRow("untitled main Yes, Save As") << main << false << int(mrYes) << accept << true << "new"
                                                    << "new";
        QTest::newRow("untitled main Yes, Save As cancelled")
            << main << false << int(mrYes) << cancel << false << ""
            << "Untitiled";
        QTest::newRow("untitled main Yes, Save As failing")
            << main << false << int(mrYes) << fail << false << ""
            << "Untitiled";
        QTest::newRow("untitled sub Yes, Save As") << sub << false << int(mrYes) << accept << true << "new"
                                                   << "new";
        QTest::newRow("saved main No") << main << true << int(mrNo) << accept << true << "doc"
                                       << "doc";
        // The accepted Save As path must have no effect here: a document that already has a file
        // is written back to it, so the reopen list gets "doc" and not "new".
        QTest::newRow("saved main Yes") << main << true << int(mrYes) << accept << true << "doc"
                                        << "doc";
        QTest::newRow("saved main Cancel") << main << true << int(mrCancel) << accept << false << ""
                                           << "doc";
        QTest::newRow("saved sub No") << sub << true << int(mrNo) << accept << true << "doc"
                                      << "doc";
        QTest::newRow("saved sub Yes") << sub << true << int(mrYes) << accept << true << "doc"
                                       << "doc";
        QTest::newRow("saved sub Cancel") << sub << true << int(mrCancel) << accept << false << ""
                                          << "doc";
        QTest::newRow("saved main Yes, save failing") << main << true << int(mrYes) << fail << false << ""
                                                      << "doc";
    }

    // Brings a document to a state with exactly one unsaved edit, closes the window with scripted
    // answers, then checks the question, the reopen list and what was written.
    void closeQuestion() {
        QFETCH(int, edit);
        QFETCH(bool, saved);
        QFETCH(int, answer);
        QFETCH(int, saveAs);
        QFETCH(bool, closes);
        QFETCH(QString, reopen);
        QFETCH(QString, caption);

        // The document gets a folder of its own, so the failing row can delete that folder without
        // touching the other files of the test.
        QDir(env->dir.path()).mkdir("docs");
        const std::string doc = env->Path("docs/doc.lmd");
        const std::string fresh = env->Path("fresh.lmd");
        TfrmChild* child = &frame->CreateChild(Picture("close.bmp", 60, 30));
        TImageSliceGrid& grid = child->MainGrid();
        grid.SplitColumn();
        grid.AddSubDocument(1, 2, nullptr);
        if (saved)
            child->SaveToFile(doc);
        else {
            // Nothing unsaved in the main grid itself when only the sub-document is edited.
            const std::string scratch = env->Path("scratch.lmd");
            // Saving through the grid clears its Modified flag but leaves the window's caption
            // alone, so the document counts as unmodified and is still untitled.
            grid.SaveToFile(scratch);
        }
        // Without this starting point the edit below could not be shown to be the cause of the
        // question.
        QVERIFY(!child->DocumentModified());
        // Writing a cell field directly does not go through a grid command, so Modified is set by
        // hand. The other branch edits only the sub-document, and DocumentModified has to notice
        // that as well.
        if (edit == int(Edit::MainGrid))
            grid.CellContents[1][1].HasHREF = true, grid.Modified = true;
        else
            grid.CellContents[1][2].SubDoc->SplitRow();
        QVERIFY(child->DocumentModified());

        env->boxes.answers = {TModalResult(answer)};
        if (saveAs == int(SaveAs::Accept))
            env->dialogs.answers = {{fresh}};
        else if (saveAs == int(SaveAs::Cancel))
            env->dialogs.answers = {{}};
        else
            env->dialogs.answers = {{env->Path("missing/fresh.lmd")}};
        // A saved document never asks for a path, so its save is made to fail by removing the
        // folder it lives in.
        if (saveAs == int(SaveAs::Fail) && saved)
            QVERIFY(QDir(QString::fromStdString(env->Path("docs"))).removeRecursively());

        child->close();
        Settle();

        // The text uses the caption from before the close: the full path of a saved document,
        // otherwise the untitled caption. With no box at all, at(0) throws instead of reading past
        // the end.
        QCOMPARE(env->boxes.shown.at(0).text,
                 "Save changes to '" + (saved ? doc : std::string("Untitiled")) + "' before closing?");
        QCOMPARE(env->boxes.shown.at(0).type, TMsgDlgType::mtConfirmation);
        QCOMPARE(env->boxes.shown.at(0).buttons, TMsgDlgButtons::mbYesNoCancel);
        // An error box follows the question only if the user chose to save and the write failed,
        // so such a row expects two boxes.
        const bool failed = saveAs == int(SaveAs::Fail) && answer == int(mrYes);
        QCOMPARE(env->boxes.shown.size(), size_t(failed ? 2 : 1)); // the failure is reported
        if (failed) QCOMPARE(env->boxes.shown[1].cursor, TCursor::crDefault);
        QCOMPARE(IsOpen(child), !closes);
        // Only a window that really closed adds to the list, so the rows that stay open expect it
        // to be empty.
        std::vector<std::string> expected;
        if (reopen == "doc") expected = {doc};
        if (reopen == "new") expected = {fresh};
        QCOMPARE(TranchelOptions->PrevDocs, expected);
        // The child may be used here only because it is still open. After a failed or cancelled
        // save it must keep both its caption and its unsaved state.
        if (!closes) {
            const std::string want = caption == "doc" ? doc : caption == "new" ? fresh : "Untitiled";
            QCOMPARE(child->Caption(), want);
            QVERIFY(child->DocumentModified());
        }
        // Reads the file back to prove that Yes really wrote it. The one SplitColumn gives two
        // columns, hence a count of 3, whichever grid was edited.
        if (closes && answer == int(mrYes)) {
            TImageSliceGrid check(nullptr);
            check.LoadFromFile(reopen == "new" ? fresh : doc);
            QCOMPARE(check.ColCount(), 3);
        }
    }

    void unmodifiedDocumentClosesWithoutAQuestion() {
        TfrmChild* child = &frame->CreateChild(Picture("plain.bmp"));
        // A window made from a picture counts as unsaved, so it is this save that makes closing
        // silent.
        child->SaveToFile(env->Path("plain.lmd"));
        child->close();
        Settle();
        QVERIFY(env->boxes.shown.empty());
        QVERIFY(!IsOpen(child));
    }

    void generateImagesOpensThePage_data() {
        QTest::addColumn<bool>("genHTML");
        QTest::addColumn<bool>("showHTML");
        QTest::newRow("page shown") << true << true;
        QTest::newRow("page not shown") << true << false;
        // ShowHTML alone must open nothing, since no page was generated that could be shown.
        QTest::newRow("no page") << false << true;
    }

    void generateImagesOpensThePage() {
        QFETCH(bool, genHTML);
        QFETCH(bool, showHTML);
        TranchelOptions->GenHTML = genHTML;
        TranchelOptions->ShowHTML = showHTML;
        frame->CreateChild(Picture("gen.bmp", 20, 10)).MainGrid().SplitColumn();
        // A folder whose name would break an address built from strings.
        QDir(env->dir.path()).mkdir("web #1 100%");
        // In an address "#" starts the fragment and "%" an escape, so the path survives only if it
        // is converted as a local file.
        const std::string folder = env->Path("web #1 100%") + "/";
        env->dialogs.answers = {{folder + "home.htm"}};
        frame->actFileGenerateImages->trigger();
        QVERIFY(env->boxes.shown.empty());
        const TFileDialogRequest& asked = env->dialogs.requests.at(0).request;
        QCOMPARE(asked.Filter, std::string("Prefix For Image Files|"));
        QVERIFY(asked.DefaultExt.empty());
        // The chosen name home.htm acts as a prefix: its extension is replaced, and the page is
        // written as home.html.
        const QString page = QString::fromStdString(folder + "home.html");
        QCOMPARE(QFileInfo::exists(page), genHTML);
        if (genHTML && showHTML) {
            QCOMPARE(env->urls.opened.size(), size_t(1));
            QCOMPARE(env->urls.opened[0], QUrl::fromLocalFile(page));
            // Converting back catches an address that looks right but has lost part of the path.
            QCOMPARE(env->urls.opened[0].toLocalFile(), page);
        } else {
            QVERIFY(env->urls.opened.empty());
        }
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
    }

    void failedGenerationOpensNothing() {
        TranchelOptions->GenHTML = true;
        TranchelOptions->ShowHTML = true;
        frame->CreateChild(Picture("genfail.bmp", 20, 10));
        // None of these folders exist, so generation fails on its first write, and neither the
        // page nor a busy cursor may remain.
        env->dialogs.answers = {{env->Path("no/such/folder/home")}};
        frame->actFileGenerateImages->trigger();
        QCOMPARE(env->boxes.shown.size(), size_t(1));
        QCOMPARE(env->boxes.shown[0].cursor, TCursor::crDefault);
        QVERIFY(env->urls.opened.empty());
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
    }

    void saveAsKeepsTheCaptionUntilTheFileIsWritten() {
        TfrmChild& child = frame->CreateChild(Picture("cap.bmp"));
        // Save As gets a path that cannot be written. A caption changed before the write would
        // then name a file that does not exist.
        env->dialogs.answers = {{env->Path("missing/doc.lmd")}};
        frame->actFileSaveAs->trigger();
        QCOMPARE(env->boxes.shown.size(), size_t(1));
        QCOMPARE(child.Caption(), std::string("Untitiled"));
        const std::string good = env->Path("cap.lmd");
        env->dialogs.answers = {{good}};
        frame->actFileSave->trigger(); // an untitled document runs Save As
        QCOMPARE(child.Caption(), good);
        QCOMPARE(env->dialogs.requests.back().request.DefaultExt, std::string("lmd"));
        QCOMPARE(env->dialogs.requests.back().request.Filter,
                 std::string("Gridloom Documents (*.lmd)|*.lmd"));
        // Save of a titled document asks nothing.
        child.MainGrid().SplitRow();
        frame->actFileSave->trigger();
        // Still two requests, the failed Save As and the good one. The third save went straight to
        // the known path, and the cleared Modified flag shows that it took place.
        QCOMPARE(env->dialogs.requests.size(), size_t(2));
        QVERIFY(!child.MainGrid().Modified);
    }

    void gridCommandsFollowTheShownTab() {
        TfrmChild& child = frame->CreateChild(Picture("follow.bmp", 60, 30));
        QCOMPARE(child.MainGrid().PopupMenu, frame->GridPopupMenu());
        TImageSliceGrid& grid = child.MainGrid();
        grid.SplitColumn();
        grid.AddSubDocument(1, 1, nullptr);
        // The user goes back to the main tab, whose current cell is the sub-document.
        child.pcMain->setCurrentIndex(0);
        // A cell that holds a sub-document can only have it removed: splitting, creating another
        // and editing the cell are all disabled.
        QVERIFY(grid.IsActiveGrid());
        QVERIFY(!frame->actGridSplitColumn->isEnabled());
        QVERIFY(!frame->actGridCreateSub->isEnabled());
        QVERIFY(frame->actGridRemoveSub->isEnabled());
        QVERIFY(!frame->actGridEditCell->isEnabled());
        // And to the sub-document's tab.
        child.pcMain->setCurrentIndex(1);
        QVERIFY(grid.CellContents[1][1].SubDoc->IsActiveGrid());
        QVERIFY(frame->actGridSplitColumn->isEnabled());
        QVERIFY(!frame->actGridRemoveSub->isEnabled());
        QVERIFY(frame->actGridEditCell->isEnabled());
        // A second window takes over; closing it gives the commands back to the first one's grid.
        TfrmChild& other = frame->CreateChild(Picture("other.bmp", 20, 20));
        QVERIFY(other.MainGrid().IsActiveGrid());
        QVERIFY(frame->actGridCreateSub->isEnabled());
        // The second window is an unsaved picture, so closing it puts the question and needs an
        // answer queued beforehand.
        env->boxes.answers = {mrNo};
        other.close();
        Settle();
        // The first window still shows its sub-document tab, so that grid becomes active again and
        // not the main one.
        QVERIFY(grid.CellContents[1][1].SubDoc->IsActiveGrid());
        QVERIFY(!frame->actGridCreateSub->isEnabled());
    }

    void gridCommandsActOnTheActiveTab() {
        TfrmChild& child = frame->CreateChild(Picture("cmd.bmp", 60, 30));
        frame->actGridSplitColumn->trigger();
        QCOMPARE(child.MainGrid().ColCount(), 3);
        child.MainGrid().AddSubDocument(1, 1, nullptr);
        TImageSliceGrid* sub = child.MainGrid().CellContents[1][1].SubDoc;
        QCOMPARE(child.ActiveGrid(), sub);
        // The same action now reaches the sub-document, because adding it made its tab current.
        // Its rows go to 3 while the main grid stays at 2.
        frame->actGridSplitRow->trigger();
        QCOMPARE(sub->RowCount(), 3);
        QCOMPARE(child.MainGrid().RowCount(), 2);
        // Sub-document grids never offer the sub-document commands.
        child.pcMainChange();
        QVERIFY(!frame->actGridCreateSub->isEnabled());
        QVERIFY(!frame->actGridRemoveSub->isEnabled());
    }
};

// Supplies main with a QApplication. The moc output is included after it because the Q_OBJECT
// class lives in a .cpp file.
QTEST_MAIN(ClientTest)
#include "client_qtest.moc"
