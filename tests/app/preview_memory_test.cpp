// The picture open dialog's preview bounded by what it shows: a tiny GIF that announces a huge
// logical screen is previewed at the preview's size, in a child process under a CPU limit and a
// memory bound (its own program, so that no other test's threads are alive when it forks).
#include "app/PictureDialog.h"
#include "app/support/AppFakes.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "gif/GIFRenderService.h"
#include "gif/draw_fixtures.h"
#include "support/ChildRun.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

constexpr TColor Colors[2] = {RGB(200, 30, 30), RGB(30, 200, 30)};

// A GIF that announces a logical screen of 16384 x 16384 and holds square frames of side pixels,
// each with a transparent index (its first pixel) and disposal "restore to background".
std::string WriteHugeScreen(const QTemporaryDir& dir, int frames, int side) {
    TGIFImage image;
    for (int i = 0; i < frames; ++i) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetWidth(uint16_t(side));
        frame->SetHeight(uint16_t(side));
        frame->LocalColorMap->AddUnique(Colors[i]);
        frame->LocalColorMap->AddUnique(RGB(1, 2, 3));
        frame->AllocatePixels();
        if (side > 1) frame->PixelData.get()[0] = 1;
        auto control = std::make_unique<TGIFGraphicControlExtension>(*frame);
        control->SetDelay(3);
        control->SetDisposal(2);
        control->SetTransparentColorIndex(1);
        control->SetTransparentColorFlag(true);
        frame->Extensions->Add(std::move(control));
        image.Add(std::move(frame));
    }
    image.SetWidth(16384);
    image.SetHeight(16384);
    const std::string path = dir.filePath("screen.gif").toStdString();
    image.SaveToFile(path);
    return path;
}

// An 8-bit RLE bitmap of side x side (a multiple of 256) in one colour.
std::string WriteRleBitmap(const QTemporaryDir& dir, uint32_t side) {
    constexpr uint32_t Palette = 256 * 4, Offset = 14 + 40 + Palette;
    QByteArray data;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t run = 0; run < side / 256; ++run)
            data.append("\xFF\x00\x01\x00", 4); // 255 + 1 pixels of index 0
        data.append("\x00\x00", 2);             // end of line
    }
    data.append("\x00\x01", 2); // end of bitmap
    QByteArray file;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(char(v >> (8 * i)));
    };
    file.append("BM", 2);
    put(Offset + uint32_t(data.size()), 4);
    put(0, 4);
    put(Offset, 4);
    for (uint32_t v : {40u, side, side})
        put(v, 4);
    put(1, 2);
    put(8, 2);
    for (uint32_t v : {1u, uint32_t(data.size()), 0u, 0u, 256u, 0u})
        put(v, 4);
    file.append(QByteArray(Palette, '\x7F'));
    file.append(data);
    const QString path = dir.filePath("picture.bmp");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) return {};
    return path.toStdString();
}

} // namespace

// The preview draws at its own size whatever the picture announces: selecting a tiny GIF that
// announces 16384 x 16384 in File > New holds well under one screen-sized bitmap (1 GiB) while the
// animation plays to its end; a large frame, or a large bitmap file (read into device pixels, as
// every picture that is shown), costs its own pixels and no second copy of them; what the preview
// took is given back when the dialog closes.
TEST(PreviewMemory, HugeLogicalScreenIsPreviewedAtThePreviewsSize) {
    RegisterGIFFormat();
    struct Case {
        const char* Name;
        int Frames; // 0: a bitmap
        int Side;
        uint64_t Pixels; // bytes the picture holds as loaded
    };
    const Case cases[] = {
        {"two 1x1 frames, animated", 2, 1, 0},
        {"one 1x1 frame", 1, 1, 0},
        {"one 4096x4096 frame drawn smaller", 1, 4096, 0},
        {"8-bit bitmap of 8192x8192", 0, 8192, 4ull * 8192 * 8192},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = QString::fromStdString(c.Frames ? WriteHugeScreen(dir, c.Frames, c.Side)
                                                             : WriteRleBitmap(dir, uint32_t(c.Side)));
        if (c.Side == 1) {
            EXPECT_LT(QFileInfo(path).size(), 100) << c.Name;
        }
        constexpr uint64_t Slack = 64ull << 20;
        const uint64_t bound = c.Pixels + Slack;
        // Address space: what the process has now, plus room for the dialog's threads and the bound.
        const uint64_t space = (StatusKiB("VmSize") << 10) + 448ull * 1024 * 1024 + bound;
        const ChildResult result = RunInChild(
            [&] {
                mallopt(M_ARENA_MAX, 2);   // thread arenas would reserve address space for nothing
                drawtest::FakeClock clock; // the painter is stepped, not timed
                GIFAnimationClock = &clock;
                FakeDialogs base;
                TPreviewFileDialogs dialogs(base);
                QSize previewed;
                bool ended = false;
                uint64_t openRss = 0;
                // Opens File > New, selects file (when given) until its animation has ended, closes.
                auto showDialog = [&](const QString& file) {
                    QTimer::singleShot(0, [&] {
                        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                        if (!dlg) return;
                        openRss = StatusKiB("VmRSS");
                        if (!file.isEmpty()) emit dlg->currentChanged(file);
                        ended = drawtest::PumpUntil([] { return GIFPaintersRunning() == 0; }, 5000);
                        if (auto* label = dlg->findChild<QLabel*>("PicturePreview"))
                            previewed = label->pixmap().size();
                        QMetaObject::invokeMethod(dlg, "reject");
                    });
                    TFileDialogRequest request;
                    request.Filter = OpenPictureFilter;
                    std::vector<std::string> files;
                    dialogs.OpenFiles(request, files);
                    EndGIFThreads();
                    malloc_trim(0);
                };
                showDialog({}); // what the dialog keeps by itself is not the preview's
                const uint64_t before = StatusKiB("VmRSS");
                showDialog(path);
                const uint64_t after = StatusKiB("VmRSS"), peak = StatusKiB("VmHWM");
                const uint64_t grew = peak > openRss ? (peak - openRss) << 10 : 0;
                const uint64_t kept = after > before ? (after - before) << 10 : 0;
                std::string verdict = "previewed " + std::to_string(previewed.width()) + "x" +
                                      std::to_string(previewed.height()) + (ended ? ", ended" : ", running");
                if (grew > bound) verdict += ", grew " + std::to_string(grew >> 20) + " MiB while open";
                // The sanitizers hold freed memory in quarantine: what is given back shows only without.
                if (kept > Slack / 2 && ChildAddressLimitApplies())
                    verdict += ", kept " + std::to_string(kept >> 20) + " MiB after closing";
                return verdict;
            },
            ChildLimits{space, 10});
        EXPECT_TRUE(result.exited) << c.Name << ": signal " << result.signal;
        EXPECT_EQ(result.text, "previewed 180x180, ended") << c.Name;
        EXPECT_LT(result.cpuSeconds, 10) << c.Name;
    }
}
