#pragma once
// A slice grid shown in its widget, over a picture whose pixels tell their own coordinates, and
// the settings object the painting reads.
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "core/support/FakeGridHost.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/CustomGridWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gridview_test {

// Pixel (x, y) of a coordinate picture (unique for pictures up to 4096 x 4096).
inline QRgb CoordColor(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4));
}

inline std::unique_ptr<TBitmap> CoordBitmap(int w, int h) {
    auto b = std::make_unique<TBitmap>(w, h, pfDevice);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b->ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = CoordColor(x, y) | 0xFF000000u;
    }
    return b;
}

inline QRgb Rgb(TColor c) {
    return ToQColor(c).rgb() | 0xFF000000u;
}
inline QRgb Inverted(QRgb c) {
    return (c ^ 0x00FFFFFFu) | 0xFF000000u;
}

// A memory registry and a settings object for the test's lifetime.
class SettingsScope {
public:
    SettingsScope() {
        SetCurrentUserRegistry(std::make_shared<TRegistryStore>());
        previous_ = TranchelOptions;
        TranchelOptions = new TTranchelOptions(1024, 768);
    }
    ~SettingsScope() {
        delete TranchelOptions;
        TranchelOptions = previous_;
    }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    TTranchelOptions* previous_ = nullptr;
};

// A grid with the data column widths and row heights given (adding up to the picture made for
// them), shown in a widget of the given size. Destroyed widget first, then the grids.
struct ShownGrid {
    FakeDocumentHost Host;
    TGridOwner Owner{&Host};
    TImageSliceGrid& Grid;
    std::unique_ptr<TCustomGridWidget> View;

    // The picture is made in the given pixel format (the coordinates survive 15 bits and up).
    ShownGrid(const std::vector<int>& widths, const std::vector<int>& heights, int viewWidth, int viewHeight,
              TPixelFormat format = pfDevice)
        : Grid(Owner.CreateGrid()) {
        int w = 0, h = 0;
        for (int v : widths)
            w += v;
        for (int v : heights)
            h += v;
        std::unique_ptr<TBitmap> picture = CoordBitmap(w, h);
        if (format != pfDevice) picture->SetPixelFormat(format);
        Grid.SetImage(*picture);
        Grid.SetColCount(int(widths.size()) + 1);
        Grid.SetRowCount(int(heights.size()) + 1);
        for (size_t i = 0; i < widths.size(); ++i)
            Grid.SetColWidths(int(i) + 1, widths[i]);
        for (size_t i = 0; i < heights.size(); ++i)
            Grid.SetRowHeights(int(i) + 1, heights[i]);
        Grid.StoreCellSizes();
        Grid.ReconcileCellSizes();
        Grid.Modified = false;
        Host.Main = &Grid;
        View = std::make_unique<TCustomGridWidget>(Grid);
        View->setFrameShape(QFrame::NoFrame);
        View->resize(viewWidth, viewHeight);
        View->show();
        (void)QTest::qWaitForWindowExposed(View.get());
    }
    ~ShownGrid() { View.reset(); }

    QImage Grab() { return View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QWidget* Viewport() { return View->viewport(); }
    // Viewport position of the left (top) edge of a data column (row) when nothing is scrolled.
    int ColLeft(int col) const {
        int x = TImageSliceGrid::HeaderSize + 1;
        for (int i = 1; i < col; ++i)
            x += std::max(Grid.ColWidths(i), 0) + 1;
        return x;
    }
    int RowTop(int row) const {
        int y = TImageSliceGrid::HeaderSize + 1;
        for (int i = 1; i < row; ++i)
            y += std::max(Grid.RowHeights(i), 0) + 1;
        return y;
    }
};

// Runs body while a modal dialog is open: polls for the active modal widget and hands it to act
// (which must close it). Returns the class names of the dialogs seen.
inline std::vector<std::string> WithModal(const std::function<void()>& body,
                                          const std::function<void(QWidget*)>& act) {
    std::vector<std::string> seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen.push_back(modal->metaObject()->className());
            act(modal);
        }
    });
    poll.start();
    body();
    // Give a dialog opened late a chance to show up before giving up.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 50)
        QApplication::processEvents();
    poll.stop();
    return seen;
}

} // namespace gridview_test
