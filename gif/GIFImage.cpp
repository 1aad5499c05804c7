/*
 * Holds a GIF as a header and a list of frames, and runs loading and saving over both. Loading
 * clears the image, then reads the header, frames up to the trailer, and the trailer; saving
 * writes the same order. Changes to screen size or palette also drop the cached bitmap and report
 * through OnChange. SavingBitsPerPixel and LoadedPixels hold totals during a save or load, and -1
 * at other times.
 */
#include "gif/GIFImage.h"

#include "gif/GIFDrawSupport.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFStreamIO.h"
#include "platform/io/Streams.h"

#include <algorithm>

namespace {
// Gives a value for the time of one load or save; -1 (none) again at its end.
template <class T> class TWhileRunning {
public:
    // The value is worked out before the constructor runs, so BitsPerPixel and PixelTotal still
    // see -1 and do the full sum. The end sets -1, not the earlier value, so runs on one target
    // must not be nested.
    TWhileRunning(T& target, T value) : Target(target) { Target = value; }
    ~TWhileRunning() { Target = -1; }
    TWhileRunning(const TWhileRunning&) = delete;
    TWhileRunning& operator=(const TWhileRunning&) = delete;

private:
    T& Target;
};
} // namespace

uint8_t ProgressPercent(int64_t part, int64_t whole) {
    if (whole <= 0) return 0;
    // Clamping keeps the result within 0 to 100, and adding half of whole rounds to the nearest: 2
    // of 3 gives (200 + 1) / 3 = 67.
    const int64_t p = std::clamp<int64_t>(part, 0, whole) * 100;
    return uint8_t((p + whole / 2) / whole);
}

TGIFImage::TGIFImage()
    : Frames(std::make_unique<TGIFImageList>(this)), Header(std::make_unique<TGIFHeader>(this)),
      DrawFlags(GIFDefaultDrawFlags), ReductionMethod(GIFDefaultReductionMethod),
      QuantizerBits(GIFDefaultQuantizerBits), DitherKind(GIFDefaultDitherKind),
      Compression(GIFDefaultCompression), PainterPriority(GIFDefaultPainterPriority),
      SpeedPercent(GIFDefaultSpeedPercent) {
    Clear();
}

TGIFImage::~TGIFImage() {
    // The handlers go first, so that nothing in the teardown calls them. Clear uses both Frames
    // and Header, so these are released only after it.
    OnWarning = nullptr;
    OnProgress = nullptr;
    OnChange = nullptr;
    DetachPainters();
    Clear();
    Frames.reset();
    Header.reset();
}

void TGIFImage::Clear() {
    StopPainters();
    ReleaseCachedBitmap();
    Frames->Clear();
    Header->GlobalColorMap->Clear();
    Header->ScreenHeight = 0;
    Header->ScreenWidth = 0;
    // Must follow the clearing of frames and global table, because the packed fields are computed
    // from both.
    Header->BuildPackedFields();
    SetPalette(nullptr);
}

void TGIFImage::SetWidth(int value) {
    // All frames are checked before anything changes, so a raise leaves the screen as it was. A
    // frame at Left 10 with Width 90 needs at least 100.
    for (const auto& item : Frames->Listed()) {
        const auto* frame = static_cast<const TGIFSubImage*>(item.get());
        if (int(frame->Left()) + frame->Width() > value) RaiseGIFError(sWidthTooSmall);
    }
    Header->ScreenWidth = uint16_t(value);
    ReleaseCachedBitmap();
    Changed(this);
}

void TGIFImage::SetHeight(int value) {
    for (const auto& item : Frames->Listed()) {
        const auto* frame = static_cast<const TGIFSubImage*>(item.get());
        if (int(frame->Top()) + frame->Height() > value) RaiseGIFError(sHeightTooSmall);
    }
    Header->ScreenHeight = uint16_t(value);
    ReleaseCachedBitmap();
    Changed(this);
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> frame) {
    if (!frame) RaiseGIFError(sUnsupportedObject);
    // The move below empties the unique_ptr, so the plain pointer is kept for the size checks.
    TGIFSubImage* added = frame.get();
    const int index = Frames->Add(std::move(frame));
    bool grown = false;
    const int right = int(added->Left()) + added->Width();
    // The screen grows to fit the frame instead of refusing it: Left 80 and Width 50 on a screen
    // 100 wide make it 130.
    if (right > Header->ScreenWidth) {
        Header->ScreenWidth = uint16_t(right);
        Warning(this, GIFWarningLevel, sWidthTooSmall);
        grown = true;
    }
    const int bottom = int(added->Top()) + added->Height();
    if (bottom > Header->ScreenHeight) {
        Header->ScreenHeight = uint16_t(bottom);
        Warning(this, GIFWarningLevel, sHeightTooSmall);
        grown = true;
    }
    if (grown) {
        Warning(added, GIFWarningLevel, sScreenSizeExceeded);
        ReleaseCachedBitmap();
        Changed(this);
    }
    return index;
}

TGIFVersionCode TGIFImage::RequiredVersion() const {
    // Stays gvUnknown when there are no frames, which makes the header refuse to save.
    TGIFVersionCode result = gvUnknown;
    for (const auto& item : Frames->Listed()) {
        const TGIFVersionCode v = item->RequiredVersion();
        if (v > result) result = v;
        if (v >= gv89a) break;
    }
    return result;
}

