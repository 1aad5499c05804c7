#pragma once
// Helpers of the drawing and animation tests: frames with given colours, a clock that only moves
// when painters wait, and a recorder of what painters do.
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "gif/GIFRenderService.h"
#include "platform/ui/UiQueue.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drawtest {

// A frame of width x height at left, top with the local colours and pixel indices given.
inline TGIFSubImage* AddColorFrame(TGIFImage& image, int width, int height, const std::vector<TColor>& colors,
                                   const std::vector<uint8_t>& pixels, int left = 0, int top = 0) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetLeft(uint16_t(left));
    frame->SetTop(uint16_t(top));
    frame->SetWidth(uint16_t(width));
    frame->SetHeight(uint16_t(height));
    for (TColor c : colors)
        frame->LocalColorMap->AddUnique(c);
    frame->AllocatePixels();
    for (size_t i = 0; i < pixels.size() && int64_t(i) < frame->PixelDataSize; ++i)
        frame->PixelData.get()[i] = pixels[i];
    TGIFSubImage* result = frame.get();
    image.Add(std::move(frame));
    return result;
}

inline TGIFGraphicControlExtension* AddControl(TGIFSubImage& frame, int delay, int disposal = 1,
                                               int transparentIndex = -1) {
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetDelay(uint16_t(delay));
    control->SetDisposal(uint8_t(disposal));
    if (transparentIndex >= 0) {
        control->SetTransparentColorIndex(uint8_t(transparentIndex));
        control->SetTransparentColorFlag(true);
    }
    TGIFGraphicControlExtension* result = control.get();
    frame.Extensions->Add(std::move(control));
    return result;
}

inline void AddLoop(TGIFSubImage& frame, int loops) {
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
    loop->Loops = uint16_t(loops);
    frame.Extensions->ItemList.insert(frame.Extensions->ItemList.begin(), std::move(loop));
}

// A solid frame of one colour covering the screen (size w x h), with its delay.
inline TGIFSubImage* AddSolid(TGIFImage& image, int w, int h, TColor color, int delay) {
    TGIFSubImage* frame = AddColorFrame(image, w, h, {color}, std::vector<uint8_t>(size_t(w * h), 0));
    AddControl(*frame, delay);
    return frame;
}

// Time moves only when a painter sleeps or waits; every wait is recorded.
class FakeClock final : public TGIFClock {
public:
    int64_t Now() override {
        std::lock_guard<std::mutex> lock(m_);
        return now_;
    }
    void Sleep(int64_t ms) override {
        std::lock_guard<std::mutex> lock(m_);
        now_ += ms;
        pending_ += ms;
    }
    bool Wait(TGIFEvent& event, int64_t ms) override {
        if (ms < 0) {
            {
                std::lock_guard<std::mutex> lock(m_);
                endless_ = true;
            }
            return event.Wait(-1);
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            now_ += ms;
            pending_ += ms;
        }
        return event.TryTake();
    }
    // The time waited since the last call.
    int64_t TakeWaited() {
        std::lock_guard<std::mutex> lock(m_);
        const int64_t w = pending_;
        pending_ = 0;
        return w;
    }
    bool WaitedEndlessly() {
        std::lock_guard<std::mutex> lock(m_);
        return endless_;
    }

private:
    std::mutex m_;
    int64_t now_ = 1000;
    int64_t pending_ = 0;
    bool endless_ = false;
};

// Installs a clock for the painters while in scope; ends every codec thread at the end.
class ClockScope {
public:
    explicit ClockScope(TGIFClock* clock) { GIFAnimationClock = clock; }
    ~ClockScope() {
        EndGIFThreads();
        GIFAnimationClock = nullptr;
    }
};

// The events of an image's painters, with the time waited before each painted frame.
struct EventLog {
    std::vector<std::string> Events;
    std::vector<int64_t> Waits; // one per OnFramePaint
    void Attach(TGIFImage& image, FakeClock* clock) {
        image.OnAnimationStart = [this](TGIFObject*) { Events.push_back("start"); };
        image.OnFramePaint = [this, clock](TGIFObject*) {
            Events.push_back("frame");
            if (clock) Waits.push_back(clock->TakeWaited());
        };
        image.OnAnimationRepeat = [this](TGIFObject*) { Events.push_back("repeat"); };
        image.OnAnimationEnd = [this](TGIFObject*) { Events.push_back("end"); };
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& e : Events)
            n += e == name;
        return n;
    }
};

// Runs the UI thread's hand-overs until done() or the time limit; true when done() became true.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        WaitUiQueue(5);
    }
    return true;
}

inline bool PainterRunning(TGIFImage& image) {
    std::lock_guard<std::recursive_mutex> lock(image.PainterLock);
    return !image.PainterList.empty();
}

} // namespace drawtest
