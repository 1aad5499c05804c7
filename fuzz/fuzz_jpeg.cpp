// The JPEG loader with the program's own limits: any bytes decode or are refused with an exception,
// without allocating more than the data can fill; what decodes encodes again.
#include "fuzz/FuzzLoad.h"
#include "platform/formats/JPEGImage.h"
#include "platform/io/Streams.h"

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
