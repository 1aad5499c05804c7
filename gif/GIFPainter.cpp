#include "gif/GIFPainter.h"

#include "gif/GIFDrawSupport.h"
#include "gif/GIFExtensions.h"
#include "platform/base/Exceptions.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/UiQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class TSystemClock final : public TGIFClock {
public:
    int64_t Now() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(int64_t ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool Wait(TGIFEvent& event, int64_t ms) override { return event.Wait(ms); }
};

int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
    const int64_t p = a * b;
    return p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
}

// Threaded painters still running, for the program's end (never freed).
struct TLivePainters {
    std::mutex Lock;
    std::vector<TGIFPainter*> List;
};
TLivePainters& Live() {
    static TLivePainters* live = new TLivePainters;
    return *live;
}

void RemoveLive(TGIFPainter* painter) {
    std::lock_guard<std::mutex> lock(Live().Lock);
    auto& list = Live().List;
    list.erase(std::remove(list.begin(), list.end(), painter), list.end());
}

TColor ResolveColor(TColor color) {
    if (!IsSystemColor(color)) return color;
    const QColor c = ToQColor(color);
    return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

// The message of an error to report; empty for an EAbort, which is silent as everywhere.
std::string ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return {};
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The thread of a painter with dfThreaded.
void RunPainterThread(TGIFPainter* painter) {
    painter->Execute();
    try {
        RunInUiThread([painter] { painter->Unregister(); });
    } catch (...) {
        ReportGIFThreadError(std::current_exception());
    }
    if (painter->Failure) ReportGIFThreadError(painter->Failure);
    // No render job may outlive the painter.
    if (GIFRendererCreated()) TRenderer::Instance().Withdraw(painter);
    RemoveLive(painter);
    delete painter;
}

} // namespace

TGIFClock& SystemGIFClock() {
    static TSystemClock clock;
    return clock;
}

TGIFClock* GIFAnimationClock = nullptr;
std::function<void(const std::string&)> GIFThreadErrorHandler;

void ReportGIFThreadError(std::exception_ptr error) {
    const std::string message = ErrorText(error);
    QCoreApplication* app = QCoreApplication::instance();
    if (message.empty() || !app) return;
    // Reported from the event loop later, never inside a wait loop that runs hand-overs.
    QMetaObject::invokeMethod(
        app,
        [message] {
            if (GIFThreadErrorHandler)
                GIFThreadErrorHandler(message);
            else
                Errors().Report(message);
        },
        Qt::QueuedConnection);
}

int GIFPaintersRunning() {
    std::lock_guard<std::mutex> lock(Live().Lock);
    return int(Live().List.size());
}

void StopAllGIFPainters() {
    std::lock_guard<std::mutex> lock(Live().Lock);
    for (TGIFPainter* painter : Live().List)
        painter->Stop();
}

// --- Creation ---

TGIFPainter::TGIFPainter(TGIFImage* image, TCanvas* canvas, const TRect& rect, TGIFDrawFlags flags)
    : OwnerImage(image), TargetCanvas(canvas), TargetRect(rect), Flags(flags), Speed(image->SpeedPercent) {
    if (Flags & dfCheckCanvas) TargetDC = CanvasSurface(*canvas);
    // Threaded painters always have an event, so that Stop ends any wait at once.
    if (Threaded()) RenderEvent = std::make_unique<TGIFEvent>();
    if (image->BackdropColor != clNone)
        BackgroundColor = image->BackdropColor;
    else if (image->GlobalColorMap().Count > 0)
        BackgroundColor = image->BackgroundColor();
    else
        BackgroundColor = clWindow;
    BackgroundColor = ResolveColor(BackgroundColor);

    bool restores = (Flags & dfClearOnRepeat) != 0, undoes = false;
    for (int i = 0; i < image->Frames->Count(); ++i)
        if (TGIFGraphicControlExtension* control = FrameControl(*image->Frames->GetSubImage(i))) {
            restores = restores || control->GetDisposal() == 2;
            undoes = undoes || control->GetDisposal() == 3;
        }
    const int w = rect.Width(), h = rect.Height();
    auto snapshot = [&](TBitmap& buffer) {
        buffer.Canvas().BrushColor = BackgroundColor;
        if (!CopyCanvasPixels(buffer, *canvas, rect)) buffer.Canvas().FillRect(Rect(0, 0, w, h));
    };
    if (restores && (Flags & dfTransparent)) {
        UnderBuffer = std::make_unique<TBitmap>(w, h);
        snapshot(*UnderBuffer);
    }
    if (restores || undoes) {
        ComposeBuffer = std::make_unique<TBitmap>(w, h);
        snapshot(*ComposeBuffer);
        UndoBuffer = std::make_unique<TBitmap>(w, h);
        UndoBuffer->Canvas().BrushColor = BackgroundColor;
    }
}

