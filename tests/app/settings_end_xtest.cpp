// The program itself on a real X server with a window manager (run by tools/run_under_x.sh): its frame
// is closed, and a settings file that cannot be written is told in a box before the program ends.
// GRIDLOOM_SCREENSHOTS=<folder> also saves a screenshot of the box there.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kTitle = "Wendmoor's Gridloom";

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) qFatal("%s does not finish", qPrintable(program));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The visible windows of process pid with the program's title.
QStringList Windows(qint64 pid) {
    return Run("xdotool",
               {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^" + kTitle + "$"})
        .split('\n', Qt::SkipEmptyParts);
}

void Screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("GRIDLOOM_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QTest::qWait(300);
    Run("import", {"-window", "root", folder + "/" + name + ".png"});
}

} // namespace

class SettingsEndTest : public QObject {
    Q_OBJECT
    QString gridloom;

private slots:
    void initTestCase() {
        gridloom = QCoreApplication::applicationDirPath() + "/../app/gridloom";
        if (!QFileInfo(gridloom).isExecutable()) QSKIP("the program is not built beside the tests");
    }

    void unwritableSettingsFileIsToldBeforeTheEnd_data() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("dangling link") << true;
        QTest::newRow("writable file") << false;
    }
    void unwritableSettingsFileIsToldBeforeTheEnd() {
        QFETCH(bool, dangling);
        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkpath("Wendmoor"));
        const QString settings = config.filePath("Wendmoor/registry.json");
        if (dangling) QVERIFY(QFile::link("moved-away.json", settings));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        program.setProcessEnvironment(environment);
        program.start(gridloom, {});
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        QStringList windows;
        QTRY_VERIFY_WITH_TIMEOUT(!(windows = Windows(pid)).isEmpty(), 30000);
        const QString frame = windows.front();

        // The window manager closes the frame; a request it did not act on (busy, or not done with the
        // window yet) is made again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Run("xdotool", {"windowactivate", "--sync", frame});
            Run("xdotool", {"key", "alt+F4"});
            if (QTest::qWaitFor(
                    [&] { return program.state() != QProcess::Running || !Windows(pid).contains(frame); },
                    5000))
                break;
        }
        if (dangling) {
            // The frame goes, then the box comes while the program waits for its answer.
            QTRY_VERIFY2_WITH_TIMEOUT(program.state() != QProcess::Running ||
                                          (!(windows = Windows(pid)).isEmpty() && !windows.contains(frame)),
                                      qPrintable("frame " + frame + ", windows now: " + windows.join(' ')),
                                      30000);
            QCOMPARE(program.state(), QProcess::Running);
            QCOMPARE(windows.size(), qsizetype(1));
            QVERIFY(Run("xprop", {"-id", windows.front(), "_NET_WM_WINDOW_TYPE"})
                        .contains("_NET_WM_WINDOW_TYPE_DIALOG"));
            Screenshot("settings-not-written");
            Run("xdotool", {"windowactivate", "--sync", windows.front()});
            Run("xdotool", {"key", "Return"});
        }
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        if (dangling) {
            QCOMPARE(QFile::symLinkTarget(settings), config.filePath("Wendmoor/moved-away.json"));
            QVERIFY(!QFile::exists(settings));
        } else {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("\"MainFormRight\""));
        }
    }
};

QTEST_MAIN(SettingsEndTest)
#include "settings_end_xtest.moc"
