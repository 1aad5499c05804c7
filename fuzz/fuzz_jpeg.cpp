// The JPEG loader: any bytes decode or are refused with an exception; what decodes encodes again.
#include "fuzz/FuzzLoad.h"
#include "platform/JPEGImage.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep single inputs fast: a smaller picture and memory limit than the program's.
    TJPEGImage::MaxDecodePixels = int64_t(1) << 22;
    TJPEGImage::MaxDecoderMemory = 256L * 1024 * 1024;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TJPEGImage jpg;
    if (!LoadFuzzInput(jpg, data, size)) return 0;
    if (jpg.Width() == 0 || jpg.Height() == 0 || int64_t(jpg.Width()) * jpg.Height() > (1 << 18)) return 0;
    TJPEGImage again;
    again.Assign(jpg.Bitmap());
    again.CompressionQuality = int(size % 120);
    again.ProgressiveEncoding = size % 2 == 0;
    TMemoryStream out;
    again.SaveToStream(out);
    return 0;
}
