// Stress: event handlers of animated images free, clear and reload other images while those wait
// for their painters (in Clear, a load, a change of size, a draw or their destruction). Run in the
// ThreadSanitizer build as well: no race, no use after free, no hang; an image freed during such a
// wait ends that operation and is not touched again.
#include "draw_fixtures.h"
#include "support/GIFTestSupport.h"

#include <array>
#include <gtest/gtest.h>
#include <random>

using namespace drawtest;

namespace {

// Six frames of every disposal method with transparency, endless.
giftest::Bytes AnimationBytes() {
    TGIFImage image;
    AddSolid(image, 8, 6, RGB(10, 20, 30), 1);
    for (int i = 1; i < 6; ++i) {
        TGIFSubImage* frame = AddColorFrame(image, 4, 3, {RGB(uint8_t(40 * i), 0, 0), RGB(0, 0, 255)},
                                            {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, i % 4, i % 3);
        AddControl(*frame, 1, i % 4, 1);
    }
    AddLoop(*image.Frames->GetSubImage(0), 0);
    return giftest::SaveToBytes(image);
}

struct Slot {
    std::unique_ptr<TGIFImage> Image;
    std::unique_ptr<TBitmap> Canvas;
};

class Stress {
public:
    Stress() : bytes_(AnimationBytes()), rng_(4321) {}

    // An operation on a slot; an image freed by a handler while the operation waits ends it.
    template <class F> void Guarded(F&& operation) {
        try {
            operation();
        } catch (const EGIFImageFreed&) {
            ++freedWhileWaiting;
        }
    }

    void Open(size_t i) {
        slots_[i].Image.reset(); // frees the previous image with its painters
        auto image = std::make_unique<TGIFImage>();
        giftest::LoadFromBytes(*image, bytes_);
        if (rng_() % 3 == 0) image->DrawFlags |= dfOnTarget;
        image->OnFramePaint = [this, i](TGIFObject*) { Handler(i); };
        slots_[i].Image = std::move(image);
        slots_[i].Canvas = std::make_unique<TBitmap>(16, 12);
    }

    // Run by the painters of image `self` on the UI thread: acts on another image, most often on
    // the one that the stress loop is working on, which may be waiting for its painters.
    void Handler(size_t self) {
        const bool onBusy = busy_ < slots_.size() && busy_ != self && rng_() % 2 == 0;
        if (!onBusy && rng_() % 4 != 0) return;
        const size_t other = onBusy ? busy_ : (self + 1 + rng_() % (slots_.size() - 1)) % slots_.size();
        TGIFImage* image = slots_[other].Image.get();
        if (!image) return;
        ++handlerActions;
        switch (rng_() % 4) {
        case 0:
        case 1:
            slots_[other].Image.reset();
            break;
        case 2:
            Guarded([&] { image->Clear(); });
            break;
        default:
            Guarded([&] { giftest::LoadFromBytes(*image, bytes_); });
        }
    }

    void Step() {
        const size_t i = rng_() % slots_.size();
        TGIFImage* image = slots_[i].Image.get();
        const int action = int(rng_() % 8);
        busy_ = i;
        struct TIdle {
            size_t& Busy;
            ~TIdle() { Busy = size_t(-1); }
        } idle{busy_};
        if (!image || action == 0) {
            Guarded([&] { Open(i); });
            return;
        }
        switch (action) {
        case 1:
            Guarded([&] { image->Clear(); });
            break;
        case 2:
            Guarded([&] { giftest::LoadFromBytes(*image, bytes_); });
            break;
        case 3:
            Guarded([&] {
                if (!image->Empty()) image->SetWidth(image->Width() + 1);
            });
            break;
        case 4:
        case 5:
            image->Draw(slots_[i].Canvas->Canvas(), Rect(0, 0, 16, 12));
            break;
        case 6:
            slots_[i].Image.reset();
            break;
        default:
            WaitUiQueue(int(rng_() % 4));
        }
    }

    void FreeAll() {
        for (Slot& s : slots_)
            s.Image.reset();
    }

    int freedWhileWaiting = 0;
    int handlerActions = 0;

private:
    giftest::Bytes bytes_;
    std::mt19937 rng_;
    std::array<Slot, 6> slots_;
    size_t busy_ = size_t(-1); // the slot the loop works on
};

} // namespace

TEST(PainterStress, HandlersFreeImagesThatWaitForTheirPainters) {
    const int32_t wait = GIFRenderWaitLimit;
    GIFRenderWaitLimit = 40;
    Stress stress;
    // Two seconds at least, longer (up to eight) until a few images were freed while they waited.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent > std::chrono::seconds(8) ||
            (spent > std::chrono::seconds(2) && stress.freedWhileWaiting >= 5))
            break;
        stress.Step();
    }
    stress.FreeAll();
    EndGIFThreads();
    EXPECT_EQ(GIFThreadsRunning(), 0);
    EXPECT_GT(stress.handlerActions, 10);
    EXPECT_GT(stress.freedWhileWaiting, 0) << "no image was freed while it waited";
    std::printf("handler actions %d, freed while waiting %d\n", stress.handlerActions,
                stress.freedWhileWaiting);
    GIFRenderWaitLimit = wait;
}
