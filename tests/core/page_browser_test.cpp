// A generated page as a browser shows it: headless Chromium, when installed, must rebuild the picture.
#include "GenerateFixture.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace gentest;

namespace {

// Where the picture's top-left pixel sits in the shot, or (-1, -1).
QPoint FindPicture(const QImage& shot, const TBitmap& pic) {
    // Compares the picture with the shot at one offset and stops at the first difference. The scan
    // line holds four bytes a pixel, blue first, and qRgb gives full alpha, so a transparent shot
    // pixel fails too.
    auto same = [&](int ox, int oy) {
        for (int y = 0; y < pic.Height(); ++y) {
            const uint8_t* p = pic.ScanLine(y);
            for (int x = 0; x < pic.Width(); ++x)
                if (shot.pixel(ox + x, oy + y) != qRgb(p[4 * x + 2], p[4 * x + 1], p[4 * x])) return false;
        }
        return true;
    };
    // Offsets run from 0 to 39 and the whole picture must fit, so a page margin below 40 pixels is
    // tolerated. A shot smaller than the picture gives (-1, -1).
    for (int oy = 0; oy + pic.Height() <= shot.height() && oy < 40; ++oy)
        for (int ox = 0; ox + pic.Width() <= shot.width() && ox < 40; ++ox)
            if (same(ox, oy)) return {ox, oy};
    return {-1, -1};
}

} // namespace

TEST_F(GenerateTest, BrowserShowsThePictureWhateverTheNames) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) GTEST_SKIP() << "no chromium on PATH";
    Options().GenHTML = true;
    auto pic = MakePicture(60, 40, CoordColor);
    // Names that change meaning if written raw: "im&amp;g" in an attribute reads as "im&g", and in
    // a URL # starts a fragment and % an escape.
    const struct {
        const char* root;
        const char* prefix;
    } cases[] = {{"im&amp;g", "x&lt;y"}, {"a #1", "50% &#38;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " | " + c.prefix);
        Options().ImageRoot = c.root;
        TImageSliceGrid& g = NewGrid(*pic, {20, 25, 15}, {10, 30});
        // The inner grid fills its cell: 10 + 15 is column 2's 25, 12 + 18 is row 2's 30.
        SubDoc(g, 2, 2, {10, 15}, {12, 18});
        g.GenerateImages(Out, c.prefix);
        const QString page = QString::fromStdString(Out + "/" + c.prefix + ".html");
        const QString shotPath = QString::fromStdString(Scratch + "/shot.png");
        // Both cases share this path; a shot left by the first would let the second pass without a
        // new one.
        QFile::remove(shotPath);
        QStringList args{"--headless",
                         "--disable-gpu",
                         "--disable-quic",
                         "--no-first-run",
                         "--disable-background-networking",
                         "--disable-component-update",
                         "--disable-sync",
                         "--hide-scrollbars",
                         "--user-data-dir=" + QString::fromStdString(Scratch + "/profile"),
                         "--window-size=200,150",
                         "--screenshot=" + shotPath,
                         QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded)};
        // Chromium will not start as root with its sandbox on.
        if (geteuid() == 0) args.prepend("--no-sandbox");
        QProcess p;
        p.start(chromium, args);
        ASSERT_TRUE(p.waitForFinished(120000));
        QImage shot(shotPath);
        ASSERT_FALSE(shot.isNull()) << p.readAllStandardError().toStdString();
        EXPECT_NE(FindPicture(shot, *pic), QPoint(-1, -1)) << "the page does not show the picture";
    }
}
