#pragma once
// Old-style Windows metafiles with the placeable header, played by libwmf into SVG.
#include "platform/formats/Metafile.h"

class TWmfMetafile : public TMetafile {
protected:
    Converted Convert(const std::vector<uint8_t>& data) const override;
};
