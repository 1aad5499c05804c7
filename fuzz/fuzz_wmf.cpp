// Fuzz target: the WMF picture loader.
#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzLoad.h"
#include "platform/formats/MetafileWmf.h"

#include <cstddef>
#include <cstdint>

// Runs once, so all inputs share one application object.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureFuzzGuiApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWmfMetafile picture;
    // Refused bytes are fine; other exception types escape and fail.
    LoadFuzzInput(picture, data, size);
    return 0;
}
