// Stress: animated GIF sources opened, drawn on many canvases and freed in a loop for a bounded
// time, while render workers come and go. Run in the ThreadSanitizer build as well: no race, no
// use after free, no hang.
#include "draw_fixtures.h"
#include "support/GIFTestSupport.h"

#include "platform/formats/Picture.h"

#include <gtest/gtest.h>
#include <random>

using namespace drawtest;

namespace {

// An animation of 6 frames with every disposal method, transparency and a smaller moving frame.
giftest::Bytes AnimationBytes(int variant) {
    TGIFImage image;
    AddSolid(image, 12, 10, RGB(10, 20, 30), 3);
    for (int i = 1; i < 6; ++i) {
        std::vector<uint8_t> pixels(6 * 5);
        for (size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = uint8_t((p + size_t(i + variant)) % 3);
        TGIFSubImage* frame = AddColorFrame(
            image, 6, 5, {RGB(uint8_t(40 * i), 0, 0), RGB(0, uint8_t(50 * i), 0), RGB(0, 0, 255)}, pixels,
            i % 6, i % 5);
        AddControl(*frame, 1 + (i + variant) % 3, i % 4, 2);
    }
    AddLoop(*image.Frames->GetSubImage(0), 0);
    return giftest::SaveToBytes(image);
}

} // namespace

TEST(PainterStress, OpenDrawAndFreeAnimatedSources) {
    RegisterGIFFormat();
    const int32_t idle = GIFRenderIdleTimeout, wait = GIFRenderWaitLimit;
    GIFRenderIdleTimeout = 30; // workers leave and come back while painters queue
    GIFRenderWaitLimit = 40;
    giftest::TempDir dir;
    std::vector<std::string> files;
    for (int v = 0; v < 3; ++v) {
        files.push_back(dir.Path("anim" + std::to_string(v) + ".gif").string());
        giftest::WriteFile(files.back(), AnimationBytes(v));
    }

    struct Source {
        std::unique_ptr<TPicture> Picture;
        std::vector<std::unique_ptr<TBitmap>> Canvases;
    };
    std::vector<Source> sources(8);
    std::mt19937 rng(1234);
    int opened = 0, draws = 0, changes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        Source& s = sources[rng() % sources.size()];
        const int action = int(rng() % 10);
        if (!s.Picture || action == 0) {
            s.Picture = std::make_unique<TPicture>(); // frees the previous one with its painters
            s.Picture->LoadFromFile(files[rng() % files.size()]);
            auto* gif = dynamic_cast<TGIFImage*>(s.Picture->Graphic());
            ASSERT_NE(gif, nullptr);
            if (rng() % 3 == 0) gif->DrawFlags |= dfOnTarget;
            if (rng() % 4 == 0) gif->DrawFlags |= dfClearOnRepeat;
            s.Canvases.clear();
            ++opened;
        } else if (action <= 6) {
            if (s.Canvases.size() < 4) s.Canvases.push_back(std::make_unique<TBitmap>(24, 20));
            TBitmap& canvas = *s.Canvases[rng() % s.Canvases.size()];
            const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 20);
            s.Picture->Draw(canvas.Canvas(), Rect(0, 0, w, h));
            ++draws;
        } else if (action == 7) {
            // A change of the frames' size while painters run.
            auto* gif = static_cast<TGIFImage*>(s.Picture->Graphic());
            gif->SetWidth(gif->Width() + 1);
            ++changes;
        } else {
            WaitUiQueue(int(rng() % 4));
        }
    }
    sources.clear();
    EndGIFThreads();
    EXPECT_EQ(GIFThreadsRunning(), 0);
    EXPECT_GT(opened, 8);
    EXPECT_GT(draws, 50);
    EXPECT_GT(changes, 5);
    GIFRenderIdleTimeout = idle;
    GIFRenderWaitLimit = wait;
}
