// The windows as a real X server with a window manager shows them (run by tools/run_under_x.sh):
// titles, dialog frames, where the frame lies, cascading and the Window menu, read back with xprop and
// xwininfo. GRIDLOOM_SCREENSHOTS=<folder> also saves screenshots of the screen there.
#include "app/About.h"
#include "app/Client.h"
#include "app/Prefs.h"
#include "app/main.h"
#include "app/support/AppFakes.h"
#include "core/CellEdit.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "core/RCEdit.h"
#include "platform/ui/Application.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) qFatal("%s does not finish", qPrintable(program));
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString XProp(const QWidget& w, const char* property) {
    return Run("xprop", {"-id", QString::number(w.winId()), property});
}

// The window's title as the window manager shows it.
QString NetName(const QWidget& w) {
    const QRegularExpressionMatch m =
        QRegularExpression(R"re(= "(.*)"\s*$)re").match(XProp(w, "_NET_WM_NAME"));
    return m.hasMatch() ? m.captured(1) : QString();
}

QStringList AllowedActions(const QWidget& w) {
    const QString text = XProp(w, "_NET_WM_ALLOWED_ACTIONS");
    return text.mid(text.indexOf('=') + 1).simplified().split(", ", Qt::SkipEmptyParts);
}

// "Normal", "Iconic" or "Withdrawn" (ICCCM WM_STATE).
QString WmState(const QWidget& w) {
    const QRegularExpressionMatch m =
        QRegularExpression(R"(window state: (\w+))").match(XProp(w, "WM_STATE"));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The whole window on the screen, borders and title bar included: the client area (xwininfo) grown
// by the frame extents the window manager announces.
QRect OuterRect(const QWidget& w) {
    const QString info = Run("xwininfo", {"-id", QString::number(w.winId())});
    auto field = [&info](const char* name) {
        const QRegularExpressionMatch m = QRegularExpression(QString(name) + R"(:\s+(-?\d+))").match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QStringList extents = XProp(w, "_NET_FRAME_EXTENTS").section('=', 1).split(',');
    if (extents.size() != 4) return {};
    const int left = extents[0].toInt(), right = extents[1].toInt(), top = extents[2].toInt(),
              bottom = extents[3].toInt();
    return QRect(field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
                 field("Width") + left + right, field("Height") + top + bottom);
}

void Screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("GRIDLOOM_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QTest::qWait(300);
    Run("import", {"-window", "root", folder + "/" + name + ".png"});
}

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

// Notes that the watched window was minimised.
class MinimiseSeen : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized())
            seen = true;
        return false;
    }
};

} // namespace

class XDesktopTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppEnvironment> env;
    std::unique_ptr<TMainForm> frame;

    TMainForm& ShownFrame() {
        frame = std::make_unique<TMainForm>();
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get())) qFatal("the frame is not shown");
        return *frame;
    }
    std::string Picture(const std::string& name) { return WritePictureBmp(env->Path(name), 120, 90); }