int TGIFImage::ColorResolution() const {
    int result = Header->ColorResolution();
    for (const auto& item : Frames->Listed())
        result = std::max(result, static_cast<const TGIFSubImage*>(item.get())->ColorResolution());
    return result;
}

int TGIFImage::BitsPerPixel() const {
    // During a save the figure taken at its start is returned, so colour tables must not change
    // until the save ends.
    if (SavingBitsPerPixel >= 0) return SavingBitsPerPixel;
    int result = Header->BitsPerPixel();
    for (const auto& item : Frames->Listed())
        result = std::max(result, static_cast<const TGIFSubImage*>(item.get())->BitsPerPixel());
    return result;
}

bool TGIFImage::WantsDither() const {
    // With dfDitherOnPalette set as well, dithering is wanted only on a palette display; without
    // it, dfDither alone decides.
    return (DrawFlags & dfDither) && (!(DrawFlags & dfDitherOnPalette) || GIFPaletteDisplay);
}

void TGIFImage::SetPalette(std::unique_ptr<TPalette> palette) {
    if (!palette && !PaletteHandle) return;
    PaletteHandle.reset();
    // The cached bitmap survives only a new palette equal to its own; then no change is reported
    // either. The decision is taken before the new palette is moved in, and Changed comes after,
    // so a handler already sees the new one.
    const bool release = CachedBitmap && (!palette || !(CachedBitmap->Palette() == *palette));
    if (release) ReleaseCachedBitmap();
    PaletteHandle = std::move(palette);
    if (release) {
        PaletteModified = true;
        Changed(this);
    }
}

void TGIFImage::LoadFromStream(TStream& stream) {
    Progress(this, psStarting, 0, false, sProgressLoading);
    try {
        Clear();
        Header->LoadFromStream(stream);
        Frames->LoadFromStream(stream, this);
        TGIFTrailer trailer(this);
        trailer.LoadFromStream(stream);
    } catch (const EGIFImageFreed&) {
        // This handler must stay ahead of the general one, which calls Progress on the image.
        // Other errors close the progress report and pass on; frames listed before the error stay
        // in the image.
        throw; // the image has gone
    } catch (...) {
        Progress(this, psEnding, 0, true, sProgressLoading);
        throw;
    }
    Progress(this, psEnding, 100, true, sProgressLoading);
}

void TGIFImage::SaveToStream(TStream& stream) {
    Progress(this, psStarting, 0, false, sProgressSaving);
    // Every frame without a local table is written with the image's bits per pixel: summed up once,
    // not once per frame.
    const TWhileRunning<int> bits(SavingBitsPerPixel, BitsPerPixel());
    try {
        Header->SaveToStream(stream);
        Frames->SaveToStream(stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(stream);
    } catch (...) {
        Progress(this, psEnding, 0, true, sProgressSaving);
        throw;
    }
    Progress(this, psEnding, 100, true, sProgressSaving);
}

void TGIFImage::Warning(TGIFObject* sender, uint8_t level, const std::string& message) {
    if (OnWarning) OnWarning(sender, level, message);
}

void TGIFImage::Progress(TGIFObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                         const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percent, redraw, TRect{}, message);
}

void TGIFImage::Changed(TGIFObject* sender) {
    if (OnChange) OnChange(sender);
}

// --- Frame list ---

void TGIFImageList::SaveToStream(TStream& stream) {
    // Read once, so a progress handler must not remove frames during a save.
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        Items(i)->SaveToStream(stream);
        if (Image) Image->Progress(this, psRunning, ProgressPercent(i + 1, count), false, sProgressSaving);
    }
}

int64_t TGIFImageList::PixelTotal() const {
    // While a load runs this is a running sum, which saves adding up all frames again for each new
    // one.
    if (LoadedPixels >= 0) return LoadedPixels;
    int64_t total = 0;
    for (const auto& item : Listed())
        total += static_cast<const TGIFSubImage*>(item.get())->PixelDataSize;
    return total;
}

void TGIFImageList::LoadFromStream(TStream& stream, TGIFObject* parent) {
    TGIFImage* image = dynamic_cast<TGIFImage*>(parent);
    if (!image) throw EConvertError("Invalid class typecast");
    const TWhileRunning<int64_t> sum(LoadedPixels, PixelTotal());
    for (;;) {
        uint8_t b;
        // Zero bytes between blocks are skipped, and the end of the stream counts as a normal end,
        // with or without a trailer.
        do {
            if (!ReadGIFByte(stream, b)) return;
        } while (b == 0);
        // The byte is given back because the frame or the trailer reads it again itself.
        stream.Seek(-1, TSeekOrigin::soCurrent);
        if (b == bsTrailer) return;
        if (b != bsExtensionIntroducer && b != bsImageSeparator) {
            Warning(GIFWarningLevel, sUnknownBlockType);
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(image);
        frame->LoadFromStream(stream);
        image->Progress(this, psRunning, ProgressPercent(stream.Position(), stream.Size()), false,
                        sProgressLoading);
        // Taken before the move, which leaves frame empty. A frame is listed and counted only once
        // it has loaded completely; a raise in its LoadFromStream discards it.
        const int64_t pixels = frame->PixelDataSize;
        Add(std::move(frame));
        LoadedPixels += pixels;
    }
}
