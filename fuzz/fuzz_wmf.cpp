// Fuzz target: the WMF picture loader.
#include "fuzz/FuzzApp.h"
#include "platform/Exceptions.h"
#include "platform/MetafileWmf.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureFuzzGuiApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBytesReadStream stream(data, static_cast<int64_t>(size));
    TWmfMetafile picture;
    try {
        picture.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    return 0;
}
