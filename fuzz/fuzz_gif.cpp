// The GIF reader and what draws its frames: any bytes load or are refused with the codec's exception;
// what loads renders and draws its first frames, stretched and tiled, on their own and as an animation
// whose painter runs on a clock that jumps through every delay; what can be written again reads back
// to the same pixels, with both encoders. The reader runs with a lowered pixel limit, and only the
// first frames are kept after reading, so that each input stays quick.
#include "fuzz/FuzzLoad.h"
#include "gif/GIFDrawSupport.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "platform/formats/DecodeLimit.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/Streams.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pixels of the logical screen and of each frame up to which the reader reads (about 90 x 90; all
// frames together GIFTotalPixelsFactor times as many).
constexpr int64_t MaxPixels = int64_t(1) << 13;
// Frames kept after reading: drawn, animated and written again.
constexpr int MaxFrames = 64;

// Time moves only when a painter sleeps or waits, and then far past the longest delay.
class TJumpingClock final : public TGIFClock {
public:
    int64_t Now() override { return Time; }
    void Sleep(int64_t) override { Time += Jump; }
    bool Wait(TGIFEvent& event, int64_t) override {
        Time += Jump;
        return event.TryTake();
    }

private:
    static constexpr int64_t Jump = 60000;
    int64_t Time = 0;
};

std::vector<const TGIFSubImage*> Images(const TGIFImage& image) {
    std::vector<const TGIFSubImage*> frames;
    for (int i = 0; i < image.Frames->Count(); ++i)
        if (!image.Frames->GetSubImage(i)->IsEmpty()) frames.push_back(image.Frames->GetSubImage(i));
    return frames;
}

// Renders every frame and draws it, then draws the image as an animation, on a small target
// (stretched) and on one of one and a half screens (tiled: whole and partial cells).
void DrawAll(TGIFImage& image, unsigned variant) {
    const TGIFScreen screen = DrawingScreen(&image);
    // Frames placed far out on an empty logical screen make a large one.
    if (!WithinDecodeLimit(screen.Width, screen.Height)) return;
    const TGIFDrawFlags common =
        TGIFDrawFlags((variant & 1 ? dfTransparent : 0) | (variant & 2 ? dfDither : 0));
    image.DrawFlags = common;
    TBitmap small(19, 13);
    const TRect stretched = Rect(-3, 2, 17, 14);
    TBitmap large(screen.Width * 3 / 2 + 2, screen.Height * 3 / 2 + 2);
    const TRect tiled = Rect(1, 1, large.Width() - 1, large.Height() - 1);
    const bool transparent = (common & dfTransparent) != 0;
    for (int i = 0; i < image.Frames->Count(); ++i) {
        TGIFSubImage* frame = image.Frames->GetSubImage(i);
        frame->GetBitmap();
        frame->Draw(small.Canvas(), stretched, transparent, false);
        frame->Draw(large.Canvas(), tiled, transparent, true);
    }
    // On the target, stretched; then through the cached bitmap of the whole screen, stretched or
    // tiled, as a picture is shown in the program.
    image.DrawFlags = TGIFDrawFlags(common | dfAnimate | dfOnTarget);
    image.Draw(small.Canvas(), stretched);
    const bool tile = (variant & 4) != 0;
    image.DrawFlags = TGIFDrawFlags(common | dfAnimate | (tile ? dfTile : 0));
    image.Draw(tile ? large.Canvas() : small.Canvas(), tile ? tiled : stretched);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static TJumpingClock clock;
    GIFAnimationClock = &clock;
    MaxDecodePixels = MaxPixels;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGIFImage image;
    if (!LoadFuzzInput(image, data, size)) return 0;
    while (image.Frames->Count() > MaxFrames)
        image.Frames->Delete(image.Frames->Count() - 1);
    try {
        DrawAll(image, unsigned(size % 8));
    } catch (const Exception&) {
        // Refused with one of the program's messages (no colour table, for instance).
    }
    for (TGIFCompression compression : {cmRunLength, cmLZW}) {
        image.Compression = compression;
        TMemoryStream out;
        try {
            image.SaveToStream(out);
        } catch (const GIFException&) {
            return 0; // no frames, or pixels outside their colour table
        }
        TGIFImage again;
        out.SetPosition(0);
        again.LoadFromStream(out);
        const auto a = Images(image);
        const auto b = Images(again);
        if (a.size() != b.size()) std::abort();
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i]->PixelDataSize != b[i]->PixelDataSize ||
                std::memcmp(a[i]->PixelData.get(), b[i]->PixelData.get(), size_t(a[i]->PixelDataSize)) != 0)
                std::abort();
    }
    return 0;
}
