// The drawing side of TGIFImage: Draw with its flags, the cached bitmap, and starting, finding and
// stopping the animation painters. Runs on the UI thread.
#include "gif/GIFDrawSupport.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "platform/ui/UiQueue.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// An operation on an image that waits while hand-overs run: a Draw, or a wait for painters. A
// handler that runs meanwhile may clear the image (Cleared) or free it (Freed); the operation then
// leaves without touching the image again.
struct TImageUse {
    TGIFImage* Image;
    bool Cleared = false;
    bool Freed = false;
};
// Per thread: the uses are the UI thread's, and the handlers that free images run on it; images made
// and freed on other threads (slices encoded by workers) see an empty list.
thread_local std::vector<TImageUse*> UsesInProgress;

class TUseScope {
public:
    explicit TUseScope(TGIFImage& image) : use_{&image} { UsesInProgress.push_back(&use_); }
    ~TUseScope() {
        UsesInProgress.erase(std::remove(UsesInProgress.begin(), UsesInProgress.end(), &use_),
                             UsesInProgress.end());
    }
    TUseScope(const TUseScope&) = delete;
    TUseScope& operator=(const TUseScope&) = delete;
    bool Gone() const { return use_.Cleared || use_.Freed; }
    // After a wait: an image freed meanwhile ends the operation.
    void LeaveIfFreed() const {
        if (use_.Freed) throw EGIFImageFreed();
    }

private:
    TImageUse use_;
};

void MarkUses(const TGIFImage* image, bool freed) {
    for (TImageUse* use : UsesInProgress)
        if (use->Image == image) (freed ? use->Freed : use->Cleared) = true;
}

class TDrawScope {
public:
    explicit TDrawScope(TGIFImage& image) : image_(image), use_(image) { image.InDraw = true; }
    ~TDrawScope() {
        if (!use_.Gone()) image_.InDraw = false;
    }
    TDrawScope(const TDrawScope&) = delete;
    TDrawScope& operator=(const TDrawScope&) = delete;
    bool Gone() const { return use_.Gone(); }

private:
    TGIFImage& image_;
    TUseScope use_;
};

// Whether to wait for painter to unregister: only a threaded painter that is not in the middle of
// a step on this very thread (waiting then would never end).
bool CanWaitFor(const TGIFPainter* painter) {
    return painter->Threaded() && !painter->InUiCall;
}

TRect ScreenRect(const TGIFImage* image) {
    const TGIFScreen screen = DrawingScreen(image);
    return Rect(0, 0, screen.Width, screen.Height);
}

void DrawCached(TGIFImage& image, TCanvas& canvas, const TRect& rect) {
    TBitmap& cached = *image.CachedBitmap;
    const TRect whole = Rect(0, 0, cached.Width(), cached.Height());
    if (!(image.DrawFlags & dfTile)) {
        canvas.StretchDraw(rect, cached, whole);
        return;
    }
    const TGIFScreen screen = DrawingScreen(&image);
    ForTileCells(rect, screen, 0, 0, [&](int x, int y) {
        canvas.StretchDraw(Bounds(x, y, screen.Width, screen.Height), cached, whole);
    });
}

} // namespace

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (InDraw || Frames->Count() == 0) return;
    TDrawScope scope(*this);
    if (Frames->Count() == 1 || !(DrawFlags & dfAnimate)) {
        Frames->GetSubImage(0)->Draw(canvas, rect, (DrawFlags & dfTransparent) != 0,
                                     (DrawFlags & dfTile) != 0);
        return;
    }
    const bool onTarget = (DrawFlags & dfOnTarget) != 0;
    if (CachedBitmap && !onTarget) {
        DrawCached(*this, canvas, rect);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(PainterLock);
        TGIFPainter* p = DrawingPainter;
        if (p && !p->Terminated && p->TargetCanvas == &canvas && p->TargetRect == rect) return;
    }
    try {
        StopDrawingPainter();
    } catch (const EGIFImageFreed&) {
        return; // freed by a handler while the painter was stopped
    }
    if (scope.Gone()) return;
    std::this_thread::yield();
    DrainUiQueue();
    if (scope.Gone()) return;

    TCanvas* target = &canvas;
    TRect targetRect = rect;
    if (!onTarget) {
        NewCachedBitmap();
        target = &CachedBitmap->Canvas();
        targetRect = ScreenRect(this);
        // The animation starts over what the target shows.
        CopyCanvasPixels(*CachedBitmap, canvas, rect);
    }
    StartPainter(&DrawingPainter, *target, targetRect, DrawFlags);
    if (scope.Gone()) return;
    TGIFPainter* started = DrawingPainter;
    if (!started) return; // a painter without dfThreaded has run to its end, or none could start
    try {
        started->Start();
    } catch (...) {
        CachedBitmap.reset(); // no painter fills it: the next draw tries again
        throw;
    }
    if (onTarget) return;
    // Shown as soon as the painter has painted its first frame.
    for (;;) {
        TGIFPainter* p = DrawingPainter;
        if (!p || p->Terminated || p->Painted) break;
        WaitUiQueue(5);
        if (scope.Gone()) return;
    }
    if (GetCachedBitmap()) DrawCached(*this, canvas, rect);
}

