// Fuzz target: the EMF picture loader.
#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzLoad.h"
#include "platform/formats/MetafileEmf.h"

#include <cstddef>
#include <cstdint>

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureFuzzGuiApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TEmfMetafile picture;
    // The result is dropped: a refusal is as good as a load.
    LoadFuzzInput(picture, data, size);
    return 0;
}
