#pragma once
// The readers' pixel limit lowered while the object lives.
#include "platform/formats/DecodeLimit.h"

#include <cstdint>

class DecodeLimitScope {
public:
    explicit DecodeLimitScope(int64_t pixels) : old_(MaxDecodePixels) { MaxDecodePixels = pixels; }
    ~DecodeLimitScope() { MaxDecodePixels = old_; }
    DecodeLimitScope(const DecodeLimitScope&) = delete;
    DecodeLimitScope& operator=(const DecodeLimitScope&) = delete;

private:
    int64_t old_;
};
