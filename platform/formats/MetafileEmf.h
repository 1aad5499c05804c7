#pragma once
// Enhanced metafiles, converted by libemf2svg.
#include "platform/formats/Metafile.h"

class TEmfMetafile : public TMetafile {
protected:
    Converted Convert(const std::vector<uint8_t>& data) const override;
};