private slots:
    void initTestCase() {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(screen->geometry(), QRect(0, 0, 1280, 1024));
        SetUpApplication("Wendmoor's Gridloom", "Gridloom", "gridloom");
    }
    void init() { env = std::make_unique<AppEnvironment>(); }
    void cleanup() {
        if (frame) {
            env->boxes.answers.assign(frame->Children().size(), mrNo);
            frame.reset();
        }
        env.reset();
    }

    // Each window shows its own title and nothing appended to it.
    void titlesAreTheWindowsOwn() {
        TMainForm& f = ShownFrame();
        QTRY_COMPARE(NetName(f), QString("Wendmoor's Gridloom"));
        TranchelOptions->MaxDocs = true;
        f.CreateChild(Picture("max.bmp"));
        QTRY_COMPARE(NetName(f), QString("Wendmoor's Gridloom - [Untitiled]"));
        Screenshot("maximised");

        TAboutBox about(&f);
        about.show();
        QTRY_COMPARE(NetName(about), QString("About"));
        about.close();
        TfrmPreferences prefs(&f);
        prefs.show();
        QTRY_COMPARE(NetName(prefs), QString("Preferences"));
        prefs.close();

        // The platform's own file dialogs, each closed as soon as its title has been read.
        InstallFileDialogs(nullptr);
        QString title;
        auto readTitleThenCancel = [&title] {
            QTimer::singleShot(0, [&title] {
                QWidget* dialog = nullptr;
                if (!WaitFor([&dialog] { return (dialog = QApplication::activeModalWidget()) != nullptr; }) ||
                    !QTest::qWaitForWindowExposed(dialog) ||
                    !WaitFor([&] { return !NetName(*dialog).isEmpty(); }))
                    qFatal("no file dialog shown");
                title = NetName(*dialog);
                static_cast<QDialog*>(dialog)->reject();
            });
        };
        TFileDialogRequest request;
        request.Filter = DocumentFilter;
        std::vector<std::string> files;
        readTitleThenCancel();
        QVERIFY(!FileDialogs().OpenFiles(request, files));
        QCOMPARE(title, QString("Open"));
        std::string file;
        readTitleThenCancel();
        QVERIFY(!FileDialogs().SaveFile(request, file));
        QCOMPARE(title, QString("Save As"));
        InstallFileDialogs(&env->dialogs);
    }

    // The program's dialogs cannot be resized or maximised; where the window manager still offers
    // minimising, the dialog and the frame come back at once.
    void dialogFramesWithoutButtons() {
        TMainForm& f = ShownFrame();
        const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
            {"About", [&f] { return std::make_unique<TAboutBox>(&f); }},
            {"Preferences", [&f] { return std::make_unique<TfrmPreferences>(&f); }},
            {"Edit Cell", [&f] { return std::make_unique<TCellEditDlg>(&f, TCellContents{}); }},
            {"Row Column Editor", [&f] { return std::make_unique<TRowColEditDlg>(&f); }},
        };
        for (const auto& [name, make] : dialogs) {
            std::unique_ptr<QDialog> dialog = make();
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            QTRY_COMPARE(WmState(*dialog), QString("Normal"));
            Screenshot(QString("dialog %1").arg(name));
            const QStringList actions = AllowedActions(*dialog);
            QVERIFY2(!actions.isEmpty(), name);
            QVERIFY2(!actions.contains("_NET_WM_ACTION_RESIZE"), qPrintable(actions.join(' ')));
            QVERIFY2(!actions.contains("_NET_WM_ACTION_MAXIMIZE"), qPrintable(actions.join(' ')));
            // The hint for window managers that draw buttons by it: no minimise, maximise or close.
            const QStringList motif = XProp(*dialog, "_MOTIF_WM_HINTS").section('=', 1).split(',');
            QVERIFY2(motif.size() >= 2, name);
            const uint flags = motif[0].trimmed().toUInt(nullptr, 0),
                       functions = motif[1].trimmed().toUInt(nullptr, 0);
            QVERIFY2((flags & 1) && !(functions & (1 | 8 | 16 | 32)), qPrintable(motif.join(',')));
            const QString hints = XProp(*dialog, "WM_NORMAL_HINTS");
            const QString size = QString("%1 by %2").arg(dialog->width()).arg(dialog->height());
            QVERIFY2(hints.contains("minimum size: " + size) && hints.contains("maximum size: " + size),
                     qPrintable(hints));

            // First the minimising itself, however briefly it lasts; then both windows back.
            MinimiseSeen seen;
            dialog->installEventFilter(&seen);
            // A request the window manager did not act on (busy, or not done with the window yet) is
            // made again.
            for (int attempt = 0; attempt < 3 && !seen.seen; ++attempt) {
                Run("xdotool", {"windowminimize", QString::number(dialog->winId())});
                if (QTest::qWaitFor([&] { return seen.seen; }, 3000)) break;
            }
            QVERIFY2(seen.seen, name);
            QVERIFY2(WaitFor([&] { return WmState(*dialog) == "Normal" && WmState(f) == "Normal"; }), name);
            QTRY_VERIFY(dialog->isVisible() && !dialog->isMinimized());
            QTRY_VERIFY(!f.isMinimized());
            dialog->removeEventFilter(&seen);
            dialog->close();
        }
    }

    // On first start (the settings' defaults: 10, 10 and the screen's size less 10 by 100) the
    // whole frame, borders included, has the stored bounds and lies on the screen; closing stores
    // its outer bounds again.
    void frameBoundsAreTheOuterOnes() {
        QCOMPARE(TranchelOptions->MainFormRight, 1270);
        QCOMPARE(TranchelOptions->MainFormBottom, 924);
        TMainForm& f = ShownFrame();
        QTRY_COMPARE(OuterRect(f), QRect(10, 10, 1270, 924));
        QVERIFY(QRect(0, 0, 1280, 1024).contains(OuterRect(f)));
        QVERIFY(f.width() < 1270 && f.height() < 924);
        Screenshot("first start");
        frame.reset();
        QCOMPARE(TranchelOptions->MainFormLeft, 10);
        QCOMPARE(TranchelOptions->MainFormTop, 10);
        QCOMPARE(TranchelOptions->MainFormRight, 1270);
        QCOMPARE(TranchelOptions->MainFormBottom, 924);
    }

    // Cascaded windows keep a usable size in a 1270 x 870 frame; the Window menu checks only the
    // active one.
    void cascadeAndTheWindowMenu() {
        TranchelOptions->SetMainFormBounds(10, 10, 1270, 870);
        TMainForm& f = ShownFrame();
        std::vector<TfrmChild*> windows;
        for (const char* name : {"c1.bmp", "c2.bmp", "c3.bmp", "c4.bmp"})
            windows.push_back(&f.CreateChild(Picture(name)));
        f.actCascade->trigger();
        const QSize area = f.mdiArea->viewport()->size();
        const int step = windows[0]->contentsMargins().top();
        for (size_t k = 0; k < windows.size(); ++k) {
            const QRect r = windows[k]->geometry();
            QCOMPARE(r.topLeft(), QPoint(int(k) * step, int(k) * step));
            QCOMPARE(r.size(), area - QSize(3 * step, 3 * step));
            QVERIFY(r.width() > area.width() / 2 && r.height() > area.height() / 2);
        }
        Screenshot("cascade");

        f.mdiArea->setActiveSubWindow(windows[1]);
        f.mnuWindow->popup(f.mapToGlobal(QPoint(100, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(f.mnuWindow));
        const QList<QAction*> items = f.mnuWindow->actions().mid(6);
        QCOMPARE(items.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(items[i]->isCheckable() && items[i]->isChecked(), i == 1);
        Screenshot("window menu");
        f.mnuWindow->close();
    }
};

QTEST_MAIN(XDesktopTest)
#include "xdesktop_xtest.moc"
