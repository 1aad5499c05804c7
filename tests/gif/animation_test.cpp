// Animation painters with a clock that moves only when they wait: delays, speed, loop counts,
// events, the draw flags of TGIFImage::Draw, stopping, and the pre-rendering service.
#include "draw_fixtures.h"
#include "support/ChildRun.h"

#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <system_error>

using namespace drawtest;

namespace {

TColor FrameColor(int i) {
    return RGB(uint8_t(40 * i + 20), uint8_t(200 - 30 * i), uint8_t(i * 17));
}

// Frames of 4x4 in distinct colours with the given delays; a loop extension on frame loopFrame
// when loops >= 0.
void MakeAnimation(TGIFImage& image, const std::vector<int>& delays, int loops = -1, int loopFrame = 0) {
    for (size_t i = 0; i < delays.size(); ++i)
        AddSolid(image, 4, 4, FrameColor(int(i)), delays[i]);
    if (loops >= 0) AddLoop(*image.Frames->GetSubImage(loopFrame), loops);
}

// Draws the image on a bitmap of its size and, for a threaded painter, runs hand-overs until no
// painter is left.
void Play(TGIFImage& image, TBitmap& target, int limitMs = 20000) {
    image.Draw(target.Canvas(), Rect(0, 0, target.Width(), target.Height()));
    ASSERT_TRUE(PumpUntil([&] { return !PainterRunning(image); }, limitMs)) << "the animation did not end";
}

struct SavedUnitValues {
    int32_t Limit = GIFRenderThreadLimit, Wait = GIFRenderWaitLimit, Idle = GIFRenderIdleTimeout;
    ~SavedUnitValues() {
        GIFRenderThreadLimit = Limit;
        GIFRenderWaitLimit = Wait;
        GIFRenderIdleTimeout = Idle;
    }
};

// Lets the first `allowed` codec threads start and refuses every later one, as a system out of
// threads does.
class RefusingThreads final : public TGIFThreadStarter {
public:
    explicit RefusingThreads(int allowed) : allowed_(allowed) {}
    void Start(std::function<void()> body) override {
        if (allowed_.fetch_sub(1) <= 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread(std::move(body)).detach();
    }

private:
    std::atomic<int> allowed_;
};

} // namespace

// 0 and a missing delay give 10 units, 1 and 2 give 3, 12 ms per unit scaled by the speed; only
// painters without dfThreaded cap a delay at 1000 units. The first frame of such a painter waits
// one unit, that of a threaded painter none. A negative speed never waits on a painter thread.
TEST(PainterTiming, DelaysAndSpeed) {
    struct Case {
        bool Threaded;
        int Speed;
        std::vector<int64_t> Waits;
    };
    const std::vector<Case> cases = {
        {true, 100, {0, 120, 36, 36, 60, 60000}},
        {false, 100, {12, 120, 36, 36, 60, 12000}},
        {true, 200, {0, 60, 18, 18, 30, 30000}},
        {true, 50, {0, 240, 72, 72, 120, 120000}},
        {false, 200, {6, 60, 18, 18, 30, 6000}},
        {false, 50, {24, 240, 72, 72, 120, 24000}},
        // A negative speed: no wait at all on a thread of its own, the longest delay on this one.
        {true, -50, {0, 0, 0, 0, 0, 0}},
        {false, -1, {12000, 12000, 12000, 12000, 12000, 12000}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ClockScope scope(&clock);
        TGIFImage image;
        MakeAnimation(image, {0, 1, 2, 5, 5000, 7});
        image.SpeedPercent = c.Speed;
        image.DrawFlags = TGIFDrawFlags(dfAnimate | (c.Threaded ? dfThreaded : 0));
        EventLog log;
        log.Attach(image, &clock);
        TBitmap target(4, 4);
        Play(image, target);
        EXPECT_EQ(log.Waits, c.Waits) << "threaded " << c.Threaded << " speed " << c.Speed;
        // A threaded Draw shows the first frame; an unthreaded one plays it all and shows nothing.
        EXPECT_EQ(target.GetPixel(0, 0), c.Threaded ? FrameColor(0) : clWhite);
        ASSERT_NE(image.CachedBitmap, nullptr);
        EXPECT_EQ(image.CachedBitmap->GetPixel(1, 1), FrameColor(5)) << "the last frame stays";
    }
}

// Passes and events: a loop count of N plays N passes from the frame carrying it; 0 is endless
// for threaded painters and once for others; no extension plays once unless dfRepeatForever.
TEST(PainterLoops, PassesAndEventsInOrder) {
    struct Case {
        const char* Name;
        int Loops; // -1: no loop extension
        int LoopFrame;
        TGIFDrawFlags Flags;
        int Passes; // 0: endless
    };
    const TGIFDrawFlags loop = dfAnimate | dfRepeat;
    const std::vector<Case> cases = {
        {"no extension", -1, 0, loop | dfThreaded, 1},
        {"no extension, forever", -1, 0, loop | dfThreaded | dfRepeatForever, 0},
        {"three", 3, 0, loop | dfThreaded, 3},
        {"three on this thread", 3, 0, loop, 3},
        {"three without dfRepeat", 3, 0, dfAnimate | dfThreaded, 1},
        {"zero threaded", 0, 0, loop | dfThreaded, 0},
        {"zero on this thread", 0, 0, loop, 1},
        {"three from frame 1", 3, 1, loop | dfThreaded, 3},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ClockScope scope(&clock);
        TGIFImage image;
        MakeAnimation(image, {4, 4, 4}, c.Loops, c.LoopFrame);
        image.DrawFlags = c.Flags;
        EventLog log;
        log.Attach(image, &clock);
        TBitmap target(4, 4);
        if (c.Passes == 0) {
            image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
            ASSERT_TRUE(PumpUntil([&] { return log.Count("repeat") >= 4; })) << c.Name;
            EXPECT_TRUE(PainterRunning(image));
            image.StopPainters();
            EXPECT_FALSE(PainterRunning(image)) << c.Name;
            EXPECT_EQ(log.Count("end"), 0) << c.Name << ": no end event after a stop";
            continue;
        }
        Play(image, target);
        std::vector<std::string> want = {"start"};
        for (int pass = 0; pass < c.Passes; ++pass) {
            if (pass > 0) want.push_back("repeat");
            for (int f = pass == 0 ? 0 : c.LoopFrame; f < 3; ++f)
                want.push_back("frame");
        }
        want.push_back("end");
        EXPECT_EQ(log.Events, want) << c.Name;
    }
}

// With speed 0 a threaded painter shows the first frame and waits until it is stopped.
TEST(PainterTiming, SpeedZeroWaitsForTheStop) {
    FakeClock clock;
    ClockScope scope(&clock);
    TGIFImage image;
    MakeAnimation(image, {2, 2});
    image.SpeedPercent = 0;
    EventLog log;
    log.Attach(image, &clock);
    TBitmap target(4, 4);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(target.GetPixel(0, 0), FrameColor(0));
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitedEndlessly(); }));
    EXPECT_EQ(log.Count("frame"), 1);
    EXPECT_TRUE(PainterRunning(image));
    image.StopPainters();
    EXPECT_FALSE(PainterRunning(image));
}