TGIFPainter* TGIFPainter::CreateLinked(TGIFPainter** painterRef, TGIFImage* image, TCanvas* canvas,
                                       const TRect& rect, TGIFDrawFlags flags) {
    auto* painter = new TGIFPainter(image, canvas, rect, flags);
    painter->PainterRef = painterRef;
    if (painterRef) *painterRef = painter;
    return painter;
}

TGIFPainter::~TGIFPainter() {
    if (!Threaded()) Unregister();
}

void TGIFPainter::Start() {
    if (!Threaded()) return;
    PrepareUiQueue(); // the event loop runs the painter's hand-overs
    {
        std::lock_guard<std::mutex> lock(Live().Lock);
        Live().List.push_back(this);
    }
    try {
        StartGIFThread([this] { RunPainterThread(this); });
    } catch (...) {
        // No thread will unregister and free the painter: do it here, then pass the error on.
        RemoveLive(this);
        Unregister();
        delete this;
        throw;
    }
}

void TGIFPainter::Stop() {
    Terminated = true;
    if (RenderEvent) RenderEvent->Set();
}

void TGIFPainter::Unregister() {
    if (TGIFImage* image = OwnerImage) {
        std::lock_guard<std::recursive_mutex> lock(image->PainterLock);
        if (PainterRef && *PainterRef == this) *PainterRef = nullptr;
        auto& list = image->PainterList;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        OwnerImage = nullptr;
    }
    ComposeBuffer.reset();
    UndoBuffer.reset();
    UnderBuffer.reset();
}

TGIFClock& TGIFPainter::Clock() const {
    return GIFAnimationClock ? *GIFAnimationClock : SystemGIFClock();
}

// --- Hand-over ---

void TGIFPainter::CallInUIThread(const std::function<void()>& step) {
    if (Terminated) return;
    if (!Threaded()) {
        step();
        return;
    }
    RunInUiThread([this, &step] {
        // Stop runs on the UI thread and may free the target right after it.
        if (Terminated || !OwnerImage) return;
        InUiCall = true;
        struct TReset {
            std::atomic<bool>& Flag;
            ~TReset() { Flag = false; }
        } reset{InUiCall};
        step();
    });
}

void TGIFPainter::FireEvent(const TGIFNotifyEvent& event) {
    if (!event) return;
    // The sender is the painter's image (the events take codec objects).
    CallInUIThread([this, &event] { event(OwnerImage); });
}

// --- The animation ---

// What the UI thread tells the painter thread about the frame at FrameIndex.
struct TGIFPainter::TFrameStep {
    bool Exists = false; // the index is below the frame count and the frame is not empty
    bool Drawn = false;  // the frame was painted
    int NextDelay = 0;   // delay units after this frame
    // Loop state, kept by the painter thread, read and written only inside the step.
    bool* LoopSeen = nullptr;
    int* LoopsLeft = nullptr;
    int* PassStart = nullptr;
};

