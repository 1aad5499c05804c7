#pragma once
// The GIF graphic: header, frames, settings and the codec's warnings.
#include "gif/GIFHeader.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFTypes.h"
#include "platform/graphics/Graphics.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TGIFPainter;

enum TProgressStage : uint8_t { psStarting, psRunning, psEnding };
using TGIFProgressEvent = std::function<void(TGIFObject* sender, TProgressStage stage, uint8_t percent,
                                             bool redraw, const TRect& rect, const std::string& message)>;
using TGIFNotifyEvent = std::function<void(TGIFObject* sender)>;

// The frames between header and trailer.
class TGIFImageList final : public TGIFList {
public:
    using TGIFList::TGIFList;
    void SaveToStream(TStream& stream) override;
    // Reads frames until the trailer, the end of the data or a block of unknown kind.
    void LoadFromStream(TStream& stream, TGIFObject* parent) override;
    TGIFSubImage* GetSubImage(int index) const { return static_cast<TGIFSubImage*>(Items(index)); }
    TGIFSubImage* operator[](int index) const { return GetSubImage(index); }
    // Pixels held by the listed frames: kept as a running sum while LoadFromStream reads, so that a
    // frame's check of the whole image's size costs the same however many frames came before.
    int64_t PixelTotal() const;

private:
    int64_t LoadedPixels = -1; // the running sum while LoadFromStream reads, else -1
};

class TGIFImage : public TGraphic, public TGIFObject {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    // --- File side (GIFImage.cpp, GIFImageList.cpp, GIFImageAssign.cpp) ---
    void Clear();
    int Width() const override { return Header->ScreenWidth; }
    int Height() const override { return Header->ScreenHeight; }
    // Raise "Image width/height too small for contained frames" below a frame's edge.
    void SetWidth(int value);
    void SetHeight(int value);
    bool Empty() const override { return GetEmpty(); }
    bool GetEmpty() const { return Frames->Count() == 0; }
    bool Equals(const TGIFImage* other) const { return other == this; }
    TGIFGlobalColorMap& GlobalColorMap() { return *Header->GlobalColorMap; }
    // Appends a frame (the list owns it) and grows the logical screen to hold it.
    int Add(std::unique_ptr<TGIFSubImage> frame);
    // Highest version over the frames; 0 without frames.
    TGIFVersionCode RequiredVersion() const;
    int ColorResolution() const;
    // The largest over the global table and the frames' tables; worked out once per save.
    int BitsPerPixel() const;
    TColor BackgroundColor() { return Header->BackgroundColor(); }
    bool WantsDither() const;
    // Takes over the palette; drops the cached bitmap when its palette differs.
    void SetPalette(std::unique_ptr<TPalette> palette);
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Copy of another image (null empties this one); frames through TGIFSubImage::Assign.
    void Assign(const TGIFImage* source);
    // Passes a warning to OnWarning when one is installed.
    virtual void Warning(TGIFObject* sender, uint8_t level, const std::string& message);
    void Progress(TGIFObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                  const std::string& message);
    void Changed(TGIFObject* sender);

    // --- Palette and bitmap side (defined with the bitmap import) ---
    // A palette for drawing: the cached bitmap's, the held one, the colour cube when dithering, one
    // made from the global table, or frame 0's. Null when none; nested requests raise
    // "No global or local color table defined".
    const TPalette* GetPalette();
    // A frame made from the bitmap; returns its index.
    int Add(const TBitmap& bitmap);
    // Clear, then one frame from the bitmap.
    void Assign(const TBitmap& bitmap);
    // Clear, then one frame from any other graphic drawn on a bitmap.
    void Assign(TGraphic& graphic);
    // The system clipboard: the "GIF Image" data when it holds some, else its picture as a bitmap.
    void LoadFromClipboardFormat();
    // Puts the first frame's picture and the "GIF Image" data on the clipboard; nothing when empty.
    void SaveToClipboardFormat();

    // --- Drawing side (defined with rendering and animation) ---
    void Draw(TCanvas& canvas, const TRect& rect) override;
    TGIFPainter* StartPainter(TGIFPainter** painterRef, TCanvas& canvas, const TRect& rect,
                              TGIFDrawFlags flags);
    void StopDrawingPainter();
    // Both wait for painters while hand-overs run; when a handler frees the image meanwhile they
    // raise EGIFImageFreed.
    void StopPainters();
    void ReleaseCachedBitmap();
    // The image is being destroyed: operations in progress on it let go of it; StopPainters.
    void DetachPainters();
    TBitmap* GetCachedBitmap();
    TBitmap* NewCachedBitmap();
    void AssignTo(TBitmap& destination);

    bool InDraw = false;
    bool InGetPalette = false;
    bool PaletteModified = false;
    std::unique_ptr<TGIFImageList> Frames;
    std::unique_ptr<TGIFHeader> Header;
    std::unique_ptr<TPalette> PaletteHandle;
    std::recursive_mutex PainterLock;      // guards PainterList
    std::vector<TGIFPainter*> PainterList; // not owned
    TGIFDrawFlags DrawFlags;
    TReductionMethod ReductionMethod;
    int32_t QuantizerBits;
    TDitherKind DitherKind;
    TGIFCompression Compression;
    TGIFWarning OnWarning;
    TGIFProgressEvent OnProgress;
    TGIFNotifyEvent OnChange;
    std::unique_ptr<TBitmap> CachedBitmap;
    TGIFPainter* DrawingPainter = nullptr; // not owned
    TThreadPriority PainterPriority;
    int32_t SpeedPercent;
    TColor BackdropColor = clNone;
    TGIFNotifyEvent OnAnimationStart;
    TGIFNotifyEvent OnFramePaint;
    TGIFNotifyEvent OnAnimationRepeat;
    TGIFNotifyEvent OnAnimationEnd;

private:
    int SavingBitsPerPixel = -1; // BitsPerPixel while SaveToStream runs, else -1
};

// part x 100 / whole to the nearest integer, halves up (as MulDiv rounds), kept within 0..100; 0 when
// whole is not positive.
uint8_t ProgressPercent(int64_t part, int64_t whole);

// Draws graphic on bitmap at 0, 0 after giving the bitmap its size and 8 bits per pixel.
void PaintGraphicOnBitmap(TBitmap& bitmap, TGraphic& graphic);

// Registers TGIFImage with the picture class for ".gif"; main() calls it at start-up.
void RegisterGIFFormat();
