// GIF pictures as sources: the document window's bitmap shows frame 0 with transparent pixels
// white; the picture open dialog's preview animates a GIF and stops its painters when the
// selection changes or the dialog closes.
#include "app/ClientPicture.h"
#include "app/PictureDialog.h"
#include "app/PreviewAnimation.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "gif/GIFRenderService.h"
#include "platform/formats/Picture.h"
#include "platform/io/Streams.h"
#include "platform/ui/UiQueue.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// One solid colour per frame, so a pixel tells which frame is shown. WriteAnimation indexes this
// table by frame number, which limits frames to 3.
constexpr TColor Colors[3] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200)};

// Three 6x4 frames; index 1 of frame 0 is transparent (its top-left pixel).
std::string WriteAnimation(const QTemporaryDir& dir, int frames = 3) {
    TGIFImage image;
    for (int i = 0; i < frames; ++i) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetWidth(6);
        frame->SetHeight(4);
        frame->LocalColorMap->AddUnique(Colors[i]);
        // Differs from every frame colour, so it becomes index 1. Were transparency ignored, the
        // top-left pixel would show this near-black instead of white.
        frame->LocalColorMap->AddUnique(RGB(1, 2, 3));
        frame->AllocatePixels();
        auto control = std::make_unique<TGIFGraphicControlExtension>(*frame);
        // GIF delays count hundredths of a second: 3 means 30 ms a frame, 90 ms for a round of
        // three.
        control->SetDelay(3);
        if (i == 0) {
            frame->PixelData.get()[0] = 1;
            control->SetTransparentColorIndex(1);
            control->SetTransparentColorFlag(true);
        }
        frame->Extensions->Add(std::move(control));
        image.Add(std::move(frame));
    }
    // The test that waits for six shown frames needs more than one round of three, so the
    // animation has to repeat.
    auto loop = std::make_unique<TGIFAppExtNSLoop>(*image.Frames->GetSubImage(0));
    image.Frames->GetSubImage(0)->Extensions->Add(std::move(loop)); // endless
    const std::string path = dir.filePath("anim.gif").toStdString();
    image.SaveToFile(path);
    return path;
}

std::unique_ptr<TPicture> Load(const std::string& path) {
    auto picture = std::make_unique<TPicture>();
    picture->LoadFromFile(path);
    return picture;
}

// Runs the event loop and the UI queue until done() holds; false once limitMs has passed. done()
// is tested before the clock, so a condition that already holds succeeds whatever the limit.
// Painters may end a moment after they are stopped, so tests poll for zero here.
bool Pump(const std::function<bool()>& done, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        WaitUiQueue(2);
    }
    return true;
}

class GIFSources : public ::testing::Test {
protected:
    void SetUp() override { RegisterGIFFormat(); }
    // Runs after the test body's locals are gone but before dir is destroyed, so the GIF threads
    // end while the files still exist.
    void TearDown() override { EndGIFThreads(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(GIFSources, DocumentBitmapShowsFrameZeroOnWhite) {
    std::unique_ptr<TBitmap> bitmap = LoadPictureBitmap(WriteAnimation(dir));
    ASSERT_EQ(bitmap->Width(), 6);
    ASSERT_EQ(bitmap->Height(), 4);
    EXPECT_EQ(bitmap->GetPixel(0, 0), clWhite);
    EXPECT_EQ(bitmap->GetPixel(1, 0), Colors[0]);
    EXPECT_EQ(bitmap->GetPixel(5, 3), Colors[0]);
    EXPECT_EQ(GIFPaintersRunning(), 0);
}

TEST_F(GIFSources, PreviewAnimatesAndStops) {
    const std::string path = WriteAnimation(dir);
    QLabel label;
    TPreviewAnimation preview(label, 60);
    std::unique_ptr<TPicture> picture = Load(path);
    ASSERT_TRUE(preview.Show(picture));
    EXPECT_EQ(picture, nullptr) << "the preview took the animated picture";
    EXPECT_TRUE(preview.Running());
    EXPECT_FALSE(label.pixmap().isNull());
    // The 6x4 picture is enlarged to fit a 60 pixel square, proportions kept: of 60/6 = 10 and
    // 60/4 = 15 the smaller factor applies, giving 60x40.
    EXPECT_EQ(label.pixmap().size(), QSize(60, 40));
    // The painter goes on: frames keep arriving from the event loop.
    ASSERT_TRUE(Pump([&] { return preview.FramesShown() >= 6; }));
    EXPECT_EQ(GIFPaintersRunning(), 1);
    // Another selection stops it; a picture that is not an animated GIF is left to the caller.
    QTemporaryDir other;
    // Needs a folder of its own: WriteAnimation uses a fixed file name and would overwrite the
    // animation at path, which is loaded again below.
    std::unique_ptr<TPicture> still = Load(WriteAnimation(other, 1));
    EXPECT_FALSE(preview.Show(still));
    EXPECT_NE(still, nullptr);
    EXPECT_FALSE(preview.Running());
    EXPECT_TRUE(Pump([] { return GIFPaintersRunning() == 0; }, 2000));
    std::unique_ptr<TPicture> none;
    EXPECT_FALSE(preview.Show(none));
    picture = Load(path);
    ASSERT_TRUE(preview.Show(picture));
    preview.Stop();
    EXPECT_TRUE(Pump([] { return GIFPaintersRunning() == 0; }, 2000));
}

TEST_F(GIFSources, DialogPreviewStopsWhenTheDialogCloses) {
    const QString path = QString::fromStdString(WriteAnimation(dir));
    // Cancels every request. Were the open request passed on to it, no dialog would appear and
    // first would stay null.
    struct Unused : FileDialogService {
        bool OpenFiles(TFileDialogRequest&, std::vector<std::string>&) override { return false; }
        bool SaveFile(TFileDialogRequest&, std::string&) override { return false; }
    } base;
    TPreviewFileDialogs dialogs(base);
    int runningWhileOpen = 0;
    QImage first, later;
    // Queued before OpenFiles blocks, so it fires inside the modal dialog's event loop, where the
    // dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        emit dlg->currentChanged(path);
        auto* label = dlg->findChild<QLabel*>("PicturePreview");
        if (!label) return;
        first = label->pixmap().toImage();
        runningWhileOpen = GIFPaintersRunning();
        // Let a few frames pass inside the dialog's own event loop, then close it.
        QTimer::singleShot(300, dlg, [&, dlg, label] {
            // 300 ms hold ten delays of 30 ms, and ten steps through three frames end one past the
            // start, so the colour differs from first.
            later = label->pixmap().toImage();
            QMetaObject::invokeMethod(dlg, "reject");
        });
    });
    TFileDialogRequest request;
    request.Filter = OpenPictureFilter;
    std::vector<std::string> files;
    EXPECT_FALSE(dialogs.OpenFiles(request, files));
    EXPECT_EQ(runningWhileOpen, 1);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(later.isNull());
    EXPECT_NE(first, later) << "the preview moved on to other frames";
    EXPECT_TRUE(Pump([] { return GIFPaintersRunning() == 0; }, 2000));
}
