#pragma once
// JPEG pictures through libjpeg: decoded to a device bitmap, encoded from a bitmap.
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TByteBuffer;

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    // 1..100; values outside are clamped when encoding (0 and below give 1, above 100 give 100).
    int CompressionQuality = 90;
    bool ProgressiveEncoding = false;

    int Width() const override { return bitmap_.Width(); }
    int Height() const override { return bitmap_.Height(); }

    // Takes a copy of the bitmap's pixels; the next save encodes them.
    void Assign(const TBitmap& source);
    // The decoded (or assigned) picture, a pfDevice bitmap.
    const TBitmap& Bitmap() const { return bitmap_; }

    // Decodes baseline, progressive, greyscale and CMYK/YCCK data; EXIF orientation is not applied.
    // Damaged data raise EJPEGError "JPEG error #N" with the library's message number.
    void LoadFromStream(TStream& stream) override;
    void LoadFromFile(const std::string& path) override;
    // Writes the data that were loaded, unchanged, or encodes the assigned bitmap.
    void SaveToStream(TStream& stream) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Hands the decoded bitmap over; the image is left empty.
    std::unique_ptr<TBitmap> TakeDeviceBitmap() override;

    // Memory the decoder may use besides the picture, whose size MaxDecodePixels
    // (platform/DecodeLimit.h) bounds.
    static inline long MaxDecoderMemory = 1600L * 1024 * 1024;

private:
    // Bytes of the first rows decoded before the bitmap grows.
    static constexpr int64_t FirstRowsBytes = int64_t(4) << 20;
    void Decode(std::vector<uint8_t> data);
    TBitmap bitmap_;
    std::vector<uint8_t> data_; // the compressed form, when it is current
};

// Layout of the rows handed to EncodeJPEG: 3 bytes B,G,R or 4 bytes B,G,R,X per pixel.
enum class TJPEGRows { BGR, BGRX };
// Row y (0 the top) of the picture being encoded, read before the next row is asked for.
using TJPEGRowSource = std::function<const uint8_t*(int y)>;

// Encodes a width x height picture whose rows come from row, at quality (clamped to 1..100 as
// CompressionQuality is), progressive when asked; out's bytes become the JPEG data (its memory is
// reused). Errors raise EJPEGError "JPEG error #N".
void EncodeJPEG(int width, int height, TJPEGRows layout, int quality, bool progressive,
                const TJPEGRowSource& row, TByteBuffer& out);
