// Stress: event handlers of animated images free, clear and reload other images while those wait
// for their painters (in Clear, a load, a change of size, a draw or their destruction). Run in the
// ThreadSanitizer build as well: no race, no use after free, no hang; an image freed during such a
// wait ends that operation (and only that ends one with EGIFImageFreed) and is not touched again.
// The painters run on a clock that makes such waits last until a handler has run (HoldingClock).
#include "draw_fixtures.h"
#include "support/GIFTestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <thread>
#include <vector>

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

// Counts up for its lifetime.
class Counting {
public:
    explicit Counting(std::atomic<int>& count) : count_(count) { ++count_; }
    ~Counting() { --count_; }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

private:
    std::atomic<int>& count_;
};

// The painters' clock: the system's, except while an operation of the stress loop waits for the
// painters of an image. A painter whose wait is cut short then (it was stopped) stays in it until an
// event handler has run (at most 250 ms, and only while a painter is left that can run one), and
// the other painters' waits for their next frame end early meanwhile. So the operation that waits
// for the stopped painter runs the hand-overs of the others, and their handlers, which may free
// the image it waits for. With the system's clock a handler comes in between only when one happens
// to be handed over just before the stopped painter ends: rare, and in a loop bounded in time
// rarer the more the machine is loaded, as every step of it then takes longer.
class HoldingClock final : public TGIFClock {
public:
    int64_t Now() override { return SystemGIFClock().Now(); }
    void Sleep(int64_t ms) override { SystemGIFClock().Sleep(ms); }
    bool Wait(TGIFEvent& event, int64_t ms) override {
        if (ms < 0) return event.Wait(-1);
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        const int hurried = Hurried;
        for (;;) {
            const int64_t left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (event.Wait(std::clamp<int64_t>(left, 0, 1))) break;
            if (left <= 0 || Hurried != hurried) return false; // its time has come, or a hold hurries it
        }
        if (Waiting > 0) Hold();
        return true;
    }
    std::atomic<int> Waiting{0};    // operations of the loop that wait for painters, in progress
    std::atomic<int> Handlers{0};   // handlers run
    std::atomic<int> InHandlers{0}; // handlers running: their painters run no other one meanwhile

private:
    using Clock = std::chrono::steady_clock;
    void Hold() {
        const int seen = Handlers;
        const auto end = Clock::now() + std::chrono::milliseconds(250);
        while (Waiting > 0 && Handlers == seen && GIFPaintersRunning() > 1 + InHandlers &&
               Clock::now() < end) {
            ++Hurried;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<int> Hurried{0};
};

class Stress {
public:
    explicit Stress(HoldingClock& clock) : clock_(clock), bytes_(AnimationBytes()), rng_(4321) {}

    // An operation on image (null: on none that a handler may free); an image freed by a handler
    // while the operation waits ends it, with EGIFImageFreed, and only that ends it so.
    template <class F> void Guarded(const TGIFImage* image, F&& operation) {
        TOperation op{image};
        bool ended = false;
        {
            operations_.push_back(&op);
            struct TDone {
                std::vector<TOperation*>& Operations;
                ~TDone() { Operations.pop_back(); }
            } done{operations_};
            std::optional<Counting> waiting;
            if (image) waiting.emplace(clock_.Waiting);
            try {
                operation();
            } catch (const EGIFImageFreed&) {
                ended = true;
            }
        }
        freedWhileWaiting += ended && op.Freed;
        wentOnWhenFreed += !ended && op.Freed;
        endedUnfreed += ended && !op.Freed;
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
        ++clock_.Handlers;
        const Counting running(clock_.InHandlers);
        const bool onBusy = busy_ < slots_.size() && busy_ != self && rng_() % 2 == 0;
        if (!onBusy && rng_() % 4 != 0) return;
        const size_t other = onBusy ? busy_ : (self + 1 + rng_() % (slots_.size() - 1)) % slots_.size();
        TGIFImage* image = slots_[other].Image.get();
        if (!image) return;
        ++handlerActions;
        switch (rng_() % 4) {
        case 0:
        case 1:
            for (TOperation* op : operations_)
                op->Freed = op->Freed || op->Image == image;
            slots_[other].Image.reset();
            break;
        case 2:
            Guarded(image, [&] { image->Clear(); });
            break;
        default:
            Guarded(image, [&] { giftest::LoadFromBytes(*image, bytes_); });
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
            Guarded(nullptr, [&] { Open(i); });
            return;
        }
        switch (action) {
        case 1:
            Guarded(image, [&] { image->Clear(); });
            break;
        case 2:
            Guarded(image, [&] { giftest::LoadFromBytes(*image, bytes_); });
            break;
        case 3:
            Guarded(image, [&] {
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

    int freedWhileWaiting = 0; // operations ended by a handler that freed their image
    int wentOnWhenFreed = 0;   // operations that went on although a handler freed their image
    int endedUnfreed = 0;      // operations ended with EGIFImageFreed whose image was not freed
    int handlerActions = 0;

private:
    // An operation in progress and whether a handler freed its image meanwhile.
    struct TOperation {
        const TGIFImage* Image;
        bool Freed = false;
    };
    HoldingClock& clock_;
    giftest::Bytes bytes_;
    std::mt19937 rng_;
    std::array<Slot, 6> slots_;
    size_t busy_ = size_t(-1);            // the slot the loop works on
    std::vector<TOperation*> operations_; // innermost last
};

} // namespace

TEST(PainterStress, HandlersFreeImagesThatWaitForTheirPainters) {
    const int32_t wait = GIFRenderWaitLimit;
    GIFRenderWaitLimit = 40;
    HoldingClock clock;
    GIFAnimationClock = &clock;
    Stress stress(clock);
    // Two seconds at least, longer (up to eight) until a few images were freed while they waited,
    // and on a machine so loaded that none was yet, up to thirty.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent > std::chrono::seconds(30) ||
            (spent > std::chrono::seconds(8) && stress.freedWhileWaiting > 0) ||
            (spent > std::chrono::seconds(2) && stress.freedWhileWaiting >= 5))
            break;
        stress.Step();
    }
    stress.FreeAll();
    EndGIFThreads();
    GIFAnimationClock = nullptr;
    EXPECT_EQ(GIFThreadsRunning(), 0);
    EXPECT_GT(stress.handlerActions, 10);
    EXPECT_GT(stress.freedWhileWaiting, 0) << "no image was freed while it waited";
    EXPECT_EQ(stress.wentOnWhenFreed, 0) << "operations went on on an image freed while they waited";
    EXPECT_EQ(stress.endedUnfreed, 0) << "operations raised EGIFImageFreed with their image still there";
    std::printf("handler actions %d, freed while waiting %d\n", stress.handlerActions,
                stress.freedWhileWaiting);
    GIFRenderWaitLimit = wait;
}
