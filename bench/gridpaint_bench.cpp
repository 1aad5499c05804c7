// Paint time of a full grid viewport over a large picture, at positions across the whole picture.
// Painting must follow the visible area, not the picture or the number of cells.
//
//     gridpaint_bench [width height cell]   (default 10000 8000 50; viewport 1920 x 1080)
#include "core/ImageSliceGrid.h"
#include "platform/ui/CustomGridWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Result {
    double avgMs;
    double maxMs;
};

// Paints the viewport at frames positions spread over the scroll range, diagonally.
Result PaintAcross(TCustomGridWidget& view, int frames) {
    QImage target(view.viewport()->size(), QImage::Format_RGB32);
    double total = 0, worst = 0;
    const int64_t mx = view.MaxScrollX(), my = view.MaxScrollY();
    for (int i = 0; i < frames; ++i) {
        // Multiplying before dividing, in 64 bits, makes the last frame land exactly on the
        // maximum: with 40 frames, i = 39 gives mx * 39 / 39. The inner max keeps a single frame
        // from dividing by zero; it paints at position 0.
        view.SetScrollPos(mx * i / std::max(frames - 1, 1), my * i / std::max(frames - 1, 1));
        QElapsedTimer t;
        // Started after the scroll position is set, so only the rendering is timed.
        t.start();
        view.viewport()->render(&target);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        total += ms;
        worst = std::max(worst, ms);
    }
    // frames must be at least 1, or the average is not a number.
    return {total / frames, worst};
}

void Run(const char* label, int w, int h, int cell, TPixelFormat format, int frames) {
    TImageSliceGrid grid(nullptr);
    {
        // The bitmap lives only in this block, so its memory is released before anything is
        // arranged or painted.
        TBitmap picture(w, h, pfDevice);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.ScanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] = 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t(y & 0xFF);
        }
        // Converted only after filling, since the loop above writes four bytes per pixel.
        if (format != pfDevice) picture.SetPixelFormat(format);
        grid.SetImage(picture);
    }
    QElapsedTimer arrange;
    arrange.start();
    // A cell size of 0 skips the division and keeps the cells SetImage left; the division time is
    // then close to zero.
    if (cell > 0) grid.ArrangeCells(cell, cell, amSpecificSize);
    const double arrangeMs = double(arrange.nsecsElapsed()) / 1e6;
    // Declared after the grid it refers to, so it is destroyed first.
    TCustomGridWidget view(grid);
    view.resize(1920, 1080);
    view.show();
    // Lets the pending show and resize events run, so that the viewport has its final size when
    // PaintAcross creates its target from it.
    QApplication::processEvents();
    PaintAcross(view, 2); // warm-up
    const Result r = PaintAcross(view, frames);
    std::printf("%-34s %6dx%-5d cells %4dx%-4d viewport %dx%d: paint avg %7.2f ms, max %7.2f ms (%d frames; "
                "division %.1f ms)\n",
                label, w, h, grid.ColCount() - 1, grid.RowCount() - 1, view.viewport()->width(),
                view.viewport()->height(), r.avgMs, r.maxMs, frames, arrangeMs);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The three arguments count only together; with one or two, all defaults apply.
    const int w = argc > 3 ? std::atoi(argv[1]) : 10000;
    const int h = argc > 3 ? std::atoi(argv[2]) : 8000;
    const int cell = argc > 3 ? std::atoi(argv[3]) : 50;
    Run("device picture", w, h, cell, pfDevice, 40);
    // At the default sizes this has a 25th of the pixels in the same viewport, so a paint time
    // that follows the visible area should stay close to the run before.
    Run("device picture, small picture", 2000, 1600, cell, pfDevice, 40);
    // At the defaults, 5-pixel instead of 50-pixel cells make about 100 times as many of them.
    Run("device picture, 5-pixel cells", w, h, 5, pfDevice, 10);
    Run("device picture, one cell", w, h, 0, pfDevice, 40);
    Run("24-bit picture", w, h, cell, pf24bit, 20);
    return 0;
}
