// Animations drawn on canvases that are not bitmaps (a painter on an image, a pixmap or a window):
// the cached bitmap and the painters' buffers start from what the target shows, and dfCheckCanvas
// lets a painter go on only on a window that is still being painted.
#include "draw_fixtures.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

using namespace drawtest;

namespace {

constexpr TColor Back = RGB(20, 40, 220), A = RGB(200, 30, 30), B = RGB(30, 200, 30);
const QColor BackQ(20, 40, 220);

// A 4x4 screen: frame 0 in A with its top-left pixel transparent, restored to what was under it
// (disposal 2); then a 2x2 frame in B at 2,2. Played once.
void MakeRestoringAnimation(TGIFImage& image) {
    AddControl(*AddColorFrame(image, 4, 4, {A, RGB(1, 2, 3)}, {1, 0, 0, 0}), 3, 2, 1);
    AddControl(*AddColorFrame(image, 2, 2, {B}, {0, 0, 0, 0}, 2, 2), 3, 1);
}

TColor ToColor(QRgb c) {
    return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

enum class Surface { Bitmap, Image, Pixmap };
const char* const SurfaceNames[] = {"bitmap", "image", "pixmap"};

// A 4x4 canvas filled with Back: a bitmap's, or that of a painter on an image or a pixmap.
class Target {
public:
    explicit Target(Surface kind)
        : kind_(kind), bitmap_(4, 4), image_(4, 4, QImage::Format_ARGB32), pixmap_(4, 4) {
        bitmap_.Canvas().BrushColor = Back;
        bitmap_.Canvas().FillRect(Rect(0, 0, 4, 4));
        image_.fill(BackQ);
        pixmap_.fill(BackQ);
        if (kind == Surface::Image) painter_ = std::make_unique<QPainter>(&image_);
        if (kind == Surface::Pixmap) painter_ = std::make_unique<QPainter>(&pixmap_);
        if (painter_) canvas_ = std::make_unique<TCanvas>(*painter_);
    }
    TCanvas& Canvas() { return canvas_ ? *canvas_ : bitmap_.Canvas(); }
    // Ends the painting and reads a pixel.
    TColor Pixel(int x, int y) {
        if (kind_ == Surface::Bitmap) return bitmap_.GetPixel(x, y);
        if (painter_->isActive()) painter_->end();
        return ToColor((kind_ == Surface::Image ? image_ : pixmap_.toImage()).pixel(x, y));
    }

private:
    Surface kind_;
    TBitmap bitmap_;
    QImage image_;
    QPixmap pixmap_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<TCanvas> canvas_;
};

// A window that fills itself with Back and then draws the image through a canvas on its painter;
// the painter ends with the paint event. Grabbing it paints it (its painter's device is the window).
class Window final : public QWidget {
public:
    explicit Window(TGIFImage& image) : image_(image) { resize(4, 4); }
    void paintEvent(QPaintEvent*) override {
        painter_ = std::make_unique<QPainter>(this);
        painter_->fillRect(rect(), BackQ);
        OnWindow = painter_->device()->devType() == QInternal::Widget;
        canvas_ = std::make_unique<TCanvas>(*painter_);
        image_.Draw(*canvas_, Rect(0, 0, 4, 4));
        if (WhilePainting) WhilePainting();
        painter_->end(); // the canvas stays, its painter has ended
    }
    std::function<void()> WhilePainting;
    bool OnWindow = false;

private:
    TGIFImage& image_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<TCanvas> canvas_;
};

TColor WindowPixel(const QPixmap& grabbed, int x, int y) {
    return ToColor(grabbed.toImage().pixel(x, y));
}

} // namespace

// What a transparent pixel and a restored area show is what the target showed, on every canvas:
// painted on the target, and through the cached bitmap.
TEST(CanvasDraw, BuffersStartFromTheTargetsPixels) {
    for (const bool onTarget : {true, false})
        for (const Surface kind : {Surface::Bitmap, Surface::Image, Surface::Pixmap}) {
            const std::string name =
                std::string(SurfaceNames[int(kind)]) + (onTarget ? ", on target" : ", cached");
            FakeClock clock;
            ClockScope scope(&clock);
            TGIFImage image;
            MakeRestoringAnimation(image);
            if (onTarget) image.DrawFlags |= dfOnTarget;
            Target target(kind);
            image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
            if (onTarget) {
                ASSERT_TRUE(PumpUntil([&] { return !PainterRunning(image); })) << name;
                // Frame 0's area went back to what was under it; frame 1 lies on top.
                EXPECT_EQ(target.Pixel(1, 1), Back) << name;
                EXPECT_EQ(target.Pixel(3, 3), B) << name;
            } else {
                // The first frame over what the target showed.
                EXPECT_EQ(target.Pixel(0, 0), Back) << name;
                EXPECT_EQ(target.Pixel(1, 1), A) << name;
            }
        }
}

// The same on a window, through the painter of its paint event (unthreaded, so the animation
// plays while the window paints).
TEST(CanvasDraw, WindowBuffersStartFromTheWindowsPixels) {
    FakeClock clock;
    ClockScope scope(&clock);
    TGIFImage image;
    MakeRestoringAnimation(image);
    image.DrawFlags = dfAnimate | dfTransparent | dfOnTarget;
    Window window(image);
    const QPixmap grabbed = window.grab();
    ASSERT_TRUE(window.OnWindow);
    EXPECT_EQ(WindowPixel(grabbed, 1, 1), Back);
    EXPECT_EQ(WindowPixel(grabbed, 0, 0), Back);
    EXPECT_EQ(WindowPixel(grabbed, 3, 3), B);
}

// dfCheckCanvas: on a bitmap, image or pixmap (memory surfaces) a painter that composes ends
// before its first frame and leaves the target as it was.
TEST(CanvasDraw, CheckCanvasEndsOnMemorySurfaces) {
    for (const Surface kind : {Surface::Bitmap, Surface::Image, Surface::Pixmap}) {
        const char* name = SurfaceNames[int(kind)];
        FakeClock clock;
        ClockScope scope(&clock);
        TGIFImage image;
        MakeRestoringAnimation(image);
        image.DrawFlags |= dfOnTarget | dfCheckCanvas;
        EventLog log;
        log.Attach(image, &clock);
        Target target(kind);
        image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
        ASSERT_TRUE(PumpUntil([&] { return !PainterRunning(image); })) << name;
        EXPECT_EQ(log.Count("frame"), 1) << name;
        EXPECT_EQ(log.Count("end"), 0) << name << ": ended by the check, not by its passes";
        for (const TPoint p : {TPoint{1, 1}, TPoint{3, 3}})
            EXPECT_EQ(target.Pixel(p.X, p.Y), Back) << name;
    }
}

// dfCheckCanvas on a window: the painter goes on while the window's painter is active and ends
// once that painter has ended.
TEST(CanvasDraw, CheckCanvasOnAWindowFollowsItsPainter) {
    FakeClock clock;
    ClockScope scope(&clock);
    {
        TGIFImage image;
        MakeRestoringAnimation(image);
        image.DrawFlags = dfAnimate | dfTransparent | dfOnTarget | dfCheckCanvas;
        EventLog log;
        log.Attach(image, &clock);
        Window window(image);
        const QPixmap grabbed = window.grab();
        ASSERT_TRUE(window.OnWindow);
        EXPECT_EQ(log.Count("frame"), 2);
        EXPECT_EQ(log.Count("end"), 1) << "played to its end";
        EXPECT_EQ(WindowPixel(grabbed, 3, 3), B);
    }
    // A threaded painter paints its first frame while the window paints; the next frame comes
    // after the paint event, and the painter ends instead of painting it.
    TGIFImage image;
    MakeRestoringAnimation(image);
    image.DrawFlags = dfThreaded | dfAnimate | dfTransparent | dfOnTarget | dfCheckCanvas;
    EventLog log;
    log.Attach(image, &clock);
    Window window(image);
    window.WhilePainting = [&] {
        PumpUntil([&] { return image.DrawingPainter && image.DrawingPainter->Painted; });
    };
    const QPixmap grabbed = window.grab();
    ASSERT_TRUE(PumpUntil([&] { return !PainterRunning(image); }));
    EXPECT_EQ(WindowPixel(grabbed, 1, 1), A) << "the first frame was painted";
    EXPECT_EQ(log.Count("frame"), 2);
    EXPECT_EQ(log.Count("end"), 0) << "ended by the check";
}