// An empty frame ends each pass; a pass that shows nothing ends the animation instead of spinning.
TEST(PainterLoops, EmptyFramesEndPasses) {
    for (bool threaded : {false, true}) {
        for (bool emptyFirst : {false, true}) {
            FakeClock clock;
            ClockScope scope(&clock);
            TGIFImage image;
            MakeAnimation(image, {3, 3, 3}, 2);
            TGIFSubImage* empty = image.Frames->GetSubImage(emptyFirst ? 0 : 1);
            empty->PixelData.reset();
            empty->PixelDataSize = 0;
            image.DrawFlags =
                TGIFDrawFlags(dfAnimate | dfRepeat | dfRepeatForever | (threaded ? dfThreaded : 0));
            EventLog log;
            log.Attach(image, &clock);
            TBitmap target(4, 4);
            if (emptyFirst) {
                Play(image, target);
                EXPECT_EQ(log.Count("frame"), 0) << threaded;
                EXPECT_EQ(log.Count("end"), 1) << threaded;
                continue;
            }
            // Forever, but only frame 0 of each pass is shown.
            image.DrawFlags &= TGIFDrawFlags(~dfRepeatForever);
            Play(image, target);
            EXPECT_EQ(log.Count("frame"), 2) << threaded;
            EXPECT_EQ(log.Count("repeat"), 1) << threaded;
        }
    }
}

