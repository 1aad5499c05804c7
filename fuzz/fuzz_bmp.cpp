// The BMP reader, with a lowered pixel limit so that each input stays quick: any bytes load or are
// refused with EInvalidGraphic; what loads writes back and reads again to the same pixels.
#include "platform/base/Exceptions.h"
#include "platform/formats/DecodeLimit.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/Streams.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MaxDecodePixels = 1 << 16;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap bmp;
    try {
        TBytesReadStream in(data, int64_t(size));
        bmp.LoadFromStream(in);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    TMemoryStream out;
    bmp.SaveToStream(out);
    out.SetPosition(0);
    TBitmap again;
    again.LoadFromStream(out);
    if (again.Width() != bmp.Width() || again.Height() != bmp.Height()) std::abort();
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            if (again.GetPixel(x, y) != bmp.GetPixel(x, y)) std::abort();
    return 0;
}
