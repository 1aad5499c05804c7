// The GIF reader: any bytes load or are refused with the codec's exception; what loads and can be
// written again reads back to the same pixels, with both encoders.
#include "fuzz/FuzzLoad.h"
#include "gif/GIFImage.h"
#include "platform/Streams.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
std::vector<const TGIFSubImage*> Images(const TGIFImage& image) {
    std::vector<const TGIFSubImage*> frames;
    for (int i = 0; i < image.Frames->Count(); ++i)
        if (!image.Frames->GetSubImage(i)->IsEmpty()) frames.push_back(image.Frames->GetSubImage(i));
    return frames;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGIFImage image;
    if (!LoadFuzzInput(image, data, size)) return 0;
    int64_t pixels = 0;
    for (const TGIFSubImage* frame : Images(image))
        pixels += frame->PixelDataSize;
    if (pixels > (1 << 18)) return 0; // keeps the fuzzer fast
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
