// The help service: which page each help call opens, the message for a missing help folder, and the
// help pages' links.
#include "app/HelpPages.h"
#include "app/support/AppFakes.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Seam.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// Drives THelpPages against a fake URL opener that records addresses, with the help folder of the
// source tree as its pages. The first two tests install the fake for their own scope, make help
// calls and then look at what it recorded, first with the real folder and then with a missing one.
// The third leaves THelpPages aside and reads the HTML files directly, so that a page one of them
// names cannot be absent unnoticed.
class HelpTest : public QObject {
    Q_OBJECT
    const QString folder = QString(GRIDLOOM_SOURCE_DIR) + "/help";

private slots:
    void eachCallOpensItsPage() {
        // Declared before the install, so it is destroyed after it: locals go in reverse order.
        FakeUrls urls;
        ScopedInstall<UrlOpener> install(InstallUrlOpener, urls);
        THelpPages help("Gridloom.hlp", folder.toStdString());
        help.Contents();
        help.KeywordSearch("");
        help.HelpOnHelp();
        help.Context(4);
        help.Context(5);
        help.Context(6);
        help.Context(77); // no page of its own: the contents
        const QStringList pages = {"index.html",     "keywords.html",  "usinghelp.html", "context-4.html",
                                   "context-5.html", "context-6.html", "index.html"};
        // The sizes are compared first because a mismatch leaves the test here, before the loop
        // could index past the end of the recorded list.
        QCOMPARE(urls.opened.size(), size_t(pages.size()));
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(urls.opened[size_t(i)], QUrl::fromLocalFile(QDir(folder).filePath(pages[i])));
    }

    void missingFolderSaysSo() {
        FakeUrls urls;
        ScopedInstall<UrlOpener> install(InstallUrlOpener, urls);
        QTemporaryDir dir;
        // The temporary directory exists, but this subfolder is never created.
        THelpPages help("Gridloom.hlp", dir.filePath("nothing here").toStdString());
        try {
            help.Contents();
            QFAIL("no failure");
        } catch (const Exception& e) {
            QCOMPARE(
                std::string(e.what()),
                std::string(
                    "Cannot find the help pages of Gridloom.hlp: the folder \"help\" is missing beside the "
                    "program."));
        }
        QVERIFY(urls.opened.empty());
    }

    void pagesLinkOnlyToPagesThatExist() {
        const QStringList pages = QDir(folder).entryList({"*.html"}, QDir::Files);
        // Without a lower bound an empty or wrong folder would pass, since the loop would have
        // nothing to check. Six is the number of distinct pages the first test names.
        QVERIFY(pages.size() >= 6);
        // Group 1 is the file and group 2 the optional fragment: href="a.html#b" gives "a.html"
        // and "b". A link of only a fragment does not match, as group 1 needs a character before
        // the '#'.
        const QRegularExpression link("(?:href|src)=\"([^\"#]+)(?:#([^\"]*))?\"");
        for (const QString& name : pages) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = link.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                const QString target = m.captured(1);
                QVERIFY2(QFile::exists(QDir(folder).filePath(target)), qPrintable(name + " -> " + target));
                if (!m.captured(2).isEmpty()) {
                    QFile linked(QDir(folder).filePath(target));
                    QVERIFY(linked.open(QIODevice::ReadOnly));
                    QVERIFY2(linked.readAll().contains(("id=\"" + m.captured(2) + "\"").toUtf8()),
                             qPrintable(name + " -> " + target + "#" + m.captured(2)));
                }
            }
        }
    }
};

QTEST_MAIN(HelpTest)
#include "help_qtest.moc"