TGIFPainter* TGIFImage::StartPainter(TGIFPainter** painterRef, TCanvas& canvas, const TRect& rect,
                                     TGIFDrawFlags flags) {
    if (GetEmpty() || rect.IsEmpty()) {
        if (painterRef) *painterRef = nullptr;
        return nullptr;
    }
    if (Frames->Count() == 1) flags &= TGIFDrawFlags(~dfThreaded);
    TGIFPainter* painter = TGIFPainter::CreateLinked(painterRef, this, &canvas, rect, flags);
    {
        std::lock_guard<std::recursive_mutex> lock(PainterLock);
        PainterList.push_back(painter);
    }
    painter->OnAnimationStart = OnAnimationStart;
    painter->OnFramePaint = OnFramePaint;
    painter->OnAnimationRepeat = OnAnimationRepeat;
    painter->OnAnimationEnd = OnAnimationEnd;
    if (flags & dfThreaded) {
        painter->Priority = PainterPriority;
        return painter;
    }
    // On this thread, to its end. The image may be cleared or freed by a handler meanwhile; the
    // painter then no longer names it.
    painter->Execute();
    const bool imageAlive = painter->OwnerImage != nullptr;
    std::exception_ptr failure = painter->Failure;
    delete painter;
    if (imageAlive && painterRef) *painterRef = nullptr;
    if (failure) std::rethrow_exception(failure);
    return nullptr;
}

void TGIFImage::StopDrawingPainter() {
    ReleaseCachedBitmap();
}

void TGIFImage::ReleaseCachedBitmap() {
    // Painters must not go on reading frames that change: stop the drawing painter and wait for it.
    const TUseScope use(*this);
    for (;;) {
        TGIFPainter* p;
        {
            std::lock_guard<std::recursive_mutex> lock(PainterLock);
            p = DrawingPainter;
            if (!p) break;
            p->Stop();
            if (!CanWaitFor(p)) break;
        }
        WaitUiQueue(5);
        use.LeaveIfFreed();
    }
    CachedBitmap.reset();
}

void TGIFImage::StopPainters() {
    const TUseScope use(*this);
    for (;;) {
        int remaining = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(PainterLock);
            if (PainterList.empty()) break;
            for (auto it = PainterList.rbegin(); it != PainterList.rend(); ++it) {
                (*it)->Stop();
                if (CanWaitFor(*it)) ++remaining;
            }
        }
        if (remaining == 0) break;
        WaitUiQueue(5);
        use.LeaveIfFreed();
    }
    // Painters that cannot be waited for (further up this call chain) let go of the image.
    {
        std::lock_guard<std::recursive_mutex> lock(PainterLock);
        for (TGIFPainter* p : PainterList)
            p->OwnerImage = nullptr;
        PainterList.clear();
        DrawingPainter = nullptr;
    }
    MarkUses(this, false);
    InDraw = false;
    CachedBitmap.reset();
}

void TGIFImage::DetachPainters() {
    MarkUses(this, true);
    StopPainters();
}

TBitmap* TGIFImage::GetCachedBitmap() {
    if (GetEmpty()) return nullptr;
    if (CachedBitmap) return CachedBitmap.get();
    TGIFSubImage& first = *Frames->GetSubImage(0);
    const TRect screen = ScreenRect(this);
    auto bitmap = std::make_unique<TBitmap>(screen.Right, screen.Bottom);
    if (first.Width() == screen.Right && first.Height() == screen.Bottom) {
        if (TBitmap* rendered = first.GetBitmap()) bitmap->Assign(*rendered);
    } else {
        if (const TPalette* palette = GetPalette()) bitmap->SetPalette(*palette);
        first.Draw(bitmap->Canvas(), screen, false, false);
    }
    CachedBitmap = std::move(bitmap);
    return CachedBitmap.get();
}

TBitmap* TGIFImage::NewCachedBitmap() {
    if (!CachedBitmap) {
        const TRect screen = ScreenRect(this);
        CachedBitmap = std::make_unique<TBitmap>(screen.Right, screen.Bottom);
        if (const TPalette* palette = GetPalette()) CachedBitmap->SetPalette(*palette);
    }
    return CachedBitmap.get();
}
