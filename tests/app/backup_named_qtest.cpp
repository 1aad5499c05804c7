// A document that cannot be read, opened with File > Open or named at start-up: the error box adds
// the newest backup beside it, and only a regular file with a backup's name counts.
#include "app/Client.h"
#include "app/main.h"
#include "app/support/AppFakes.h"
#include "core/ImageSliceGrid.h"
#include "platform/base/Exceptions.h"

#include <QtTest>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the modification time of what stands at path (a link itself), seconds before now.
void SetAge(const std::string& path, int seconds) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= seconds;
    const struct timespec times[2] = {now, now};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

enum class Opened { FileOpen, AtStart };
const std::pair<const char*, Opened> ways[] = {{"File > Open", Opened::FileOpen},
                                               {"at start-up", Opened::AtStart}};

enum class Damage { CutShort, Garbage, Empty };

} // namespace

class BackupNamedTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppEnvironment> env;
    std::string docs;     // the document's folder
    std::string document; // docs/d.lmd
    std::string readable; // a readable document's bytes

    // Opens file in the frame, the boxes shown before forgotten.
    void Open(TMainForm& frame, const std::string& file, Opened how) {
        env->boxes.shown.clear();
        if (how == Opened::AtStart) {
            frame.SetStartFiles({QString::fromStdString(file)});
            frame.show();
        } else {
            env->dialogs.answers = {{file}};
            frame.actFileOpen->trigger();
        }
    }
    // What the boxes said while a fresh frame opened file; a window that opened is told too.
    QStringList ErrorsOpening(const std::string& file, Opened how) {
        TMainForm frame;
        Open(frame, file, how);
        QStringList texts;
        for (const FakeBoxes::Shown& box : env->boxes.shown)
            texts << (box.type == TMsgDlgType::mtError ? "" : "not an error box: ") +
                         QString::fromStdString(box.text);
        if (!frame.Children().empty()) texts << "a window opened";
        return texts;
    }

    // Lays out the entries beside the document, oldest first: "NAME" a file holding a readable
    // document, "dir:NAME" a folder, "link:NAME" a link to a readable document elsewhere.
    void LayOut(const QStringList& entries) {
        const std::string elsewhere = env->Path("elsewhere.lmd");
        WriteBytes(elsewhere, readable);
        int age = 10 * int(entries.size());
        for (const QString& entry : entries) {
            const std::string entryText = entry.toStdString();
            std::string at;
            if (entryText.rfind("dir:", 0) == 0) {
                at = docs + "/" + entryText.substr(4);
                fs::create_directory(at);
            } else if (entryText.rfind("link:", 0) == 0) {
                at = docs + "/" + entryText.substr(5);
                fs::create_symlink(elsewhere, at);
            } else {
                at = docs + "/" + entryText;
                WriteBytes(at, readable);
            }
            SetAge(at, age);
            age -= 10;
        }
    }

private slots:
    void init() {
        env = std::make_unique<AppEnvironment>();
        docs = env->Path("docs");
        fs::create_directory(docs);
        document = docs + "/d.lmd";
        TImageSliceGrid grid(nullptr);
        TBitmap picture(40, 30, pfDevice);
        grid.SetImage(picture);
        grid.SplitColumn();
        grid.SaveToFile(document);
        readable = ReadBytes(document);
        QVERIFY(readable.size() > 100);
    }
    void cleanup() { env.reset(); }

    void damagedDocumentNamesTheNewestBackup_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("damage");
        QTest::addColumn<QStringList>("entries"); // beside the document, oldest first
        QTest::addColumn<bool>("throughLink");    // opened by a link in another folder
        QTest::addColumn<QString>("named");       // the backup named, "" none
        struct Layout {
            const char* name;
            QStringList entries;
            bool throughLink;
            QString named;
        };
        const Layout layouts[] = {
            {"no backup", {}, false, ""},
            {"NAME~", {"d.lmd~"}, false, "d.lmd~"},
            {"NAME.~2~ newer than NAME~", {"d.lmd~", "d.lmd.~2~"}, false, "d.lmd.~2~"},
            {"NAME~ newer than NAME.~2~", {"d.lmd.~2~", "d.lmd~"}, false, "d.lmd~"},
            {"a folder", {"dir:d.lmd~"}, false, ""},
            {"a link", {"link:d.lmd~"}, false, ""},
            {"a file older than a folder and a link",
             {"d.lmd.~1~", "dir:d.lmd.~2~", "link:d.lmd~"},
             false,
             "d.lmd.~1~"},
            {"another document's backups, names like a backup's",
             {"xd.lmd~", "xd.lmd.~1~", "d.lmd.~02~", "d.lmd.~x~", "d.lmd.~~", "d.lmd.bak"},
             false,
             ""},
            {"through a link, no backup", {}, true, ""},
            {"through a link, NAME~ beside the target", {"d.lmd~"}, true, "d.lmd~"},
        };
        const std::pair<const char*, Damage> damages[] = {
            {"cut short", Damage::CutShort}, {"garbage", Damage::Garbage}, {"empty", Damage::Empty}};
        for (const auto& [way, how] : ways)
            for (const auto& [damage, kind] : damages)
                for (const Layout& l : layouts)
                    QTest::addRow("%s, %s, %s", way, damage, l.name)
                        << int(how) << int(kind) << l.entries << l.throughLink << l.named;
    }

    void damagedDocumentNamesTheNewestBackup() {
        QFETCH(int, how);
        QFETCH(int, damage);
        QFETCH(QStringList, entries);
        QFETCH(bool, throughLink);
        QFETCH(QString, named);
        WriteBytes(document, Damage(damage) == Damage::CutShort  ? readable.substr(0, readable.size() / 2)
                             : Damage(damage) == Damage::Garbage ? "this is no document at all"
                                                                 : "");
        std::string opened = document;
        if (throughLink) {
            opened = env->Path("link.lmd");
            fs::create_symlink("docs/d.lmd", opened);
        }
        QString direct;
        try {
            TImageSliceGrid grid(nullptr);
            grid.LoadFromFile(opened);
        } catch (const Exception& e) {
            direct = QString::fromStdString(e.what());
        }
        QVERIFY2(!direct.isEmpty(), "the damaged document was read");
        // Before any backup is there: the reader's own message, nothing more.
        QCOMPARE(ErrorsOpening(opened, Opened(how)), QStringList{direct});

        LayOut(entries);
        const QString line =
            named.isEmpty()
                ? QString()
                : "\nA backup of the document is kept in " +
                      QString::fromStdString(fs::canonical(docs + "/" + named.toStdString()).string());
        QCOMPARE(ErrorsOpening(opened, Opened(how)), QStringList{direct + line});
    }

    void readableDocumentOpensBesideABackup_data() {
        QTest::addColumn<int>("how");
        for (const auto& [way, how] : ways)
            QTest::newRow(way) << int(how);
    }

    // A backup beside a document that reads is no reason for a box.
    void readableDocumentOpensBesideABackup() {
        QFETCH(int, how);
        WriteBytes(docs + "/d.lmd~", "left by a save that did not end");
        TMainForm frame;
        Open(frame, document, Opened(how));
        QVERIFY2(env->boxes.shown.empty(), env->boxes.shown.empty() ? "" : env->boxes.shown[0].text.c_str());
        QCOMPARE(frame.Children().size(), size_t(1));
        QCOMPARE(frame.Children()[0]->Caption(), document);
        QCOMPARE(frame.Children()[0]->MainGrid().Image->Width(), 40);
    }
};

QTEST_MAIN(BackupNamedTest)
#include "backup_named_qtest.moc"
