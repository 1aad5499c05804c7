#pragma once
// Icon files (.ico) through Qt's ICO reader: the largest image of the file, alpha kept.
#include "platform/graphics/Graphics.h"

#include <QImage>

class TIcon : public TGraphic {
public:
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    // Refuses data that are not an icon with EInvalidGraphic "Icon image is not valid".
    void LoadFromStream(TStream& stream) override;
    // Writes the data that were loaded.
    void SaveToStream(TStream& stream) override;
    // Blends the icon over the canvas: transparent parts keep what is beneath.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // ARGB32 premultiplied.
    const QImage& Image() const { return image_; }

private:
    QImage image_;
    QByteArray data_;
};
