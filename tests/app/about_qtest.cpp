/*
 * Drives the About box with simulated clicks and keys and checks its texts, links, closing and
 * layout. Each test gets a fresh AppEnvironment, whose urls.opened list shows the addresses the
 * box asked to open. Controls are found by object name, so renaming one in the box breaks the
 * tests that look it up.
 */
#include "app/About.h"
#include "support/AppFakes.h"
#include "support/FontSets.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// A missing control, or one of another type under that name, ends the whole run, so callers use
// the result unchecked. QVERIFY cannot stand here, as it returns without a value.
template <class T> T* Find(QWidget& dialog, const char* name) {
    T* w = dialog.findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
}
} // namespace

class AboutTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test slot; the boxes are locals of the slots, so
    // they are gone before env is reset.
    void init() { env = std::make_unique<AppEnvironment>(); }
    void cleanup() { env.reset(); }

    void showsNameVersionAndLogo();
    void eachLinkOpensItsAddressAndTheBoxStaysOpen();
    void enterClosesEscDoesNot();
    void showAboutBoxReturnsAfterOk();
    void layoutShowsEveryTextWhole();

private:
    std::unique_ptr<AppEnvironment> env;
};

void AboutTest::showsNameVersionAndLogo() {
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QString("About"));
    QCOMPARE(box.size(), QSize(461, 209));
    QCOMPARE(Find<QLabel>(box, "ProductName")->text(), QString::fromUtf8("Wendmoor's Gridloom\u2122"));
    QCOMPARE(Find<QLabel>(box, "Version")->text(), QString("Version 1.1"));
    auto* icon = Find<QLabel>(box, "ProgramIcon");
    QCOMPARE(icon->geometry(), QRect(7, 8, 175, 60));
    QCOMPARE(icon->pixmap().size(), QSize(175, 60));
    QCOMPARE(Find<QLabel>(box, "Label2")->text() + Find<QLabel>(box, "Label4")->text() +
                 Find<QLabel>(box, "Label3")->text() + Find<QLabel>(box, "Label7")->text(),
             QString("ContactWebsiteCreditsGet it here:"));
    QCOMPARE(Find<QLabel>(box, "ProductName")->font().pixelSize(), 19);
    QCOMPARE(Find<QLabel>(box, "Label3")->font().pixelSize(), 16);
}

void AboutTest::eachLinkOpensItsAddressAndTheBoxStaysOpen() {
    const std::pair<const char*, const char*> cases[] = {
        {"lblEmail", "mailto:gridloom@example.com"},
        {"lblWebSite", "https://www.example.com/"},
        {"lblGif", "https://www.example.com/gif"},
    };
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    for (const auto& [label, address] : cases) {
        env->urls.opened.clear();
        auto* link = Find<QLabel>(box, label);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(link->font().underline());
        QTest::mouseClick(link, Qt::LeftButton);
        // The whole list is compared, so a click that opened its address twice would fail too.
        QCOMPARE(env->urls.opened, (std::vector<QUrl>{QUrl(address)}));
        QCOMPARE(env->urls.opened[0].toString(), QString(address));
        QVERIFY(box.isVisible());
        // Each link shows its own address (the e-mail link without "mailto:").
        QCOMPARE("mailto:" + link->text() == address || link->text() == address, true);
    }
    // The loop leaves the last link's address in the list.
    env->urls.opened.clear();
    QTest::mouseClick(Find<QLabel>(box, "Label5"), Qt::LeftButton); // plain text opens nothing
    QVERIFY(env->urls.opened.empty());
}

void AboutTest::enterClosesEscDoesNot() {
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // A plain QDialog closes on Escape, so this passes only while the box treats the key
    // differently.
    QTest::keyClick(&box, Qt::Key_Escape);
    QVERIFY(box.isVisible());
    QTest::keyClick(&box, Qt::Key_Return);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

void AboutTest::showAboutBoxReturnsAfterOk() {
    // A failed QVERIFY inside the lambda would leave only the lambda, with the modal box still
    // open, so results go into flags that are checked after the call returns.
    bool sawBox = false, stayedAfterEsc = false;
    // Queued before ShowAboutBox blocks, so that it fires inside the modal box's event loop and
    // can press OK there.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) qFatal("no modal box");
        sawBox = box->objectName() == "AboutBox";
        QTest::keyClick(box, Qt::Key_Escape); // ignored: the box stays up
        stayedAfterEsc = box->isVisible();
        Find<QPushButton>(*box, "OKButton")->click();
    });
    ShowAboutBox(nullptr);
    QVERIFY(sawBox);
    QVERIFY(stayedAfterEsc);
}

// With the machine's fonts, then with each font set: every text whole, inside its panel and the box.
void AboutTest::layoutShowsEveryTextWhole() {
    // Comes before the box is built, so that its controls are created with the chosen fonts in
    // place.
    UseFontSetOfThisRun();
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QString shots = qEnvironmentVariable("GRIDLOOM_SCREENSHOTS");
    if (!shots.isEmpty()) box.grab().save(shots + "/about.png");
    for (QLabel* label : box.findChildren<QLabel*>()) {
        // A label that shows only a picture has no text to measure.
        if (label->text().isEmpty()) continue;
        const QRect need = label->fontMetrics().boundingRect(label->text());
        QVERIFY2(need.width() <= label->contentsRect().width() &&
                     label->fontMetrics().height() <= label->height(),
                 qPrintable(QString("%1: %2 needs %3x%4, has %5x%6")
                                .arg(FontSetName(), label->objectName())
                                .arg(need.width())
                                .arg(label->fontMetrics().height())
                                .arg(label->contentsRect().width())
                                .arg(label->height())));
        // geometry() is relative to the parent panel, so the position is mapped to the box: a
        // label at (7, 8) in a panel at (10, 20) lies at (17, 28).
        const QRect inBox(label->mapTo(&box, QPoint(0, 0)), label->size());
        QVERIFY2(label->parentWidget()->rect().contains(label->geometry()) && box.rect().contains(inBox),
                 qPrintable(label->objectName() + " lies outside its panel"));
    }
    // A lower bound, unlike the exact size in showsNameVersionAndLogo: the box may be larger under
    // other fonts.
    QVERIFY(box.width() >= 461 && box.height() >= 209);
    const QRect ok = box.findChild<QWidget*>("OKButton")->geometry();
    QVERIFY2(box.rect().contains(ok), "the OK button lies outside the box");
    // Reached only when the current fonts pass. The argument is this slot's own name and must
    // follow a rename.
    const QString failures = RerunUnderFontSets("layoutShowsEveryTextWhole");
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

QTEST_MAIN(AboutTest)
#include "about_qtest.moc"