void TGIFPainter::Execute() {
    try {
        FrameIndex = 0;
        FireEvent(OnAnimationStart);
        Painted = false;
        int loopsLeft = 1, passStart = 0;
        bool loopSeen = false;
        int delay = Threaded() ? 0 : 1;
        PriorDisposal = 1;
        int64_t lastTime = Clock().Now(), lastPlan = 0;
        bool first = true;
        while (first || ((loopsLeft != 0 || (Flags & dfRepeatForever)) && !Terminated)) {
            first = false;
            FrameIndex = passStart;
            if (Painted) FireEvent(OnAnimationRepeat);
            bool paintedInPass = false;
            while (!Terminated) {
                TFrameStep probe;
                CallInUIThread([&] {
                    TGIFImage* image = OwnerImage;
                    const int i = FrameIndex;
                    probe.Exists =
                        image && i < image->Frames->Count() && !image->Frames->GetSubImage(i)->IsEmpty();
                });
                if (!probe.Exists || Terminated) break; // the end of the frames, or an empty frame
                if (delay > 0) {
                    if (!WaitBeforeFrame(delay, lastTime, lastPlan)) break;
                } else {
                    std::this_thread::yield();
                }
                if (Terminated) break;
                FireEvent(OnFramePaint);
                if (Terminated) break;
                TFrameStep step;
                step.LoopSeen = &loopSeen;
                step.LoopsLeft = &loopsLeft;
                step.PassStart = &passStart;
                CallInUIThread([&] { PaintFrame(step); });
                if (!step.Drawn) break;
                paintedInPass = true;
                PriorDisposal = Disposal;
                if (!(Flags & dfAnimate) || Terminated) break;
                delay = step.NextDelay;
                FrameIndex = FrameIndex + 1;
            }
            if (loopsLeft > 0) --loopsLeft;
            if (!((Flags & dfAnimate) && (Flags & dfRepeat))) break;
            // A pass that shows nothing ends the animation instead of spinning.
            if (!paintedInPass) break;
        }
        FrameIndex = -1;
        FireEvent(OnAnimationEnd);
    } catch (...) {
        Terminated = true;
        Failure = std::current_exception();
    }
}

