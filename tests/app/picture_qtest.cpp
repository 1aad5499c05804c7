// Source pictures as the document window takes them: BMP, JPEG, ICO and GIF made by Pillow and compared with
// Pillow's own decode, WMF and EMF fixtures of simple shapes, and metafiles that are damaged or too big.
#include "app/ClientPicture.h"
#include "app/PictureDialog.h"
#include "app/support/AppFakes.h"
#include "gif/GIFImage.h"
#include "gif/GIFRenderService.h"
#include "platform/base/Exceptions.h"
#include "platform/formats/Metafile.h"
#include "platform/formats/MetafileEmf.h"
#include "platform/formats/MetafileWmf.h"
#include "platform/io/Streams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Writes picture.<ext> with Pillow and picture.<ext>.rgb, Pillow's decode composed onto white.
const char* const MakePicture = R"(
import sys
from PIL import Image
path, kind = sys.argv[1], sys.argv[2]
img = Image.new("RGBA", (37, 23))
for y in range(23):
    for x in range(37):
        img.putpixel((x, y), ((x * 7) % 256, (y * 11) % 256, (x * y) % 256, 0 if kind == "ico" and x < 8 else 255))
if kind == "bmp":
    img.convert("RGB").save(path, "BMP")
elif kind == "gif":
    img.convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=64).save(path, "GIF")
elif kind == "jpg":
    img.convert("RGB").save(path, "JPEG", quality=85)
else:
    img.save(path, "ICO", sizes=[(37, 23)])
back = Image.open(path)
if kind == "ico":
    back = back.convert("RGBA")
    white = Image.new("RGBA", back.size, (255, 255, 255, 255))
    back = Image.alpha_composite(white, back)
open(path + ".rgb", "wb").write(back.convert("RGB").tobytes())
print(back.size[0], back.size[1])
)";

// A file that cannot be opened gives an empty array, the same as an empty file, so callers notice
// it only through a later size or load check.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string Fixture(const char* name) {
    return std::string(GRIDLOOM_FIXTURES) + "/app/" + name;
}

// Folds both results into one string, the exception's message or "loaded", so a single comparison
// tells success from each kind of refusal. The stream is built on the vector's own storage, which
// has to stay unchanged during the load.
std::string LoadFailure(TMetafile& picture, const std::vector<uint8_t>& data) {
    TBytesReadStream stream(data.data(), int64_t(data.size()));
    try {
        picture.LoadFromStream(stream);
    } catch (const Exception& e) {
        return e.what();
    }
    return "loaded";
}

// An empty metafile of the kind a fixture's extension names.
std::unique_ptr<TMetafile> MetafileFor(const QString& file) {
    if (file.endsWith("wmf")) return std::make_unique<TWmfMetafile>();
    return std::make_unique<TEmfMetafile>();
}

// Gives an empty vector when the file cannot be read. Tests that patch offsets therefore first
// check that the unpatched bytes load.
std::vector<uint8_t> FileBytes(const std::string& path) {
    const QByteArray b = ReadAll(QString::fromStdString(path));
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Overwrites two bytes in place, low byte first: 32767 (0x7FFF) is stored as FF 7F. There is no
// bounds check, so at + 1 must lie inside the vector.
void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
    d[at] = uint8_t(v);
    d[at + 1] = uint8_t(v >> 8);
}
// As Put16 but for four bytes: 100000 (0x000186A0) becomes A0 86 01 00.
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// The checksum of a placeable WMF header is the XOR of its first ten 16-bit words, bytes 0 to 19,
// stored in bytes 20 and 21. Call it after the last change to those bytes, on data of at least 22
// bytes.
void FixPlaceableChecksum(std::vector<uint8_t>& d) {
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i)
        sum ^= uint16_t(d[i * 2] | d[i * 2 + 1] << 8);
    Put16(d, 20, sum);
}

} // namespace

