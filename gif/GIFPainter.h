#pragma once
// The animation painter: shows the frames of one image on one rectangle of one canvas with the
// delays, disposal methods and loop count of its GIF data, on a thread of its own (dfThreaded) or
// on the thread that draws. Everything that touches frames, canvases and bitmaps runs on the UI
// thread; a threaded painter hands those steps over (RunInUiThread) and waits for them.
#include "gif/GIFDrawSupport.h"
#include "gif/GIFImage.h"
#include "gif/GIFRenderService.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// The painters' millisecond clock and waits; tests install one of their own.
class TGIFClock {
public:
    virtual ~TGIFClock() = default;
    virtual int64_t Now() = 0;
    // Sleeps ms milliseconds (painters without dfThreaded).
    virtual void Sleep(int64_t ms) = 0;
    // Waits up to ms milliseconds for event (endless when ms < 0); true when it was set.
    virtual bool Wait(TGIFEvent& event, int64_t ms) = 0;
};
// The steady clock of the system.
TGIFClock& SystemGIFClock();
// The clock painters use; null means SystemGIFClock(). Set before painters start.
extern TGIFClock* GIFAnimationClock;

class TGIFPainter {
public:
    TGIFPainter(TGIFImage* image, TCanvas* canvas, const TRect& rect, TGIFDrawFlags flags);
    // Create, then make *painterRef name the painter when painterRef is given.
    static TGIFPainter* CreateLinked(TGIFPainter** painterRef, TGIFImage* image, TCanvas* canvas,
                                     const TRect& rect, TGIFDrawFlags flags);
    ~TGIFPainter();
    TGIFPainter(const TGIFPainter&) = delete;
    TGIFPainter& operator=(const TGIFPainter&) = delete;

    // dfThreaded: starts the painter's thread, which frees the painter at its end; when the thread
    // cannot be made, the painter leaves its image, is freed, and the error passes to the caller.
    // Otherwise nothing (the image runs Execute itself).
    void Start();
    // Asks the painter to end and wakes a wait in progress; does not wait.
    void Stop();
    // The animation.
    void Execute();
    // UI thread: leaves the image's painter list; frees the buffers.
    void Unregister();
    bool Threaded() const { return (Flags & dfThreaded) != 0; }

    TGIFImage* OwnerImage; // UI thread only; null once unregistered or detached
    TCanvas* TargetCanvas;
    TRect TargetRect;
    TGIFDrawFlags Flags;
    int32_t Speed;
    std::atomic<int> FrameIndex{-1};
    uint8_t Disposal = 1;
    uint8_t PriorDisposal = 1;
    std::unique_ptr<TBitmap> ComposeBuffer;
    std::unique_ptr<TBitmap> UndoBuffer;
    std::unique_ptr<TBitmap> UnderBuffer;
    std::atomic<bool> Painted{false};
    std::atomic<bool> Terminated{false};
    // The UI thread is running one of this painter's handed-over steps.
    std::atomic<bool> InUiCall{false};
    TGIFPainter** PainterRef = nullptr;
    std::unique_ptr<TGIFEvent> RenderEvent;
    TCanvasSurface TargetDC; // dfCheckCanvas: the target's surface when the painter was made
    std::exception_ptr Failure;
    TThreadPriority Priority = tpNormal;
    TColor BackgroundColor = clWhite;
    TGIFNotifyEvent OnAnimationStart;
    TGIFNotifyEvent OnFramePaint;
    TGIFNotifyEvent OnAnimationRepeat;
    TGIFNotifyEvent OnAnimationEnd;
    // Jobs of the pre-rendering service that workers hold for this painter (under its lock).
    int JobsHeld = 0;

private:
    struct TFrameStep;
    void CallInUIThread(const std::function<void()>& step);
    void FireEvent(const TGIFNotifyEvent& event);
    bool WaitBeforeFrame(int& delay, int64_t& lastTime, int64_t& lastPlan);
    void PrepareFrame();
    void PaintFrame(TFrameStep& step);
    bool PaintComposed(TGIFSubImage& frame);
    bool PaintDirect(TGIFSubImage& frame);
    void RestoreArea(TGIFSubImage& frame);
    void ImageChanged();
    TGIFClock& Clock() const;
};

// Errors that end threaded painters and render workers go here (on the UI thread); by default to
// the application's error reporter.
extern std::function<void(const std::string&)> GIFThreadErrorHandler;
void ReportGIFThreadError(std::exception_ptr error);

// Asks every threaded painter of the program to end (program end).
void StopAllGIFPainters();
// Threaded painters whose threads have not ended yet.
int GIFPaintersRunning();
