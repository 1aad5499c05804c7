// The frame window: command enabling, the command line, the Reopen menu, the Window commands, the
// busy cursor on failures, help and shut-down.
#include "app/Client.h"
#include "app/main.h"
#include "app/support/AppFakes.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "core/OptionsStartup.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

#include "app/Prefs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <QtTest>
#include <cstdlib>
#include <fstream>
#include <memory>

// Exercises the frame window as a user would: through its actions, menus, key presses and close
// events, with settings, boxes, dialogs and help supplied by AppEnvironment. The frame is built on
// first use, so a test can change the settings or the environment before the frame reads them.
// Pictures opened in it count as unsaved, so closing one asks a question whose answer must be
// queued in advance. Destroying the frame writes its position into the settings, so some tests
// make frames in blocks of their own.
class FrameTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppEnvironment> env;
    // Empty until Frame() is called. Tests that need several frames, or need one destroyed midway,
    // use local objects or reset it.
    std::unique_ptr<TMainForm> frame;

    // Later calls return the same frame, so helpers and tests can call it freely without passing
    // it around.
    TMainForm& Frame() {
        if (!frame) frame = std::make_unique<TMainForm>();
        return *frame;
    }
    std::string Picture(const std::string& name, int w = 40, int h = 30) {
        return WritePictureBmp(env->Path(name), w, h);
    }
    // The frame, shown at the given size, with three picture windows (oldest first).
    struct Three {
        // References to windows that belong to the frame. Structured bindings on this type
        // therefore name the windows themselves, valid as long as the windows stay open.
        TfrmChild &a, &b, &c;
    };
    // The third window is created last, in the return statement, so it is the active one when the
    // helper returns.
    Three ShownWithThreeWindows(QSize size) {
        TMainForm& f = Frame();
        f.resize(size);
        f.show();
        TfrmChild& a = f.CreateChild(Picture("w1.bmp"));
        TfrmChild& b = f.CreateChild(Picture("w2.bmp"));
        return {a, b, f.CreateChild(Picture("w3.bmp"))};
    }
    // The enabled state of the commands that follow the document windows.
    struct Enabling {
        // One flag for each group that changes together. The five window commands share a single
        // flag, and State warns if they differ.
        bool save, saveAs, generate, window, editMenu, gridBar;
    };
    // Nothing here needs the frame to be on screen. The tool bar is asked with isHidden, because
    // isVisible would be false for any bar in a frame that was never shown.
    Enabling State() {
        TMainForm& f = Frame();
        const bool window = f.actArrange->isEnabled();
        // QCOMPARE returns from its function without a value and so cannot be used in one that
        // returns a result. A disagreement is logged as a warning instead.
        for (QAction* a : {f.actCascade, f.actMinimizeAll, f.actTileHorizontally, f.actTileVertically})
            if (a->isEnabled() != window) qWarning("window commands disagree");
        return {f.actFileSave->isEnabled(),           f.actFileSaveAs->isEnabled(),
                f.actFileGenerateImages->isEnabled(), window,
                f.mnuEdit->menuAction()->isVisible(), !f.tbarGrid->isHidden()};
    }
    // Separates what needs a document (the file commands) from what needs a window (arranging, the
    // Edit menu, the grid bar). A failed comparison leaves only this helper; the calling test
    // carries on, though it is marked as failed.
    void ExpectState(bool document, bool windows) {
        const Enabling s = State();
        QCOMPARE(s.save, document);
        QCOMPARE(s.saveAs, document);
        QCOMPARE(s.generate, document);
        QCOMPARE(s.window, windows);
        QCOMPARE(s.editMenu, windows);
        QCOMPARE(s.gridBar, windows);
    }