// Draw: one frame is never animated; without dfOnTarget every draw shows the one cached bitmap;
// with it, the same canvas and rectangle find the running painter, another rectangle replaces it.
TEST(ImageDraw, PaintersOfDrawFlags) {
    FakeClock clock;
    ClockScope scope(&clock);
    {
        TGIFImage single;
        AddSolid(single, 4, 4, FrameColor(1), 5);
        TBitmap target(4, 4);
        single.Draw(target.Canvas(), Rect(0, 0, 4, 4));
        EXPECT_FALSE(PainterRunning(single));
        EXPECT_EQ(target.GetPixel(2, 2), FrameColor(1));
    }
    {
        TGIFImage image;
        MakeAnimation(image, {3, 3}, 0); // endless
        TBitmap first(4, 4), second(8, 8);
        image.Draw(first.Canvas(), Rect(0, 0, 4, 4));
        EXPECT_EQ(first.GetPixel(0, 0), FrameColor(0));
        TGIFPainter* painter = image.DrawingPainter;
        ASSERT_NE(painter, nullptr);
        TBitmap* cached = image.CachedBitmap.get();
        image.Draw(second.Canvas(), Rect(0, 0, 8, 8));
        EXPECT_EQ(image.DrawingPainter, painter);
        EXPECT_EQ(image.CachedBitmap.get(), cached);
        EXPECT_EQ(image.PainterList.size(), 1u);
        const TColor shown = second.GetPixel(7, 7);
        EXPECT_TRUE(shown == FrameColor(0) || shown == FrameColor(1));
        // A change of size stops the drawing painter, waits for it and drops the cached bitmap.
        image.SetWidth(5);
        EXPECT_EQ(image.DrawingPainter, nullptr);
        EXPECT_TRUE(image.PainterList.empty());
        EXPECT_EQ(image.CachedBitmap, nullptr);
    }
    {
        TGIFImage image;
        MakeAnimation(image, {3, 3}, 0);
        image.DrawFlags |= dfOnTarget;
        TBitmap target(10, 10);
        image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
        TGIFPainter* painter = image.DrawingPainter;
        ASSERT_NE(painter, nullptr);
        image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
        EXPECT_EQ(image.DrawingPainter, painter);
        image.Draw(target.Canvas(), Rect(2, 2, 10, 10));
        ASSERT_NE(image.DrawingPainter, nullptr);
        EXPECT_EQ(image.PainterList.size(), 1u) << "the first painter was stopped and has unregistered";
        EXPECT_EQ(image.DrawingPainter->TargetRect, Rect(2, 2, 10, 10));
        EXPECT_EQ(image.CachedBitmap, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return target.GetPixel(9, 9) != clWhite; }));
    }
}

// Without dfThreaded the first Draw plays the whole animation and does not draw on its target;
// the next draw shows the last frame.
TEST(ImageDraw, UnthreadedAnimationRunsInsideDraw) {
    FakeClock clock;
    ClockScope scope(&clock);
    TGIFImage image;
    MakeAnimation(image, {3, 3, 3});
    image.DrawFlags = dfAnimate | dfTransparent;
    EventLog log;
    log.Attach(image, &clock);
    TBitmap target(4, 4);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(log.Count("frame"), 3);
    EXPECT_EQ(log.Count("end"), 1);
    EXPECT_EQ(target.GetPixel(0, 0), clWhite);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(target.GetPixel(0, 0), FrameColor(2));
}

