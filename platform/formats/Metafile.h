#pragma once
// Metafile pictures (.wmf, .emf): the file is converted to SVG once when loaded and drawn with Qt SVG.
#include "platform/graphics/Graphics.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

class TMetafile : public TGraphic {
public:
    // Largest metafile read into memory.
    static constexpr int64_t MaxFileSize = int64_t(64) << 20;
    // Resolution the header sizes are converted at.
    static constexpr int PixelsPerInch = 96;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Reads the rest of the stream; "Metafile is not valid" for damaged data, too many pixels refused.
    void LoadFromStream(TStream& stream) override;
    // Writes the file as it was read.
    void SaveToStream(TStream& stream) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;

    const QByteArray& Svg() const { return svg_; }

protected:
    struct Converted {
        int Width = 0;
        int Height = 0;
        QByteArray Svg;
    };
    // Checks the header, computes the size at 96 dpi and converts the records to SVG.
    virtual Converted Convert(const std::vector<uint8_t>& data) const = 0;
    // Refuses sizes below 1 pixel and pictures of more than TBitmap::MaxPixels pixels.
    static void CheckSize(int64_t width, int64_t height);
    // A length in units of which perInch make an inch, in pixels at PixelsPerInch, rounded.
    static int64_t ToPixels(int64_t length, int64_t perInch) {
        return (length * PixelsPerInch + perInch / 2) / perInch;
    }

public:
    // Raises "Metafile is not valid".
    [[noreturn]] static void Invalid();

private:
    std::vector<uint8_t> data_;
    QByteArray svg_;
    int width_ = 0;
    int height_ = 0;
};

// Registers ".wmf" and ".emf" with the picture class.
void RegisterMetafileFormats();