bool TGIFPainter::WaitBeforeFrame(int& delay, int64_t& lastTime, int64_t& lastPlan) {
    PrepareFrame();
    if (Terminated) return false;
    const int64_t now = Clock().Now();
    int64_t wait;
    if (Speed > 0) {
        // The plan is scaled by the speed first; the lateness behind the previous plan comes off.
        const int64_t plan = MulDiv64(int64_t(delay) * GIFDelayTick, 100, Speed);
        const int64_t overshoot = now - lastTime - lastPlan;
        wait = plan - overshoot;
        lastPlan = plan;
    } else {
        wait = Threaded() ? -1 : int64_t(GIFLongestDelay) * GIFDelayTick;
    }
    lastTime = now;
    if (Threaded()) {
        // Speed 0 waits for the stop; a negative speed, like a late painter, does not wait.
        if (Speed == 0)
            Clock().Wait(*RenderEvent, -1);
        else if (Speed > 0 && wait > 0)
            Clock().Wait(*RenderEvent, wait);
        return !Terminated;
    }
    wait = std::max<int64_t>(wait, 1);
    while (wait > 0 && !Terminated) {
        const int64_t before = Clock().Now();
        Clock().Sleep(std::min<int64_t>(wait, 100));
        wait -= Clock().Now() - before;
        // Keep the thread's events flowing (user input stays queued until the animation ends).
        DrainUiQueue();
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return !Terminated;
}

void TGIFPainter::PrepareFrame() {
    if (Threaded()) {
        bool needed = false;
        CallInUIThread([&] {
            TGIFImage& image = *OwnerImage;
            if (!(Flags & dfAnimate) || image.Frames->Count() < 2 || Speed < 0) return;
            for (int i = std::max(0, FrameIndex.load()); i < image.Frames->Count() && !needed; ++i) {
                TGIFSubImage* frame = image.Frames->GetSubImage(i);
                needed = !frame->IsEmpty() && !frame->HasBitmap();
            }
        });
        if (needed && !Terminated) TRenderer::Instance().QueueAndWait(this);
        return;
    }
    if (Terminated || !OwnerImage) return;
    const int i = FrameIndex;
    if (i < OwnerImage->Frames->Count()) {
        TGIFSubImage* frame = OwnerImage->Frames->GetSubImage(i);
        if (!frame->IsEmpty() && !frame->HasBitmap()) frame->GetBitmap();
    }
}

// UI thread: reads the frame's extensions, paints it and works out the delay after it.
void TGIFPainter::PaintFrame(TFrameStep& step) {
    TGIFImage* image = OwnerImage;
    const int i = FrameIndex;
    if (!image || i >= image->Frames->Count()) return;
    TGIFSubImage& frame = *image->Frames->GetSubImage(i);
    if (frame.IsEmpty()) return;
    for (int e = 0; e < frame.Extensions->Count(); ++e) {
        auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(frame.Extensions->GetExtension(e));
        if (!loop || *step.LoopSeen) continue;
        *step.LoopSeen = true;
        *step.LoopsLeft = (Threaded() && (loop->Loops == 0 || (Flags & dfRepeatForever))) ? -1 : loop->Loops;
        *step.PassStart = i;
    }
    // One graphic control extension gives the disposal, the delay and the transparency.
    TGIFGraphicControlExtension* control = FrameControl(frame);
    Disposal = control ? control->GetDisposal() : 1;
    step.NextDelay = GIFFallbackDelay;
    if (control && control->GetDelay() > 0) {
        step.NextDelay = std::max<int>(control->GetDelay(), GIFShortestDelay);
        if (!Threaded()) step.NextDelay = std::min(step.NextDelay, GIFLongestDelay);
    }
    step.Drawn = ComposeBuffer ? PaintComposed(frame) : PaintDirect(frame);
    ImageChanged();
}

bool TGIFPainter::PaintComposed(TGIFSubImage& frame) {
    // Only a window's canvas passes: a bitmap, image or pixmap is a memory surface, and a window
    // whose painter has ended or that has gone is no longer there to paint on.
    if ((Flags & dfCheckCanvas) && !StillOnWindow(*TargetCanvas, TargetDC)) {
        Terminated = true;
        return false;
    }
    const bool transparent = (Flags & dfTransparent) != 0, tile = (Flags & dfTile) != 0;
    const uint8_t prior = PriorDisposal <= 3 ? PriorDisposal : 1;
    TBitmap* buffer = ComposeBuffer.get();
    if (Disposal == 3) buffer = (prior == 2 || prior == 3) ? UndoBuffer.get() : nullptr;
    if ((Flags & dfClearOnRepeat) && FrameIndex == 0) RestoreArea(frame);
    if (buffer == UndoBuffer.get()) UndoBuffer->Assign(*ComposeBuffer);
    if (buffer) {
        frame.Draw(buffer->Canvas(), Rect(0, 0, buffer->Width(), buffer->Height()), transparent, tile);
        TargetCanvas->CopyRect(TargetRect.Left, TargetRect.Top, *buffer,
                               Rect(0, 0, buffer->Width(), buffer->Height()));
    } else {
        frame.Draw(*TargetCanvas, TargetRect, transparent, tile);
    }
    if (Disposal == 2) RestoreArea(frame);
    Painted = true;
    return true;
}

void TGIFPainter::RestoreArea(TGIFSubImage& frame) {
    TBitmap& buffer = *ComposeBuffer;
    const TRect area = Rect(0, 0, buffer.Width(), buffer.Height());
    std::vector<TRect> parts;
    if (Flags & dfTile)
        ForTileCells(area, DrawingScreen(OwnerImage), frame.Left(), frame.Top(), [&](int x, int y) {
            parts.push_back(Bounds(x + frame.Left(), y + frame.Top(), frame.Width(), frame.Height()));
        });
    else
        parts.push_back(frame.ScaleRect(area));
    for (const TRect& r : parts) {
        if ((Flags & dfTransparent) && UnderBuffer) {
            buffer.Canvas().CopyRect(r.Left, r.Top, *UnderBuffer, r);
        } else {
            buffer.Canvas().BrushColor = BackgroundColor;
            buffer.Canvas().FillRect(r);
        }
    }
}

bool TGIFPainter::PaintDirect(TGIFSubImage& frame) {
    frame.Draw(*TargetCanvas, TargetRect, (Flags & dfTransparent) != 0, (Flags & dfTile) != 0);
    Painted = true;
    return true;
}

// A frame painted into the image's cached bitmap tells the image's users to draw again.
void TGIFPainter::ImageChanged() {
    TGIFImage* image = OwnerImage;
    if (image && image->CachedBitmap && TargetCanvas == &image->CachedBitmap->Canvas()) image->Changed(image);
}