// A handler that frees the image while its painter is working: the painter lets go of it, Draw
// returns without touching it (checked by the sanitizer builds).
TEST(ImageDraw, ImageFreedByAHandlerDuringItsAnimation) {
    for (bool threaded : {false, true}) {
        FakeClock clock;
        ClockScope scope(&clock);
        auto image = std::make_unique<TGIFImage>();
        MakeAnimation(*image, {3, 3, 3, 3}, 0);
        image->DrawFlags = TGIFDrawFlags(dfAnimate | dfRepeat | (threaded ? dfThreaded : 0));
        int frames = 0;
        image->OnFramePaint = [&](TGIFObject*) {
            if (++frames == 2) image.reset();
        };
        TBitmap target(4, 4);
        image->Draw(target.Canvas(), Rect(0, 0, 4, 4));
        ASSERT_TRUE(PumpUntil([&] { return !image; })) << threaded;
        EndGIFThreads();
        EXPECT_EQ(GIFThreadsRunning(), 0);
        EXPECT_EQ(frames, 2);
    }
}

// A quit of the event loop or a timer during an unthreaded animation does not break it; the
// timer runs while the painter waits between frames.
TEST(ImageDraw, UnthreadedPainterKeepsEventsFlowing) {
    TGIFImage image;
    MakeAnimation(image, {5, 5});
    image.DrawFlags = dfAnimate;
    bool fired = false;
    QObject context; // a timer left pending when this test fails dies with it
    QTimer::singleShot(0, &context, [&] { fired = true; });
    TBitmap target(4, 4);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4)); // about 190 ms on the real clock
    EXPECT_TRUE(fired);
}