private slots:
    void init() { env = std::make_unique<AppEnvironment>(); }
    // Tests that never asked for a frame leave the pointer empty, and reset does nothing then. The
    // frame goes before the environment it uses.
    void cleanup() {
        frame.reset();
        env.reset();
    }

    void actionsHaveTheirCaptionsShortcutsAndHints() {
        TMainForm& f = Frame();
        struct Row {
            const char* name;
            const char* caption;
            const char* shortcut;
            const char* hint;
            bool icon;
        };
        // Captions contain the "&" that marks the access key, and an empty shortcut means that
        // none is set.
        const Row rows[] = {
            {"actFileNew", "&New...", "Ctrl+N", "Create a new grid loom document from an image", true},
            {"actFileOpen", "&Open...", "Ctrl+O", "Open an existing grid loom document", true},
            {"actFileSave", "&Save", "Ctrl+S", "Save the current grid loom document", true},
            {"actFileSaveAs", "Save &As...", "", "Save the current grid loom document under a new name",
             false},
            {"actFileGenerateImages", "&Generate Images...", "Ctrl+G",
             "Creates the grid loom files for this document", true},
            {"actFilePrefs", "&Preferences...", "", "Change program options", true},
            {"actFileExit", "E&xit", "", "Exit the program", false},
            {"actTileHorizontally", "Tile &Horizontally", "", "", false},
            {"actTileVertically", "&Tile Vertically", "", "", false},
            {"actGridRemoveSub", "Remove Subdocument...", "", "Remove the subdocument in the selected cell",
             true},
            {"actGridEditCell", "Edit Cell...", "", "Edit this cells properties", true},
            {"mnuHelpContents", "&Contents", "F1", "", false},
        };
        for (const Row& r : rows) {
            // Looks the action up by object name, so the name strings in the table have to match
            // those set on the frame's actions.
            auto* a = f.findChild<QAction*>(r.name);
            QVERIFY2(a, r.name);
            QCOMPARE(a->text(), QString(r.caption));
            QCOMPARE(a->shortcut().toString(), QString(r.shortcut));
            // QAction derives a tool tip from its text when none was set, so comparing with an
            // empty hint would fail. Rows without a hint skip the check.
            if (*r.hint) QCOMPARE(a->toolTip(), QString(r.hint));
            QCOMPARE(!a->icon().isNull(), r.icon);
            if (r.icon) QCOMPARE(a->icon().pixmap(16, 16).size(), QSize(16, 16));
        }
        // Menu and tool-bar placement.
        QCOMPARE(f.tbarFile->actions().size(), 5);
        QCOMPARE(f.tbarFile->actions().at(2), f.actFileSave);
        // Separators are actions too and count towards the positions: the five entries of the file
        // bar include the one at index 3.
        QVERIFY(f.tbarFile->actions().at(3)->isSeparator());
        QCOMPARE(f.tbarGrid->actions().size(), 11);
        QCOMPARE(f.tbarGrid->actions().at(10), f.actGridEditCell);
        QCOMPARE(f.mnuGridPopup->defaultAction(), f.actGridEditCell);
        QCOMPARE(f.mnuWindow->actions().at(0), f.actTileHorizontally);
        // Index 4 is the last of the fixed commands. The list of open documents is added after it,
        // behind a separator.
        QCOMPARE(f.mnuWindow->actions().at(4), f.actMinimizeAll);
        QCOMPARE(f.mnuFileReopen->menuAction()->text(), QString("&Reopen"));
    }

    void enablingFollowsTheDocumentWindows() {
        TMainForm& f = Frame();
        // The starting state, before any window exists, must equal the state after the last one
        // has closed.
        ExpectState(false, false);
        TfrmChild& first = f.CreateChild(Picture("a.bmp"));
        ExpectState(true, true);
        TfrmChild& second = f.CreateChild(Picture("b.bmp"));
        ExpectState(true, true);
        QCOMPARE(f.ActiveChild(), &second);
        env->boxes.answers = {mrNo};
        second.close();
        // Carries out the deferred deletion of the closed window, so that the list of children and
        // the enabling reflect its removal.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(f.Children().size(), size_t(1));
        ExpectState(true, true);
        // Activation has to pass to the window that is left, otherwise the commands would be
        // enabled with no document to act on.
        QCOMPARE(f.ActiveChild(), &first);
        env->boxes.answers = {mrNo};
        first.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.Children().empty());
        ExpectState(false, false);
    }

    void commandLineStopsAtTheFirstFailure() {
        TMainForm& f = Frame();
        // The files are only stored here; they are open by the time show returns. The bad path
        // sits between two good ones, so a single open window proves that ok2.bmp was not tried
        // after the failure.
        f.SetStartFiles({QString::fromStdString(Picture("ok1.bmp")),
                         QString::fromStdString(env->Path("missing.bmp")),
                         QString::fromStdString(Picture("ok2.bmp"))});
        f.show();
        QCOMPARE(f.Children().size(), size_t(1));
        QCOMPARE(env->boxes.shown.size(), size_t(1));
        QVERIFY(env->boxes.shown[0].text.find("missing.bmp") != std::string::npos);
        // Records the cursor at the moment the box came up. Checking only afterwards would miss a
        // busy cursor that was restored too late.
        QCOMPARE(env->boxes.shown[0].cursor, TCursor::crDefault);
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
        QCOMPARE(f.Children()[0]->Caption(), std::string("Untitiled"));
    }

    void newOpensEveryChosenPictureUntilOneFails() {
        TMainForm& f = Frame();
        std::string damaged = env->Path("damaged.bmp");
        QFile file(QString::fromStdString(damaged));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Starts with the "BM" signature of a bitmap but has no valid header after it. The
        // extension is accepted, and the failure comes from reading the contents.
        file.write("BM not a bitmap");
        file.close();
        // One dialog answer holding three paths, as from a multiple selection. The damaged file is
        // second, so n1 opens and n3 is never reached.
        env->dialogs.answers = {{Picture("n1.bmp"), damaged, Picture("n3.bmp")}};
        f.actFileNew->trigger();
        QCOMPARE(f.Children().size(), size_t(1));
        QCOMPARE(env->boxes.shown.size(), size_t(1));
        QCOMPARE(env->boxes.shown[0].type, TMsgDlgType::mtError);
        // The busy cursor was gone before the error box came up.
        QCOMPARE(env->boxes.shown[0].cursor, TCursor::crDefault);
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
        const TFileDialogRequest& asked = env->dialogs.requests.at(0).request;
        // rfind with position 0 can only match at the start, so it works as a prefix test: the
        // entry for all pictures has to come first.
        QVERIFY(asked.Filter.rfind("All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.gif)|", 0) == 0);
        QVERIFY(asked.FileName.empty());
    }

    void reopenMenuListsNewestFirst() {
        TMainForm& f = Frame();
        // With an empty list the menu keeps one disabled "(Empty)" entry, so it never opens as a
        // blank menu.
        QCOMPARE(f.mnuFileReopen->actions().size(), 1);
        QVERIFY(f.mnuFileReopenEmpty->isVisible());
        QVERIFY(!f.mnuFileReopenEmpty->isEnabled());
        QCOMPARE(f.mnuFileReopenEmpty->text(), QString("(Empty)"));

        TranchelOptions->PrevDocs.clear();
        // New paths go to the end of the list, which makes the last one the newest. The menu shows
        // the list in reverse.
        for (int i = 1; i <= 5; ++i)
            TranchelOptions->PrevDocs.push_back("/docs/d" + std::to_string(i) + ".lmd");
        TranchelOptions->PrevDocs.push_back("/docs/Tom & Jerry.lmd");
        // The list was changed directly, so the menu has to be told to rebuild itself.
        f.UpdateReopenMenu();
        QList<QAction*> items = f.mnuFileReopen->actions();
        // Six paths plus the "(Empty)" entry, which stays at index 0 and is merely hidden. The
        // documents therefore start at index 1.
        QCOMPARE(items.size(), 7);
        QVERIFY(!items[0]->isVisible());
        // The entry keeps the raw path as its data and shows a text with "&" doubled. Opening by
        // the text would look for a file with two ampersands.
        QCOMPARE(items[1]->data().toString(), QString("/docs/Tom & Jerry.lmd"));
        QCOMPARE(items[1]->text(), QString("/docs/Tom && Jerry.lmd")); // shown literally
        QCOMPARE(items[6]->data().toString(), QString("/docs/d1.lmd"));

        // The entry opens its own path; a missing file is reported and the entry stays.
        items[1]->trigger();
        QCOMPARE(env->boxes.shown.size(), size_t(1));
        QVERIFY(env->boxes.shown[0].text.find("Tom & Jerry.lmd") != std::string::npos);
        QCOMPARE(TranchelOptions->PrevDocs.size(), size_t(6));

        TranchelOptions->PrevDocs.clear();
        f.UpdateReopenMenu();
        QCOMPARE(f.mnuFileReopen->actions().size(), 1);
        QVERIFY(f.mnuFileReopenEmpty->isVisible());
    }

    // A settings file may hold a reopen list of any length: the menu shows its newest entries and
    // is built at once (a menu entry per path took 43 s for 280,000 paths).
    void reopenMenuOfAHugeListShowsItsNewestEntries() {
        TMainForm& f = Frame();
        // A reference to the settings' own list, so changes made through it are what the menu
        // reads.
        auto& docs = TranchelOptions->PrevDocs;
        docs.clear();
        for (int i = 0; i < 280000; ++i)
            docs.push_back("/docs/d" + std::to_string(i) + ".lmd");
        QElapsedTimer clock;
        clock.start();
        // Called twice on purpose: the second call must replace the entries of the first and not
        // add to them, which the size check below would reveal.
        f.UpdateReopenMenu();
        f.UpdateReopenMenu();
        QVERIFY2(clock.elapsed() < 10000, "the menu took seconds to build");
        QList<QAction*> items = f.mnuFileReopen->actions();
        // The limit counts documents only; the extra one is the hidden "(Empty)" entry.
        QCOMPARE(size_t(items.size()), TMainForm::ReopenMenuEntries + 1);
        QCOMPARE(items[1]->data().toString(), QString("/docs/d279999.lmd"));
        // The newest entry is number 279999, so the last of N shown is 280000 - N. With N = 3, for
        // example, those would be 279999, 279998 and 279997.
        QCOMPARE(items.last()->data().toString(),
                 QString::fromStdString("/docs/d" + std::to_string(280000 - TMainForm::ReopenMenuEntries) +
                                        ".lmd"));
        QCOMPARE(docs.size(), size_t(280000)); // the list itself is kept whole
        docs.clear();
        f.UpdateReopenMenu();
    }

    void closingASavedDocumentAddsItsAbsolutePath() {
        TMainForm& f = Frame();
        TfrmChild& child = f.CreateChild(Picture("saved.bmp"));
        const std::string doc = env->Path("saved.lmd");
        child.SaveToFile(doc);
        QCOMPARE(child.Caption(), doc);
        // The document was just saved, so it closes without a question and no answer is queued.
        child.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(TranchelOptions->PrevDocs, std::vector<std::string>{doc});
        // Closing also rebuilds the menu: the test does not call UpdateReopenMenu, yet the path is
        // there behind the hidden entry.
        QCOMPARE(f.mnuFileReopen->actions().at(1)->data().toString(), QString::fromStdString(doc));

        // A relative caption goes into the list as an absolute path.
        const QString old = QDir::currentPath();
        // The working folder belongs to the whole process, so the old one is remembered and set
        // again before the window closes.
        QDir::setCurrent(env->dir.path());
        TfrmChild& relative = f.CreateChild("saved.lmd");
        QCOMPARE(relative.Caption(), std::string("saved.lmd"));
        // Changes the document so that the save below writes something new under the relative
        // name.
        relative.MainGrid().SplitColumn();
        relative.SaveToFile("saved.lmd");
        // Closed from another working folder, it still names the file it was saved to.
        QDir::setCurrent(old);
        relative.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The relative name resolves to the path that is already listed, and the list still has
        // one entry: a document reopened and closed again does not appear twice.
        QCOMPARE(TranchelOptions->PrevDocs, std::vector<std::string>{doc});
    }

    void windowCommandsTileAndMinimize() {
        TMainForm& f = Frame();
        auto [a, b, c] = ShownWithThreeWindows(QSize(800, 600));
        // The viewport is the area the subwindows are placed in, so tiled edges are measured
        // against it and not against the frame.
        const QSize area = f.mdiArea->viewport()->size();
        f.actTileHorizontally->trigger();
        for (TfrmChild* w : {&a, &b, &c})
            QCOMPARE(w->width(), area.width());
        // Windows are stacked in the order they were created, each starting where the one above
        // ends. Since the last one must reach the bottom exactly, no pixels lost in dividing the
        // height by three may remain as a gap.
        QCOMPARE(a.y(), 0);
        QCOMPARE(b.y(), a.y() + a.height());
        QCOMPARE(c.y() + c.height(), area.height());
        f.actTileVertically->trigger();
        for (TfrmChild* w : {&a, &b, &c})
            QCOMPARE(w->height(), area.height());
        QCOMPARE(b.x(), a.x() + a.width());
        QCOMPARE(c.x() + c.width(), area.width());

        // Minimize All packs every window along the bottom.
        f.actMinimizeAll->trigger();
        for (TfrmChild* w : {&a, &b, &c})
            QVERIFY(w->isMinimized());
        // Minimised windows line up from the left along the bottom edge, each beginning where the
        // previous one ends.
        QCOMPARE(a.x(), 0);
        QCOMPARE(b.x(), a.x() + a.width());
        QCOMPARE(a.y() + a.height(), area.height());

        // The Window menu lists the documents after its five commands.
        emit f.mnuWindow->aboutToShow();
        QList<QAction*> items = f.mnuWindow->actions();
        // Five commands, one separator and three documents. The document part is filled in when
        // the menu is about to show, so the test emits that signal itself.
        QCOMPARE(items.size(), 5 + 1 + 3);
        QVERIFY(items[5]->isSeparator());
        QCOMPARE(items[6]->text(), QString("&1 Untitiled"));
        // Index 6 is the first document, so index 7 is the second one, b, and triggering it must
        // bring b to the front.
        items[7]->trigger();
        QCOMPARE(f.mdiArea->currentSubWindow(), static_cast<QMdiSubWindow*>(&b));
        env->boxes.answers = {mrNo, mrNo, mrNo};
    }

    void tilingLeavesTheMinimisedRowFree_data() {
        QTest::addColumn<bool>("horizontally");
        QTest::newRow("horizontally") << true;
        QTest::newRow("vertically") << false;
    }
    void tilingLeavesTheMinimisedRowFree() {
        QFETCH(bool, horizontally);
        TMainForm& f = Frame();
        auto [a, b, c] = ShownWithThreeWindows(QSize(800, 600));
        // Minimised and then made active, the awkward case: tiling has to leave c where it is and
        // still hand the activation to a window it has tiled.
        c.showMinimized();
        f.mdiArea->setActiveSubWindow(&c);
        QCOMPARE(f.mdiArea->currentSubWindow(), static_cast<QMdiSubWindow*>(&c));
        (horizontally ? f.actTileHorizontally : f.actTileVertically)->trigger();

        const QSize area = f.mdiArea->viewport()->size();
        QVERIFY(c.isMinimized());
        // A minimised window at the top would leave no height above it to share out, and the
        // checks on the free area would mean nothing.
        QVERIFY(c.y() > 0);
        QCOMPARE(c.y() + c.height(), area.height());
        const QRect ra = a.geometry(), rb = b.geometry(), rc = c.geometry();
        QVERIFY(!ra.intersects(rb));
        QVERIFY(!ra.intersects(rc));
        QVERIFY(!rb.intersects(rc));
        // Together they fill the area above the row of minimised windows.
        const int free = c.y();
        // The two directions mirror each other: each tile spans the area fully one way, and
        // together they fill it the other way. Vertical tiles end at the minimised row, so their
        // height is the free height and not that of the area.
        if (horizontally) {
            for (const QRect& r : {ra, rb}) {
                QCOMPARE(r.x(), 0);
                QCOMPARE(r.width(), area.width());
            }
            QCOMPARE(ra.y(), 0);
            QCOMPARE(rb.y(), ra.y() + ra.height());
            QCOMPARE(rb.y() + rb.height(), free);
        } else {
            for (const QRect& r : {ra, rb}) {
                QCOMPARE(r.y(), 0);
                QCOMPARE(r.height(), free);
            }
            QCOMPARE(ra.x(), 0);
            QCOMPARE(rb.x(), ra.x() + ra.width());
            QCOMPARE(rb.x() + rb.width(), area.width());
        }
        // The active window must be one that the user can see and work in, so c may not keep the
        // activation.
        QMdiSubWindow* active = f.mdiArea->currentSubWindow();
        QVERIFY(active == &a || active == &b);
        QVERIFY(!active->isMinimized());
        env->boxes.answers = {mrNo, mrNo, mrNo};
    }

    // Every window offset by one title height more than the one before, all of the size the area
    // leaves after the last offset; the active window in front.
    void cascadeLeavesEachWindowAUsableSize() {
        TMainForm& f = Frame();
        auto [a, b, c] = ShownWithThreeWindows(QSize(1270, 870));
        // Cascading has to restore a maximised window first, since it could not take its offset
        // place otherwise.
        b.showMaximized();
        f.mdiArea->setActiveSubWindow(&b);
        f.actCascade->trigger();
        const QSize area = f.mdiArea->viewport()->size();
        // The top margin of a subwindow is the height of its title bar, so an offset of one step
        // leaves the title of the window behind visible.
        const int step = a.contentsMargins().top();
        QVERIFY(step > 0);
        // The active window goes last and so lies on top, although it was created second. The
        // others keep their order.
        const TfrmChild* order[] = {&a, &c, &b};
        for (int k = 0; k < 3; ++k) {
            const TfrmChild* w = order[k];
            QVERIFY(!w->isMaximized());
            // The size leaves room for two offsets, so the last window ends exactly at the edge.
            // With a step of 30 in an area of 1200 x 800, each window is 1140 x 740 and the third,
            // at 60, reaches 1200 x 800.
            QCOMPARE(w->geometry(),
                     QRect(k * step, k * step, area.width() - 2 * step, area.height() - 2 * step));
        }
        QCOMPARE(f.mdiArea->currentSubWindow(), static_cast<QMdiSubWindow*>(&b));
        // StackingOrder lists windows from the bottom up, so the last one is in front. Being
        // current and being in front are separate facts, hence both checks.
        QCOMPARE(f.mdiArea->subWindowList(QMdiArea::StackingOrder).last(), static_cast<QMdiSubWindow*>(&b));
        env->boxes.answers = {mrNo, mrNo, mrNo};
    }

    // Only the active document's entry shows a check; the others carry no check box at all.
    void windowMenuChecksOnlyTheActiveDocument() {
        TMainForm& f = Frame();
        auto [a, b, c] = ShownWithThreeWindows(QSize(800, 600));
        TfrmChild* windows[] = {&a, &b, &c};
        // Two rounds with different windows show that the check moves: the entry checked in the
        // first round must have lost it in the second.
        for (TfrmChild* active : {windows[1], windows[0]}) {
            f.mdiArea->setActiveSubWindow(active);
            emit f.mnuWindow->aboutToShow();
            // Skips the five commands and the separator, leaving only the document entries.
            const QList<QAction*> items = f.mnuWindow->actions().mid(6);
            QCOMPARE(items.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const bool isActive = windows[i] == active;
                QCOMPARE(items[i]->isCheckable(), isActive);
                QCOMPARE(items[i]->isChecked(), isActive);
            }
        }
        env->boxes.answers = {mrNo, mrNo, mrNo};
    }

    // Without a document the grid tool bar cannot be shown from the tool bars' context menu, and
    // the grid commands stay disabled until a grid sets them.
    void gridToolBarOnlyWithDocuments() {
        TMainForm& f = Frame();
        f.show();
        // createPopupMenu builds a new menu that the caller must delete, hence the unique_ptr.
        // Both states are read while the menu exists, and qFatal ends the process, so the lambda
        // needs no result for a bar that is not listed.
        auto gridToggle = [&f] {
            std::unique_ptr<QMenu> menu(f.createPopupMenu());
            for (QAction* a : menu->actions())
                if (a->text() == "Grid") return std::make_pair(a->isEnabled(), a->isChecked());
            qFatal("no Grid entry in the tool bars' menu");
        };
        QCOMPARE(gridToggle(), std::make_pair(false, false));
        // Triggering a disabled action does nothing, so the bar must still be hidden afterwards.
        f.tbarGrid->toggleViewAction()->trigger();
        QVERIFY(f.tbarGrid->isHidden());
        for (TGridCommand command :
             {TGridCommand::SplitRow, TGridCommand::SplitColumn, TGridCommand::RemoveRow,
              TGridCommand::RemoveColumn, TGridCommand::CreateSub, TGridCommand::RemoveSub,
              TGridCommand::EditDialog, TGridCommand::EditCell})
            QVERIFY(!f.GridAction(command)->isEnabled());
        TfrmChild& child = f.CreateChild(Picture("g.bmp"));
        // Opening a document both unlocks the toggle and shows the bar, and closing the last
        // document undoes both.
        QCOMPARE(gridToggle(), std::make_pair(true, true));
        QVERIFY(f.actGridSplitColumn->isEnabled());
        env->boxes.answers = {mrNo};
        child.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(gridToggle(), std::make_pair(false, false));
    }

    void helpCommandsReachTheHelpService() {
        TMainForm& f = Frame();
        f.mnuHelpContents->trigger();
        f.mnuHelpSearchforHelpOn->trigger();
        f.mnuHelpHowtoUseHelp->trigger();
        TfrmChild& child = f.CreateChild(Picture("h.bmp"));
        // Sent straight to the document window, so the key does not take the route of the menu's
        // F1 shortcut. The window's own handling has to ask for the contents, which gives the
        // fourth recorded call.
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(&child, &f1);
        QCOMPARE(env->help.calls,
                 (std::vector<std::string>{"contents", "search:", "helponhelp", "contents"}));
    }

    void startsWhereTheSettingsSay() {
        TranchelOptions->FormState = 0;
        // The arguments are top, left, width and height: 50, 70, 700, 500 puts the frame at x =
        // 70, y = 50 with a size of 700 x 500.
        TranchelOptions->SetMainFormBounds(50, 70, 700, 500);
        {
            TMainForm f;
            QCOMPARE(f.pos(), QPoint(70, 50));
            QCOMPARE(f.size(), QSize(700, 500));
        }
        // Off the screen: centred.
        TranchelOptions->SetMainFormBounds(5000, 5000, 600, 400);
        {
            // Stored bounds that lie outside the screen keep their size but not their place. On
            // the 1280 x 1024 screen this test expects, 600 x 400 is centred at (340, 312).
            TMainForm f;
            QCOMPARE(f.pos(), QPoint((1280 - 600) / 2, (1024 - 400) / 2));
        }
        // Maximised: the designed size stays as the normal one; closing maximised keeps the bounds.
        TranchelOptions->SetMainFormBounds(50, 70, 700, 500);
        // State 2 is maximised and state 0 normal, both when the settings are read and when they
        // are written.
        TranchelOptions->FormState = 2;
        {
            TMainForm f;
            QVERIFY(f.windowState() & Qt::WindowMaximized);
        }
        QCOMPARE(int(TranchelOptions->FormState), 2);
        // The frame was destroyed while maximised. Saving the maximised size would overwrite the
        // 700 that the window should return to.
        QCOMPARE(TranchelOptions->MainFormRight, 700);
        TranchelOptions->FormState = 0;
        {
            // Destroying this frame at the end of the block writes its position and size, which
            // the comparisons after it read.
            TMainForm f;
            f.move(33, 44);
            f.resize(640, 480);
        }
        QCOMPARE(TranchelOptions->MainFormLeft, 33);
        QCOMPARE(TranchelOptions->MainFormTop, 44);
        // Despite their names, MainFormRight and MainFormBottom hold a width and a height: with
        // the left edge at 33 the value is 640, not 673.
        QCOMPARE(TranchelOptions->MainFormRight, 640);
        QCOMPARE(TranchelOptions->MainFormBottom, 480);
    }

    void shutDownSavesEachModifiedDocumentToItsOwnFile() {
        TMainForm& f = Frame();
        // The pictures differ in width, 40 and 50, so the files can be told apart when they are
        // read back. Both windows have the same caption, so a mix-up would not show in the
        // questions.
        TfrmChild& first = f.CreateChild(Picture("s1.bmp", 40, 30));
        TfrmChild& second = f.CreateChild(Picture("s2.bmp", 50, 20));
        const std::string one = env->Path("one.lmd"), two = env->Path("two.lmd");
        env->boxes.answers = {mrYes, mrYes};
        env->dialogs.answers = {{one}, {two}};
        // Sending the event directly allows its accepted state to be read afterwards, and it works
        // without showing the frame.
        QCloseEvent close;
        QCoreApplication::sendEvent(&f, &close);
        QVERIFY(close.isAccepted());
        QCOMPARE(env->boxes.Texts(),
                 (std::vector<std::string>{"Save changes to 'Untitiled' before closing?",
                                           "Save changes to 'Untitiled' before closing?"}));
        // The windows still exist after the accepted event, so their captions can be read. They
        // are gone once the frame is reset below.
        QCOMPARE(first.Caption(), one);
        QCOMPARE(second.Caption(), two);
        frame.reset();
        // Documents closed by ending the program do not enter the reopen list, unlike those the
        // user closes one by one.
        QVERIFY(TranchelOptions->PrevDocs.empty());
        TImageSliceGrid check(nullptr);
        check.LoadFromFile(one);
        QCOMPARE(check.Image->Width(), 40);
        check.LoadFromFile(two);
        QCOMPARE(check.Image->Width(), 50);
    }

    void preferencesOkRecoloursTheMainGrids() {
        TMainForm& f = Frame();
        TfrmChild& child = f.CreateChild(Picture("p.bmp", 60, 30));
        child.MainGrid().SplitColumn();
        child.MainGrid().AddSubDocument(1, 1, nullptr);
        TImageSliceGrid* sub = child.MainGrid().CellContents[1][1].SubDoc;
        const TColor before = sub->Color();
        bool shown = false;
        // Triggering the action blocks in the modal dialog's own event loop. The timer is queued
        // beforehand and fires inside that loop, where it can reach the dialog and end it.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TfrmPreferences*>(QApplication::activeModalWidget());
            if (!dlg) return;
            shown = true;
            // The colours go straight into the settings, and accepting the dialog makes the frame
            // apply them.
            TranchelOptions->BackColor = clRed;
            TranchelOptions->MainColor = clBlue;
            dlg->accept();
        });
        f.actFilePrefs->trigger();
        // Proves that the lambda found the dialog. The colour checks would otherwise say nothing
        // about the preferences.
        QVERIFY(shown);
        QCOMPARE(child.MainGrid().Color(), clRed);
        // The new background reaches main grids only: the sub-document keeps the colour it had,
        // and MainColor goes to the area behind the windows.
        QCOMPARE(sub->Color(), before);
        QCOMPARE(f.mdiArea->background().color(), QColor(Qt::blue));
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
        // Cancel changes nothing.
        QTimer::singleShot(0, [&] {
            // The setting is changed to lime but the dialog is rejected, so the grid must stay
            // red: colours are applied on OK only.
            if (auto* dlg = qobject_cast<TfrmPreferences*>(QApplication::activeModalWidget())) {
                TranchelOptions->BackColor = clLime;
                dlg->reject();
            }
        });
        f.actFilePrefs->trigger();
        QCOMPARE(child.MainGrid().Color(), clRed);
    }

    void damagedSettingsFileIsReportedOnceTheFrameIsOnScreen() {
        // The environment variable is shared by the whole process, so its value is kept and put
        // back at the end.
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", env->dir.path().toLocal8Bit());
        QVERIFY(QDir().mkpath(env->dir.filePath("Wendmoor")));
        // The text breaks off inside the object, so it is not valid JSON and cannot be read as
        // settings.
        std::ofstream(env->Path("Wendmoor/registry.json")) << "{\"format\": \"Wendmoor registry\", trunc";
        // Start-up as the program does it: the settings read the file, then the frame is made.
        FreeTranchelOptions();
        // Drops the registry in use, so that the next start opens the file in the folder set
        // above. The old settings are freed first and new ones are created afterwards.
        SetCurrentUserRegistry(nullptr);
        CreateTranchelOptions();
        TranchelOptions->MaxDocs = false;

        bool frameOnScreen = false;
        // Runs at the moment a box appears and notes whether the frame was exposed by then. The
        // result is checked later, because QVERIFY inside the lambda would return only from the
        // lambda.
        env->boxes.onShow = [&](const FakeBoxes::Shown&) {
            frameOnScreen =
                frame && frame->isVisible() && frame->windowHandle() && frame->windowHandle()->isExposed();
        };
        TMainForm& f = Frame();
        QCoreApplication::processEvents();
        // Making the frame and processing events must not bring up the report while there is no
        // window to show it over.
        QVERIFY(env->boxes.shown.empty());
        f.show();
        // The report arrives through the event loop after show, so the test waits for it rather
        // than expecting it at once.
        QTRY_COMPARE(env->boxes.shown.size(), size_t(1));
        QVERIFY(frameOnScreen);
        QCOMPARE(env->boxes.shown[0].type, TMsgDlgType::mtWarning);
        // The box names the .bad file beside the settings file, which tells the user where to look
        // for the damaged contents.
        QVERIFY2(env->boxes.shown[0].text.find(env->Path("Wendmoor/registry.json.bad")) != std::string::npos,
                 env->boxes.shown[0].text.c_str());

        // Once: neither more events nor another frame bring it back.
        QTest::qWait(50);
        TMainForm second;
        second.show();
        QTest::qWait(50);
        QCOMPARE(env->boxes.shown.size(), size_t(1));

        // The handler refers to a local variable of this test, so it must be gone before the
        // function returns.
        env->boxes.onShow = nullptr;
        qputenv("XDG_CONFIG_HOME", oldXdg);
    }

    void shutDownStopsAtTheFirstRefusal() {
        TMainForm& f = Frame();
        f.CreateChild(Picture("r1.bmp"));
        f.CreateChild(Picture("r2.bmp"));
        // A single answer is enough: after Cancel the second document must not be asked about, and
        // both windows stay open.
        env->boxes.answers = {mrCancel};
        QCloseEvent close;
        QCoreApplication::sendEvent(&f, &close);
        QVERIFY(!close.isAccepted());
        QCOMPARE(env->boxes.shown.size(), size_t(1));
        QCOMPARE(f.Children().size(), size_t(2));
    }

    void settingsFileThatCannotBeWrittenIsToldAtTheEnd_data() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("dangling link") << true;
        QTest::newRow("writable file") << false;
    }
    void settingsFileThatCannotBeWrittenIsToldAtTheEnd() {
        QFETCH(bool, dangling);
        QVERIFY(QDir().mkpath(env->dir.filePath("Wendmoor")));
        const std::string path = env->Path("Wendmoor/registry.json");
        const QString link = QString::fromStdString(path);
        // The link points to a file that does not exist, so its path is present in the folder but
        // leads nowhere. The target is relative to the folder that holds the link.
        if (dangling) QVERIFY(QFile::link("moved-away.json", link));
        // Start-up as the program does it: the settings come from the file under XDG_CONFIG_HOME.
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", env->dir.path().toLocal8Bit());
        FreeTranchelOptions();
        SetCurrentUserRegistry(nullptr);
        CreateTranchelOptions();
        // Can be put back this early because the settings have already picked their file. Later
        // writes still go to that path.
        qputenv("XDG_CONFIG_HOME", oldXdg);

        bool settingsGone = false;
        // Notes whether the settings were already gone when the box came up, which cannot be seen
        // once EndTranchelOptions has returned.
        env->boxes.onShow = [&](const FakeBoxes::Shown&) { settingsGone = TranchelOptions == nullptr; };
        TMainForm& f = Frame();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.resize(640, 480);
        // Taken while the frame is exposed, since the window frame is known only then. It is the
        // outer width, borders included, that the settings are expected to store.
        const int outerWidth = f.frameGeometry().width();
        f.actFileExit->trigger();
        QVERIFY(!f.isVisible());
        frame.reset();
        // Destroying the frame only updates the settings in memory. A write error must not show up
        // yet, as it belongs to the end of the program.
        QVERIFY(env->boxes.shown.empty());

        // The program's end, after every window is gone.
        EndTranchelOptions();
        env->boxes.onShow = nullptr;
        QCOMPARE(TranchelOptions, nullptr);
        // Opens the file anew instead of asking the registry in use, so the checks see what really
        // reached the disk.
        TRegistry reg(TRegistryStore::OpenFile(path));
        if (dangling) {
            QCOMPARE(env->boxes.Texts(), std::vector<std::string>{"Cannot create file " + path});
            QCOMPARE(env->boxes.shown[0].type, TMsgDlgType::mtError);
            QCOMPARE(env->boxes.shown[0].buttons, TMsgDlgButtons::mbOK);
            QVERIFY(settingsGone);
            // The link must survive as it was, neither replaced by a real file nor followed to
            // create its target. QFile::exists follows links, so false means that the target is
            // still absent.
            QCOMPARE(QFile::symLinkTarget(link), env->dir.filePath("Wendmoor/moved-away.json"));
            QVERIFY(!QFile::exists(link));
            QVERIFY(!reg.KeyExists("\\Software"));
        } else {
            QVERIFY(env->boxes.shown.empty());
            QVERIFY(reg.OpenKeyReadOnly("\\Software\\Wendmoor\\Gridloom\\1.0"));
            // The counterpart to the failing row: with a writable file there is no box, and the
            // width measured before the exit is found on disk.
            QCOMPARE(reg.ReadInteger("MainFormRight"), outerWidth); // the frame's state is written
        }
    }
};

// Generates main with a QApplication, which the widgets need. The moc include follows because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FrameTest)
#include "frame_qtest.moc"
