// The frames of the program's own dialogs: a title without buttons, a size that cannot change, and a
// dialog that the window system minimised comes back at once together with its owner.
#include "app/About.h"
#include "app/Prefs.h"
#include "app/support/AppFakes.h"
#include "core/CellEdit.h"
#include "core/ImageSliceGrid.h"
#include "core/RCEdit.h"

#include <QDialog>
#include <QMainWindow>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using MakeDialog = std::function<std::unique_ptr<QDialog>(QWidget* owner)>;

struct Case {
    const char* name;
    const char* title;
    QSize size;
    MakeDialog make;
};

std::vector<Case> Cases() {
    return {
        {"About", "About", {461, 209}, [](QWidget* o) { return std::make_unique<TAboutBox>(o); }},
        {"Preferences",
         "Preferences",
         {357, 393},
         [](QWidget* o) { return std::make_unique<TfrmPreferences>(o); }},
        {"Edit Cell",
         "Edit Cell",
         {413, 109},
         [](QWidget* o) { return std::make_unique<TCellEditDlg>(o, TCellContents{}); }},
        {"Row Column Editor",
         "Row Column Editor",
         {409, 437},
         [](QWidget* o) { return std::make_unique<TRowColEditDlg>(o); }},
    };
}

} // namespace

class DialogFramesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppEnvironment> env;

private slots:
    void init() { env = std::make_unique<AppEnvironment>(); }
    void cleanup() { env.reset(); }

    void titleWithoutButtonsAndFixedSize() {
        for (const Case& c : Cases()) {
            std::unique_ptr<QDialog> dialog = c.make(nullptr);
            QCOMPARE(dialog->windowTitle(), QString(c.title));
            const Qt::WindowFlags flags = dialog->windowFlags();
            QVERIFY2(flags & Qt::CustomizeWindowHint && flags & Qt::WindowTitleHint, c.name);
            const Qt::WindowFlags buttons = Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                            Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                                            Qt::WindowContextHelpButtonHint;
            QVERIFY2(!(flags & buttons), c.name);
            QVERIFY2(dialog->minimumSize() == dialog->maximumSize(), c.name);
            QVERIFY2(dialog->width() >= c.size.width() && dialog->height() >= c.size.height(), c.name);
        }
    }

    // A window manager that still offers a minimise button (or minimises the owner with it) must not
    // leave a modal dialog, and with it the program, out of reach.
    void minimisedDialogComesBackWithItsOwner() {
        for (const Case& c : Cases()) {
            for (bool ownerMaximised : {false, true}) {
                QMainWindow owner;
                owner.resize(500, 400);
                ownerMaximised ? owner.showMaximized() : owner.show();
                std::unique_ptr<QDialog> dialog = c.make(&owner);
                dialog->setWindowModality(Qt::ApplicationModal);
                dialog->show();
                QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
                owner.setWindowState(owner.windowState() | Qt::WindowMinimized);
                dialog->setWindowState(dialog->windowState() | Qt::WindowMinimized);
                QVERIFY2(
                    QTest::qWaitFor([&] { return !dialog->isMinimized() && !owner.isMinimized(); }, 2000),
                    c.name);
                QVERIFY(dialog->isVisible());
                QVERIFY(owner.isVisible());
                // The owner keeps the state it had before.
                QCOMPARE(bool(owner.windowState() & Qt::WindowMaximized), ownerMaximised);
            }
        }
    }
};

QTEST_MAIN(DialogFramesTest)
#include "dialogframes_qtest.moc"