// Errors on painter and worker threads are reported, never thrown there; the service goes on.
TEST(RenderService, FailuresAreReportedAndTheServiceGoesOn) {
    FakeClock clock;
    ClockScope scope(&clock);
    std::vector<std::string> reports;
    GIFThreadErrorHandler = [&](const std::string& m) { reports.push_back(m); };
    {
        TGIFImage image;
        MakeAnimation(image, {3, 3, 3});
        int renders = 0;
        image.OnProgress = [&](TGIFObject*, TProgressStage stage, uint8_t, bool, const TRect&,
                               const std::string&) {
            if (stage == psStarting && ++renders > 1) throw GIFException("render failure");
        };
        TBitmap target(4, 4);
        Play(image, target);
        ASSERT_TRUE(PumpUntil([&] {
            QCoreApplication::processEvents();
            return reports.size() >= 2;
        }));
        // Both the worker's rendering and the painter's own fail.
        EXPECT_EQ(reports, (std::vector<std::string>{"render failure", "render failure"}));
    }
    GIFThreadErrorHandler = nullptr;
    // Later painters are served as before.
    TGIFImage image;
    MakeAnimation(image, {3, 3, 3});
    EventLog log;
    log.Attach(image, &clock);
    TBitmap target(4, 4);
    Play(image, target);
    EXPECT_EQ(log.Count("frame"), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(image.Frames->GetSubImage(i)->HasBitmap());
}

// Workers come on demand up to the limit and end after the idle time-out; the next job makes one.
TEST(RenderService, WorkersUpToTheLimitAndIdleTimeout) {
    SavedUnitValues saved;
    GIFRenderThreadLimit = 2;
    GIFRenderIdleTimeout = 100;
    FakeClock clock;
    ClockScope scope(&clock);
    std::vector<std::unique_ptr<TGIFImage>> images;
    std::vector<std::unique_ptr<TBitmap>> targets;
    int most = 0;
    for (int i = 0; i < 6; ++i) {
        images.push_back(std::make_unique<TGIFImage>());
        MakeAnimation(*images.back(), std::vector<int>(12, 3));
        targets.push_back(std::make_unique<TBitmap>(4, 4));
        images.back()->Draw(targets.back()->Canvas(), Rect(0, 0, 4, 4));
    }
    ASSERT_TRUE(TRenderer::Instance().WorkerCount() >= 1 || GIFRendererCreated());
    ASSERT_TRUE(PumpUntil([&] {
        most = std::max(most, TRenderer::Instance().WorkerCount());
        for (auto& image : images)
            if (PainterRunning(*image)) return false;
        return true;
    }));
    EXPECT_GE(most, 1);
    EXPECT_LE(most, 2);
    for (auto& image : images)
        for (int f = 0; f < 12; ++f)
            EXPECT_TRUE(image->Frames->GetSubImage(f)->HasBitmap());
    ASSERT_TRUE(PumpUntil([] { return TRenderer::Instance().WorkerCount() == 0; }, 5000))
        << "idle workers end";
    TGIFImage again;
    MakeAnimation(again, {3, 3});
    TBitmap target(4, 4);
    again.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_TRUE(PumpUntil([] { return TRenderer::Instance().WorkerCount() == 1; }, 5000));
    again.StopPainters();
}

// Program end stops endless painters of images that still exist and waits for every thread.
TEST(RenderService, EndingTheThreadsStopsEndlessPainters) {
    TGIFImage image;
    MakeAnimation(image, {3, 3}, 0);
    TBitmap target(4, 4);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_TRUE(PainterRunning(image));
    EndGIFThreads();
    EXPECT_EQ(GIFThreadsRunning(), 0);
    EXPECT_FALSE(PainterRunning(image));
    EXPECT_EQ(image.DrawingPainter, nullptr);
}

// A painter that has been stopped is never found again by Draw: a new one takes over.
TEST(ImageDraw, StoppedPainterIsNotReused) {
    FakeClock clock;
    ClockScope scope(&clock);
    TGIFImage image;
    MakeAnimation(image, {3, 3}, 0);
    image.DrawFlags |= dfOnTarget;
    EventLog log;
    log.Attach(image, &clock);
    TBitmap target(4, 4);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    ASSERT_TRUE(PumpUntil([&] { return log.Count("frame") >= 1; }));
    ASSERT_NE(image.DrawingPainter, nullptr);
    image.DrawingPainter->Stop();
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    ASSERT_NE(image.DrawingPainter, nullptr);
    EXPECT_FALSE(image.DrawingPainter->Terminated);
    const int before = log.Count("frame");
    EXPECT_TRUE(PumpUntil([&] { return log.Count("frame") >= before + 3; }));
    EXPECT_EQ(log.Count("start"), 2);
}

// With dfCheckCanvas a painter that composes on the cached bitmap (a memory surface) ends before
// its first frame.
TEST(ImageDraw, CheckCanvasEndsOnAMemorySurface) {
    FakeClock clock;
    ClockScope scope(&clock);
    TGIFImage image;
    MakeAnimation(image, {3, 3}, 0);
    image.Frames->GetSubImage(0)->GraphicControlExtension->SetDisposal(2);
    image.DrawFlags |= dfCheckCanvas;
    EventLog log;
    log.Attach(image, &clock);
    TBitmap target(4, 4);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    ASSERT_TRUE(PumpUntil([&] { return !PainterRunning(image); }));
    EXPECT_EQ(target.GetPixel(1, 1), clWhite);
    EXPECT_EQ(log.Count("frame"), 1);
    EXPECT_EQ(log.Count("end"), 0);
}

// A frame of disposal 2 in a tiled animation is cleared in every cell, whatever its size.
TEST(PainterDisposal, TiledRestoreClearsEveryCell) {
    FakeClock clock;
    ClockScope scope(&clock);
    const TColor a = RGB(10, 120, 10), b = RGB(200, 10, 10), c = RGB(10, 10, 200), back = RGB(255, 0, 255);
    TGIFImage image;
    AddSolid(image, 4, 4, a, 3);
    AddControl(*AddColorFrame(image, 2, 4, {b}, std::vector<uint8_t>(8, 0)), 3, 2);
    AddControl(*AddColorFrame(image, 1, 1, {c}, {0}, 3, 3), 3, 1);
    image.BackdropColor = back;
    image.DrawFlags = dfAnimate | dfTile | dfOnTarget;
    TBitmap target(8, 4);
    image.Draw(target.Canvas(), Rect(0, 0, 8, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const TColor want = (x % 4 == 3 && y == 3) ? c : (x % 4 < 2 ? back : a);
            EXPECT_EQ(target.GetPixel(x, y), want) << x << "," << y;
        }
}

TEST(ImageDraw, DefaultFlagsRenderPlainOnThisDisplay) {
    TGIFImage image;
    EXPECT_EQ(image.DrawFlags, 0x060F);
    EXPECT_FALSE(GIFPaletteDisplay);
    EXPECT_FALSE(image.WantsDither());
}

// A painter or worker thread that cannot be made leaves the thread counts and the lists as they
// were, so the animation still ends and nothing waits for a thread that never existed. Run in a
// child: a wrong count would make the end of the threads wait for ever.
TEST(RenderService, RefusedThreadsLeaveTheCountsAsTheyWere) {
    struct Case {
        const char* Name;
        int Allowed;
        const char* Want;
    };
    const Case cases[] = {
        {"painter thread refused", 0, "ended; draw: Resource temporarily unavailable; shown 0"},
        {"worker thread refused", 1, "ended; draw: drawn; shown 3"},
    };
    for (const Case& c : cases) {
        const ChildResult result = RunInChild([&] {
            RefusingThreads refusing(c.Allowed);
            InstallGIFThreadStarter(&refusing);
            FakeClock clock;
            GIFAnimationClock = &clock;
            auto* image = new TGIFImage;
            MakeAnimation(*image, {3, 3, 3});
            TBitmap target(4, 4);
            std::string draw = "drawn";
            try {
                image->Draw(target.Canvas(), Rect(0, 0, 4, 4));
            } catch (const std::exception& e) {
                draw = e.what();
                draw = draw.substr(0, draw.find(':'));
            }
            PumpUntil([&] { return !PainterRunning(*image) && GIFThreadsRunning() == 0; }, 5000);
            const std::string counts =
                "threads " + std::to_string(GIFThreadsRunning()) + ", painters " +
                std::to_string(GIFPaintersRunning()) + ", workers " +
                std::to_string(GIFRendererCreated() ? TRenderer::Instance().WorkerCount() : 0) + ", listed " +
                std::to_string(image->PainterList.size());
            if (counts != "threads 0, painters 0, workers 0, listed 0") return counts; // would hang below
            int shown = 0;
            for (int i = 0; i < 3; ++i)
                shown +=
                    image->CachedBitmap && image->CachedBitmap->GetPixel(1, 1) == FrameColor(i) ? i + 1 : 0;
            EndGIFThreads();
            delete image;
            InstallGIFThreadStarter(nullptr);
            return "ended; draw: " + draw + "; shown " + std::to_string(shown);
        });
        EXPECT_TRUE(result.exited) << c.Name << ": signal " << result.signal;
        EXPECT_EQ(result.text, c.Want) << c.Name;
    }
}

// A painter that was just past its check when the service began to end queues its job late: the
// ended service serves it at once without a new worker, and only EndGIFThreads, once every codec
// thread has gone, lets workers start again.
TEST(RenderService, NoWorkerAfterTheServiceHasBegunToEnd) {
    FakeClock clock;
    ClockScope scope(&clock);
    TGIFImage image;
    MakeAnimation(image, {3, 3});
    TBitmap target(4, 4);
    TGIFPainter* painter = TGIFPainter::CreateLinked(nullptr, &image, &target.Canvas(), Rect(0, 0, 4, 4),
                                                     dfAnimate | dfThreaded);
    auto queueLate = [&] {
        std::atomic<bool> done{false};
        bool served = false;
        std::thread late([&] {
            served = TRenderer::Instance().QueueAndWait(painter);
            done = true;
        });
        const bool returned = PumpUntil([&] { return done.load(); });
        late.join();
        return returned && served;
    };
    TRenderer::Instance().Shutdown();
    EXPECT_TRUE(queueLate());
    EXPECT_EQ(TRenderer::Instance().WorkerCount(), 0);
    EXPECT_EQ(GIFThreadsRunning(), 0) << "a worker started after the end";
    EXPECT_FALSE(image.Frames->GetSubImage(0)->HasBitmap());

    EndGIFThreads();
    EXPECT_TRUE(queueLate());
    EXPECT_EQ(TRenderer::Instance().WorkerCount(), 1);
    EXPECT_TRUE(image.Frames->GetSubImage(0)->HasBitmap()) << "served by the new worker";
    TRenderer::Instance().Withdraw(painter);
    painter->Unregister();
    delete painter;
}