// The slots share no fields, and each makes its own files and pictures. A slot whose name ends in
// _data supplies the rows for the slot it is named after. The slots that open metafiles by path or
// through the dialog register the metafile formats themselves, while those that build a
// TWmfMetafile or TEmfMetafile directly do without.
class PictureTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the GIF rows and the animated GIF find the
    // format registered.
    void initTestCase() { RegisterGIFFormat(); }

    // The tolerance is the largest difference allowed in one colour channel. JPEG gets 3 because
    // two decoders may round differently; the other kinds must match exactly.
    void rasterPicturesMatchPillowsDecode_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("bmp") << "bmp" << 0;
        QTest::newRow("jpeg") << "jpg" << 3;
        QTest::newRow("ico, transparent part white") << "ico" << 0;
        QTest::newRow("gif") << "gif" << 0;
    }
    void rasterPicturesMatchPillowsDecode() {
        QFETCH(QString, kind);
        QFETCH(int, tolerance);
        QTemporaryDir dir;
        const QString path = dir.filePath("picture." + kind);
        QProcess python;
        // With -c, Python puts "-c" in sys.argv[0], so path and kind arrive as argv[1] and
        // argv[2], as the script reads them.
        python.start("/usr/bin/python3", {"-c", MakePicture, path, kind});
        // False on a timeout and also when the interpreter could not be started.
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        // The script prints "37 23" and a newline, so the second part still carries the line end
        // and is trimmed before its conversion.
        const QStringList size = QString(python.readAllStandardOutput()).split(' ');
        const QByteArray expected = ReadAll(path + ".rgb");

        std::unique_ptr<TBitmap> bitmap = LoadPictureBitmap(path.toLocal8Bit().toStdString());
        QCOMPARE(bitmap->Width(), size[0].toInt());
        QCOMPARE(bitmap->Height(), size[1].trimmed().toInt());
        // The .rgb file holds three bytes a pixel with no row padding: 37 * 23 * 3 = 2553. The
        // check also keeps the pointer arithmetic below inside the array.
        QCOMPARE(expected.size(), qsizetype(bitmap->Width() * bitmap->Height() * 3));
        int worst = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x) {
                const TColor c = bitmap->GetPixel(x, y);
                // Pixel (5, 2) of a picture 37 wide starts at byte (2 * 37 + 5) * 3 = 237.
                const auto* e =
                    reinterpret_cast<const uint8_t*>(expected.constData()) + (y * bitmap->Width() + x) * 3;
                worst = std::max({worst, std::abs(GetRValue(c) - e[0]), std::abs(GetGValue(c) - e[1]),
                                  std::abs(GetBValue(c) - e[2])});
            }
        // One check after the loops reports the largest difference of the whole picture, not just
        // the first pixel that is off.
        QVERIFY2(worst <= tolerance, qPrintable(QString("largest difference %1").arg(worst)));
        // The script stores (21, 33, 9) with alpha 0 at this pixel, so white shows that the
        // transparency was honoured and the stored colour did not come through.
        if (kind == "ico") QCOMPARE(bitmap->GetPixel(3, 3), clWhite);
    }

    // The three frames are plain red, blue and green, so the colour of one pixel tells which frame
    // was taken.
    void animatedGifGivesItsFirstFrame() {
        QTemporaryDir dir;
        const QString path = dir.filePath("anim.gif");
        QProcess python;
        python.start(
            "/usr/bin/python3",
            {"-c",
             "import sys\nfrom PIL import Image\nf=[Image.new('RGB',(9,7),c) for c in "
             "((255,0,0),(0,0,255),(0,255,0))]\nf[0].save(sys.argv[1],save_all=True,append_images=f[1:],"
             "duration=50,loop=0)",
             path});
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        std::unique_ptr<TBitmap> bitmap = LoadPictureBitmap(path.toLocal8Bit().toStdString());
        QCOMPARE(bitmap->Width(), 9);
        QCOMPARE(bitmap->Height(), 7);
        QCOMPARE(bitmap->GetPixel(4, 3), clRed);
        // Checked while the bitmap is still alive: loading a still picture must not leave an
        // animation thread running.
        QCOMPARE(GIFThreadsRunning(), 0);
    }

    void metafilesOpenAtTheirSizeWithTheirColours_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("wmf") << "shapes.wmf";
        QTest::newRow("emf") << "shapes.emf";
    }
    void metafilesOpenAtTheirSizeWithTheirColours() {
        QFETCH(QString, file);
        // Runs once for each row, and another slot calls it too, so registration has to stand
        // being repeated.
        RegisterMetafileFormats();
        std::unique_ptr<TBitmap> bitmap = LoadPictureBitmap(Fixture(file.toLatin1().constData()));
        QCOMPARE(bitmap->Width(), 200);
        QCOMPARE(bitmap->Height(), 100);
        // Inside the red rectangle, inside the blue ellipse, and white outside both.
        for (TPoint p : {TPoint{20, 20}, TPoint{80, 80}, TPoint{50, 50}})
            QCOMPARE(bitmap->GetPixel(p.X, p.Y), clRed);
        for (TPoint p : {TPoint{150, 50}, TPoint{130, 50}, TPoint{150, 75}})
            QCOMPARE(bitmap->GetPixel(p.X, p.Y), clBlue);
        for (TPoint p : {TPoint{198, 2}, TPoint{198, 97}, TPoint{110, 2}})
            QCOMPARE(bitmap->GetPixel(p.X, p.Y), clWhite);
    }

    // Each case patches a fresh copy of a fixture that is known to load, so the message can be put
    // down to that one change. The same two picture objects take all the loads, which lets the
    // last checks see whether a refusal altered them.
    void damagedOrHugeMetafilesAreRefused() {
        const std::vector<uint8_t> wmf = FileBytes(Fixture("shapes.wmf"));
        const std::vector<uint8_t> emf = FileBytes(Fixture("shapes.emf"));
        TWmfMetafile w;
        TEmfMetafile e;
        QCOMPARE(LoadFailure(w, wmf), std::string("loaded"));
        QCOMPARE(LoadFailure(e, emf), std::string("loaded"));

        // Placeable bounding box 32767 units wide at 1 unit per inch: over 2^28 pixels.
        std::vector<uint8_t> hugeWmf = wmf;
        // Bytes 10 and 12 are the right and bottom of the bounding box and byte 14 the units per
        // inch; left and top keep the fixture's values.
        Put16(hugeWmf, 10, 32767);
        Put16(hugeWmf, 12, 32767);
        Put16(hugeWmf, 14, 1);
        // Without a new checksum the header would be refused as not valid, as in the bad-sum case
        // below, and the size limit would not be reached.
        FixPlaceableChecksum(hugeWmf);
        QCOMPARE(LoadFailure(w, hugeWmf), std::string("Metafile is too large"));
        // 2^14 x 2^14 pixels + one row is refused; the frame is in 0.01 mm.
        std::vector<uint8_t> hugeEmf = emf;
        // Bytes 32 and 36 are the right and bottom of the frame. At 96 pixels per inch, 16384
        // pixels give 16384 * 2540 / 96 = 433493 and 16385 give 433519, both rounded down.
        Put32(hugeEmf, 32, uint32_t(16384ll * 2540 / 96));
        Put32(hugeEmf, 36, uint32_t(16385ll * 2540 / 96));
        QCOMPARE(LoadFailure(e, hugeEmf), std::string("Metafile is too large"));

        std::vector<uint8_t> badSum = wmf;
        // Flips one bit of the stored checksum and leaves the box itself alone.
        badSum[20] ^= 1;
        QCOMPARE(LoadFailure(w, badSum), std::string("Metafile is not valid"));
        // A record that claims more words than the file holds.
        std::vector<uint8_t> longRecord = wmf;
        // The 22-byte placeable header and the 18-byte WMF header put the first record at byte 40.
        // It opens with its size in 16-bit words, so 100000 claims 200000 bytes.
        Put32(longRecord, 40, 100000);
        QCOMPARE(LoadFailure(w, longRecord), std::string("Metafile is not valid"));
        std::vector<uint8_t> badSignature = emf;
        // Byte 40 is the first byte of the signature in the EMF header.
        badSignature[40] ^= 0xFF;
        QCOMPARE(LoadFailure(e, badSignature), std::string("Metafile is not valid"));
        std::vector<uint8_t> shortRecord = emf;
        // Takes the header record to be 108 bytes long, so the next record starts there, with its
        // type first and its size four bytes later. A size of 4 could not even cover those two
        // fields, and a reader that stepped by it would land inside the same record.
        Put32(shortRecord, 108 + 4, 4);
        QCOMPARE(LoadFailure(e, shortRecord), std::string("Metafile is not valid"));
        // Thirty bytes end inside the WMF header that follows the 22-byte placeable one.
        QCOMPARE(LoadFailure(w, std::vector<uint8_t>(wmf.begin(), wmf.begin() + 30)),
                 std::string("Metafile is not valid"));
        QCOMPARE(LoadFailure(e, {}), std::string("Metafile is not valid"));
        // The refused loads left the pictures as they were.
        QCOMPARE(w.Width(), 200);
        QCOMPARE(e.Height(), 100);
    }

    void checkedRecordsReachThePlayer_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("wmf") << "rich.wmf"
                             << "Hello";
        QTest::newRow("emf") << "rich.emf"
                             << "Hi";
    }
    // Looks at the SVG a metafile is converted to, not at pixels, so it can tell that text, a
    // bitmap and a shape each came through. On failure the whole SVG is printed.
    void checkedRecordsReachThePlayer() {
        QFETCH(QString, file);
        QFETCH(QString, text);
        std::unique_ptr<TMetafile> picture = MetafileFor(file);
        QCOMPARE(LoadFailure(*picture, FileBytes(Fixture(file.toLatin1().constData()))),
                 std::string("loaded"));
        const QString svg = QString::fromUtf8(picture->Svg());
        QVERIFY2(svg.contains(text), qPrintable(svg));
        QVERIFY2(svg.contains("<image"), qPrintable(svg));
        // Either element will do, as a shape can be written as a polygon or as a path.
        QVERIFY2(svg.contains("polygon") || svg.contains("path"), qPrintable(svg));
    }

    // OpenFiles blocks in the modal dialog's event loop, so the test acts from a zero timer queued
    // beforehand, which fires once that loop runs. Its lambda picks the fixture, notes the
    // preview's size and accepts, which lets OpenFiles return.
    void pictureDialogPreviewsTheSelectedPicture() {
        RegisterMetafileFormats();
        // Counts its calls and answers false each time, so a true from the preview dialogs cannot
        // have come from this fallback.
        struct Unused : FileDialogService {
            int calls = 0;
            bool OpenFiles(TFileDialogRequest&, std::vector<std::string>&) override { return ++calls, false; }
            bool SaveFile(TFileDialogRequest&, std::string&) override { return ++calls, false; }
        } base;
        TPreviewFileDialogs dialogs(base);
        const QString picture = QString::fromStdString(Fixture("shapes.emf"));
        QSize previewed;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            dlg->selectFile(picture);
            // Emitted by hand, so the preview does not depend on the file list having loaded and
            // moved its current item.
            emit dlg->currentChanged(picture);
            // Read before the dialog is accepted, while the label certainly exists. If there is no
            // such label the size stays invalid and the comparison below fails.
            if (auto* label = dlg->findChild<QLabel*>("PicturePreview")) previewed = label->pixmap().size();
            // Called by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(dlg, "accept");
        });
        TFileDialogRequest request;
        request.Filter = OpenPictureFilter;
        std::vector<std::string> files;
        QVERIFY(dialogs.OpenFiles(request, files));
        QCOMPARE(files, std::vector<std::string>{picture.toStdString()});
        // The width sets the scale: 180 / 200 = 0.9, and 100 * 0.9 = 90 keeps the proportions.
        QCOMPARE(previewed, QSize(180, 90)); // 200 x 100 scaled into the preview
        QCOMPARE(base.calls, 0);
        // Other requests go to the platform's dialogs.
        TFileDialogRequest other;
        other.Filter = "Gridloom Documents (*.lmd)|*.lmd";
        // No timer is queued for this request, so nothing would close a modal dialog here; the
        // false is the fallback's own answer.
        QVERIFY(!dialogs.OpenFiles(other, files));
        QCOMPARE(base.calls, 1);
    }

    // File > New opens with every column of its detail view as wide as the texts it shows (a
    // 477-byte file's size, its type and date), and the view wide enough for all of them (or as wide
    // as the screen).
    void pictureDialogOpensWideEnoughForItsColumns() {
        QTemporaryDir dir;
        QFile small(dir.filePath("small.bmp"));
        QVERIFY(small.open(QIODevice::WriteOnly));
        // The content is no picture; the test is about the row's texts, such as the size of 477
        // bytes.
        QVERIFY(small.write(QByteArray(477, 'x')) == 477);
        small.close();
        // The second entry of the directory; the wait for two rows below counts on it.
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        FakeDialogs base;
        TPreviewFileDialogs dialogs(base);
        QStringList problems;
        bool loaded = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            dlg->setDirectory(dir.path());
            auto* view = dlg->findChild<QTreeView*>("treeView");
            // Rejecting on this path too lets OpenFiles return. The loaded flag stays false, so
            // the test fails instead of hanging.
            if (!view || !QTest::qWaitForWindowExposed(dlg)) return dlg->reject();
            // The file dialog's model fills in the background, so widths are measured only after
            // both entries have arrived.
            loaded = QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; });
            // Gives resizing that follows the arrival of the rows a moment to take effect.
            QTest::qWait(50);
            QHeaderView* header = view->header();
            int total = 0;
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column)) continue;
                total += header->sectionSize(column);
                if (column == 0) continue; // the name column takes what is left
                // QTreeView makes this method protected while its base class has it public. The
                // call is virtual, so the tree view's own version still runs.
                const int need = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
                if (header->sectionSize(column) < need)
                    problems << QString("column %1 is %2 wide, its texts need %3")
                                    .arg(view->model()->headerData(column, Qt::Horizontal).toString())
                                    .arg(header->sectionSize(column))
                                    .arg(need);
            }
            // All columns show, unless the dialog already takes the screen's whole width.
            const int screen = dlg->screen()->availableGeometry().width();
            // Compares with the viewport, the part that really shows columns. The total includes
            // the name column, which the loop adds before skipping its text check.
            if (total > view->viewport()->width() && dlg->frameGeometry().width() < screen)
                problems
                    << QString("the columns need %1, the view has %2 in a dialog %3 wide on a screen %4 wide")
                           .arg(total)
                           .arg(view->viewport()->width())
                           .arg(dlg->frameGeometry().width())
                           .arg(screen);
            // Ends the modal loop without a choice, which is why OpenFiles is expected to return
            // false.
            dlg->reject();
        });
        TFileDialogRequest request;
        request.Filter = OpenPictureFilter;
        std::vector<std::string> files;
        QVERIFY(!dialogs.OpenFiles(request, files));
        // Checked before the problems, because an empty list means nothing if the lambda gave up
        // before measuring.
        QVERIFY(loaded);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    }

    void textCannotAddMarkupToTheConvertedPicture_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("wmf") << "markup.wmf";
        QTest::newRow("emf") << "markup.emf";
    }
    // Parses the SVG as XML and collects its element names, because a plain search could not tell
    // an image element from drawn text that contains the same word.
    void textCannotAddMarkupToTheConvertedPicture() {
        QFETCH(QString, file);
        std::unique_ptr<TMetafile> picture = MetafileFor(file);
        QCOMPARE(LoadFailure(*picture, FileBytes(Fixture(file.toLatin1().constData()))),
                 std::string("loaded"));
        QXmlStreamReader xml(picture->Svg());
        QStringList elements;
        // atEnd is also true after a parse error, so malformed output ends the loop and shows up
        // in hasError below.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement) elements << xml.name().toString();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY2(!elements.contains("image"), qPrintable(elements.join(' ')));
        // A text element and the fixture's word must both be there, so a conversion that simply
        // dropped the text would fail as well.
        QVERIFY(elements.contains("text"));
        QVERIFY(picture->Svg().contains("hostname"));
    }

    void metafileWithoutEndRecordStillDraws() {
        std::vector<uint8_t> wmf = FileBytes(Fixture("shapes.wmf"));
        // A WMF end record is three 16-bit words, a 32-bit size of 3 and a function number of 0,
        // hence 6 bytes. The size in the file's header is left as it was, so the load has to
        // accept that mismatch too.
        wmf.resize(wmf.size() - 6); // drop the end record
        TWmfMetafile w;
        QCOMPARE(LoadFailure(w, wmf), std::string("loaded"));
        TBitmap bitmap(w.Width(), w.Height());
        bitmap.Canvas().Draw(0, 0, w);
        // This point lies inside the fixture's blue ellipse, so its colour shows that the records
        // before the cut were played.
        QCOMPARE(bitmap.GetPixel(150, 50), clBlue);
    }
};

QTEST_MAIN(PictureTest)
#include "picture_qtest.moc"
