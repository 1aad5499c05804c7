// Fuzz target: the EMF picture loader.
#include "fuzz/FuzzApp.h"
#include "platform/Exceptions.h"
#include "platform/MetafileEmf.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureFuzzGuiApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBytesReadStream stream(data, static_cast<int64_t>(size));
    TEmfMetafile picture;
    try {
        picture.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    return 0;
}
