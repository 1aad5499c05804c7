#include "core/SliceOutput.h"

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/Graphics.h"
#include "platform/JPEGImage.h"
#include "platform/SafeFile.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

namespace {

bool HasDeviceRows(const TBitmap& b) {
    return b.PixelFormat() == pfDevice || b.PixelFormat() == pf32bit;
}

void EncodeJPEG(const TBitmap& slice, const TSliceFormat& format, TStream& out) {
    TJPEGImage jpeg;
    jpeg.Assign(slice);
    jpeg.CompressionQuality = format.JPGQuality;
    jpeg.ProgressiveEncoding = format.JPGProgressive;
    jpeg.SaveToStream(out);
}

void EncodeGIF(const TBitmap& slice, const TSliceFormat& format, TStream& out) {
    TGIFImage gif;
    gif.Compression = cmRunLength;
    gif.Assign(slice);
    TGIFSubImage* frame = gif.Frames->Count() > 0 ? gif.Frames->GetSubImage(0) : nullptr;
    if (frame && format.GIFInterlaced) frame->SetInterlaced(true);
    if (frame && format.GIFTrans && frame->LocalColorMap) {
        // A colour the slice does not hold makes no colour transparent.
        int index = frame->LocalColorMap->FindColor(format.GIFTransColor);
        if (index >= 0) {
            auto control = std::make_unique<TGIFGraphicControlExtension>(*frame);
            control->SetTransparentColorFlag(true);
            control->SetTransparentColorIndex(static_cast<uint8_t>(index));
            frame->Extensions->Add(std::move(control));
        }
    }
    gif.SaveToStream(out);
}

} // namespace

const TBitmap& DevicePicture(const TBitmap& picture, std::unique_ptr<TBitmap>& holder) {
    if (HasDeviceRows(picture)) return picture;
    holder = std::make_unique<TBitmap>();
    holder->Assign(picture);
    holder->SetPixelFormat(pfDevice);
    return *holder;
}

std::unique_ptr<TBitmap> CutSlice(const TBitmap& picture, const TRect& region) {
    auto slice =
        std::make_unique<TBitmap>(std::max(region.Width(), 0), std::max(region.Height(), 0), pfDevice);
    const int x0 = std::max(region.Left, 0);
    const int y0 = std::max(region.Top, 0);
    const int x1 = std::min(region.Right, picture.Width());
    const int y1 = std::min(region.Bottom, picture.Height());
    if (x1 <= x0 || y1 <= y0 || !HasDeviceRows(picture)) return slice;
    const size_t bytes = static_cast<size_t>(x1 - x0) * 4;
    const size_t dx = static_cast<size_t>(x0 - region.Left) * 4;
    for (int y = y0; y < y1; ++y)
        std::memcpy(slice->ScanLine(y - region.Top) + dx, picture.ScanLine(y) + static_cast<size_t>(x0) * 4,
                    bytes);
    return slice;
}

bool EncodeSlice(TBitmap& slice, const TSliceFormat& format, TStream& out) {
    switch (format.SaveAsType) {
    case 0:
        slice.SaveToStream(out);
        return true;
    case 1:
        EncodeJPEG(slice, format, out);
        return true;
    case 2:
        EncodeGIF(slice, format, out);
        return true;
    default:
        return false;
    }
}

void WriteSlice(TBitmap& slice, const TSliceFormat& format, const std::string& path) {
    TMemoryStream data;
    if (!EncodeSlice(slice, format, data)) return;
    // Slices can be written again at any time: no flush to the disk for each of them.
    WriteFileSafely(
        path, [&](TStream& out) { out.WriteBuffer(data.Memory(), data.Size()); }, false);
}
