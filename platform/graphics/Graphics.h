#pragma once
// Bitmaps, palettes, canvases and the graphic base class.
#include "platform/base/Types.h"
#include "platform/graphics/BitmapBits.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TBitmap;
class TCanvas;
class QPainter;

// pfDevice is the display's format: stored as 32-bit B,G,R,X rows (QImage::Format_RGB32 memory),
// reported as pfDevice, never as pf32bit.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// Up to 256 RGB entries; an owned value, never a handle.
class TPalette {
public:
    TPalette() = default;
    explicit TPalette(std::vector<TPaletteEntry> entries);
    int Count() const { return static_cast<int>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    const TPaletteEntry& operator[](int i) const { return entries_[static_cast<size_t>(i)]; }
    TPaletteEntry& operator[](int i) { return entries_[static_cast<size_t>(i)]; }
    const std::vector<TPaletteEntry>& Entries() const { return entries_; }
    void Resize(int count);
    TColor Color(int i) const;
    friend bool operator==(const TPalette&, const TPalette&) = default;

private:
    std::vector<TPaletteEntry> entries_;
};

// The palette an indexed bitmap gets when it has none: black and white for 1 bit, the 16 standard
// colours for 4 bits, and for 8 bits those 16, a 6x6x6 colour cube and 24 greys.
TPalette DefaultPalette(int bitsPerPixel);

class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    // Reads the whole file into memory and loads it from there.
    virtual void LoadFromFile(const std::string& path);
    // Writes through the temporary-file helper, so a failure keeps an existing file.
    void SaveToFile(const std::string& path);
    // Draws the graphic stretched into rect of the canvas.
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    // The picture as a device bitmap of its size, as drawing it once at (0, 0) onto a new white
    // bitmap gives it. A graphic that holds its pixels in a bitmap hands them over instead of
    // copying them, and is left empty.
    virtual std::unique_ptr<TBitmap> TakeDeviceBitmap();
    bool Transparent = false;
};

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pfDevice);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int w) { SetSize(w, height_); }
    void SetHeight(int h) { SetSize(width_, h); }
    // Keeps the overlapping pixels; new device and true-colour pixels are white.
    void SetSize(int width, int height);
    // SetSize for a caller that writes every new pixel itself: new pixels are left uninitialised
    // (row padding is zeroed). A change of height alone resizes the memory where it is, so rows
    // can be added as they are made without copying the ones before.
    void SetSizeUninitialised(int width, int height);

    TPixelFormat PixelFormat() const { return format_; }
    // Converts the pixels: any format to 24/32 bits or device; to 1/4/8 bits through the nearest
    // entry of the palette (DefaultPalette when the bitmap has none or one too large for the
    // depth). pfCustom is taken as pfDevice. 15/16-bit channels expand as v * 255 / max.
    // Sizes above MaxPixels raise EOutOfResources.
    void SetPixelFormat(TPixelFormat format);
    static int BitsPerPixel(TPixelFormat format);
    int BitsPerPixel() const { return BitsPerPixel(format_); }
    // Bytes per row: DIB stride, each row padded to 4 bytes.
    int Stride() const { return stride_; }
    // Row y, top to bottom, in the DIB byte order of the format (B,G,R for 24 bits); outside the
    // picture EInvalidGraphicOperation "Scan line index out of range".
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    const TPalette& Palette() const { return palette_; }
    // Replaces the palette; indexed pixels keep their indices.
    void SetPalette(const TPalette& palette);

    // -1 outside the picture; indices beyond the palette read as black.
    TColor GetPixel(int x, int y) const;
    // Ignored outside the picture; indexed formats take the nearest palette entry.
    void SetPixel(int x, int y, TColor color);

    // Copies size, format, palette and pixels.
    void Assign(const TBitmap& source);
    // Exchanges the pictures of two bitmaps without copying pixels.
    void Swap(TBitmap& other);

    TCanvas& Canvas();
    // pfDevice: a QImage that shares this bitmap's memory (valid while the bitmap is unchanged);
    // other formats: a converted copy.
    QImage AsQImage() const;
    // pfDevice only: a writable QImage over this bitmap's memory, for painting into it (null for
    // other formats). Valid while the bitmap's size and format stay.
    QImage ImageView();
    // Replaces the content by a device bitmap holding the image.
    void AssignQImage(const QImage& image);

    // BMP file image. The reader takes core/info/V4/V5 headers, 1/4/8/16/24/32 bits, RLE4/RLE8,
    // bit fields and top-down rows, keeping the file's depth (odd bit fields become 24/32 bits);
    // bad or short data (run-length data that stop before the last row included) raise
    // EInvalidGraphic "Bitmap image is not valid", more than MaxDecodePixels (platform/DecodeLimit.h)
    // "Picture is too large"; on failure the bitmap is unchanged. The writer writes a 40-byte
    // header, bottom-up rows, BI_RGB (5-6-5 as bit fields), pfDevice at 24 bits, and 1/4/8 bits
    // with their palette.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Reads through the file, without holding all of it in memory.
    void LoadFromFile(const std::string& path) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    std::unique_ptr<TBitmap> TakeDeviceBitmap() override;

    // The BMP reader gives pixels at the file's depth, or, when this is set, reads them straight
    // into device pixels (the form a picture drawn onto a device bitmap takes), so that a picture
    // that is to be kept in the device format is held only once.
    bool LoadAsDevice = false;

    // Largest number of pixels any picture may have.
    static constexpr int64_t MaxPixels = int64_t(1) << 28;

private:
    void Allocate(int width, int height, TPixelFormat format, bool fillWhite = true);
    void CopyOverlap(const TBitmapBits& old, int oldW, int oldH, int oldStride);
    // New memory of the size, the overlapping pixels copied over.
    void Reallocate(int width, int height, bool fillWhite);
    void LoadBmp(TStream& stream);
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pfDevice;
    int stride_ = 0;
    TBitmapBits bits_;
    TPalette palette_;
    std::unique_ptr<TCanvas> canvas_;
};

// Drawing surface on a bitmap or on a widget's painter. Only what the program draws.
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap);
    explicit TCanvas(QPainter& painter);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TColor BrushColor = clWhite;
    TColor PenColor = clBlack;
    TColor FontColor = clBlack;

    void FillRect(const TRect& rect);
    void DrawFocusRect(const TRect& rect);
    void InvertRect(const TRect& rect);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // 1:1 copy of source's rectangle src to (x, y).
    void CopyRect(int x, int y, const TBitmap& source, const TRect& src);
    // Stretched copy of source's rectangle src into dest.
    void StretchDraw(const TRect& dest, const TBitmap& source, const TRect& src);
    void Draw(int x, int y, TGraphic& graphic);
    void StretchDraw(const TRect& dest, TGraphic& graphic);
    // Draws image stretched into dest, blending its alpha over what is there.
    void DrawImage(const TRect& dest, const QImage& image);
    void TextOut(int x, int y, const std::string& text);
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Opaque text background in BrushColor (the default) or none.
    bool TextTransparent = false;

    TBitmap* Bitmap() const { return bitmap_; }
    // The painter of a widget canvas; on a device bitmap a painter over its pixels that lasts until
    // EndPaint or a change of the bitmap's size or format; null on other bitmaps.
    QPainter* Painter();
    void EndPaint();

private:
    template <class F> void Paint(const TRect& area, F&& draw);
    TBitmap* bitmap_ = nullptr;
    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> own_;
    QImage view_;
    TPoint pen_;
};

// Resolves a colour for drawing: system colours through the application palette.
QColor ToQColor(TColor color);
