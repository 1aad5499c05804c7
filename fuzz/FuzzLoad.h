#pragma once
// Loads a picture from the fuzzer's bytes.
#include "platform/base/Exceptions.h"
#include "platform/io/Streams.h"

#include <cstddef>
#include <cstdint>

// True when the reader took the bytes; false when it refused them with one of the program's errors.
template <class Picture> bool LoadFuzzInput(Picture& picture, const uint8_t* data, size_t size) {
    try {
        TBytesReadStream in(data, int64_t(size));
        picture.LoadFromStream(in);
        return true;
    } catch (const Exception&) {
        return false;
    }
}
