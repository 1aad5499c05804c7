/*
 * Draws shapes, images and text onto either a bitmap or a painter supplied by the caller; the
 * constructor fixes which, and exactly one of bitmap_ and painter_ is set from then on. Fills,
 * inversions and 1:1 copies work on bitmap rows directly, going through 32-bit RGB where the
 * format needs it. Lines, scaled images and text go through Paint, which finds or makes a suitable
 * QPainter. Painter() keeps one open on a device bitmap until EndPaint, and Paint reuses it
 * meanwhile.
 */
#include "platform/graphics/Graphics.h"
#include "platform/graphics/PixelRows.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

using namespace pixelrows;

namespace {

// Right and Bottom lie one past the last pixel, unlike QRect's own right() and bottom(), so the
// size is passed, not the corners.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

uint32_t Argb(TColor c) {
    return IsSystemColor(c) ? ToQColor(c).rgb() : FromColor(c);
}

// A rectangle wholly outside comes back inverted: columns 120 to 130 in a width of 100 give Left
// 120 and Right 100. Callers test IsEmpty before they size a buffer from it.
TRect Clip(const TRect& r, int width, int height) {
    return TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width),
                 std::min(r.Bottom, height)};
}

// Applies f to every pixel of rect (clipped), row by row, through the RGB form of the format.
template <class F> void ForPixels(TBitmap& bmp, const TRect& rect, F&& f) {
    TRect r = Clip(rect, bmp.Width(), bmp.Height());
    if (r.IsEmpty()) return;
    NearestIndex nearest(bmp.Palette());
    std::vector<uint32_t> row(static_cast<size_t>(r.Width()));
    for (int y = r.Top; y < r.Bottom; ++y) {
        uint8_t* line = bmp.ScanLine(y);
        Decode(line, bmp.PixelFormat(), bmp.Palette(), r.Left, r.Width(), row.data());
        for (int x = r.Left; x < r.Right; ++x)
            f(x, y, row[size_t(x - r.Left)]);
        // f changes the pixels in row, not in the bitmap; the whole span is written back, pixels f
        // left alone included.
        Encode(line, bmp.PixelFormat(), &nearest, r.Left, r.Width(), row.data());
    }
}

// The part src of a bitmap as an image: a view for device bitmaps, else only that part converted.
// src becomes the rectangle to use within the returned image.
QImage RegionImage(const TBitmap& bmp, TRect& src) {
    if (bmp.PixelFormat() == pfDevice) return bmp.AsQImage();
    TRect r = Clip(src, bmp.Width(), bmp.Height());
    if (r.IsEmpty()) return QImage();
    QImage img(r.Width(), r.Height(), QImage::Format_RGB32);
    for (int y = r.Top; y < r.Bottom; ++y)
        Decode(bmp.ScanLine(y), bmp.PixelFormat(), bmp.Palette(), r.Left, r.Width(),
               reinterpret_cast<uint32_t*>(img.scanLine(y - r.Top)));
    // src is shifted but not cut, which keeps the scale between it and the destination: columns 20
    // to 120 of a bitmap 100 wide give an image 80 wide and a src of 0 to 100.
    src = TRect{src.Left - r.Left, src.Top - r.Top, src.Right - r.Left, src.Bottom - r.Top};
    return img;
}

} // namespace

TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(&bitmap) {}

TCanvas::TCanvas(QPainter& painter) : painter_(&painter) {}

// Members are destroyed in reverse order of declaration, which would take view_ away before the
// painter on it, so the painter is ended here first.
TCanvas::~TCanvas() {
    EndPaint();
}

QPainter* TCanvas::Painter() {
    if (painter_) return painter_;
    if (own_) return own_.get();
    view_ = bitmap_->ImageView();
    if (view_.isNull()) return nullptr;
    own_ = std::make_unique<QPainter>(&view_);
    return own_.get();
}

void TCanvas::EndPaint() {
    own_.reset();
    view_ = QImage();
}

// Runs draw with a painter over area: the widget's painter, a painter on a device bitmap's memory,
// or, for other formats, a painter on an RGB copy of the area that is converted back afterwards.
template <class F> void TCanvas::Paint(const TRect& area, F&& draw) {
    if (painter_) {
        draw(*painter_);
        return;
    }
    if (own_) {
        draw(*own_);
        return;
    }
    if (bitmap_->PixelFormat() == pfDevice) {
        QImage view = bitmap_->ImageView();
        if (view.isNull()) return;
        QPainter p(&view);
        draw(p);
        return;
    }
    // What draw paints outside area is lost on this path, so callers must pass an area that covers
    // everything they draw.
    TRect r = Clip(area, bitmap_->Width(), bitmap_->Height());
    if (r.IsEmpty()) return;
    QImage img(r.Width(), r.Height(), QImage::Format_RGB32);
    TPixelFormat format = bitmap_->PixelFormat();
    for (int y = r.Top; y < r.Bottom; ++y)
        Decode(bitmap_->ScanLine(y), format, bitmap_->Palette(), r.Left, r.Width(),
               reinterpret_cast<uint32_t*>(img.scanLine(y - r.Top)));
    {
        // The inner block ends the painter before img is read back.
        QPainter p(&img);
        // Lets draw keep using bitmap coordinates: with r.Left at 40, x 45 lands in column 5 of
        // img.
        p.translate(-r.Left, -r.Top);
        draw(p);
    }
    NearestIndex nearest(bitmap_->Palette());
    for (int y = r.Top; y < r.Bottom; ++y)
        Encode(bitmap_->ScanLine(y), format, &nearest, r.Left, r.Width(),
               reinterpret_cast<const uint32_t*>(img.constScanLine(y - r.Top)));
}

void TCanvas::FillRect(const TRect& rect) {
    if (!bitmap_) {
        painter_->fillRect(ToQRect(rect), ToQColor(BrushColor));
        return;
    }
    TRect r = Clip(rect, bitmap_->Width(), bitmap_->Height());
    if (r.IsEmpty()) return;
    uint32_t c = Argb(BrushColor);
    std::vector<uint32_t> row(static_cast<size_t>(r.Width()), c);
    NearestIndex nearest(bitmap_->Palette());
    for (int y = r.Top; y < r.Bottom; ++y)
        Encode(bitmap_->ScanLine(y), bitmap_->PixelFormat(), &nearest, r.Left, r.Width(), row.data());
}

// A dotted frame drawn by inverting every other pixel of the border; drawing it twice removes it.
void TCanvas::DrawFocusRect(const TRect& rect) {
    if (rect.IsEmpty()) return;
    // Counted from the corner of the unclipped rect, so the dots stay put when part of the frame
    // is off the bitmap.
    auto dotted = [&rect](int x, int y) { return ((x - rect.Left) + (y - rect.Top)) % 2 == 0; };
    // The border as four clipped strips, without corners twice.
    TRect strips[4] = {Rect(rect.Left, rect.Top, rect.Right, rect.Top + 1),
                       Rect(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom),
                       Rect(rect.Left, rect.Top + 1, rect.Left + 1, rect.Bottom - 1),
                       Rect(rect.Right - 1, rect.Top + 1, rect.Right, rect.Bottom - 1)};
    // No strip may cover another, or its dots would be inverted back. At height 1 the bottom strip
    // is the top one again, so only the first is drawn; at width 1 the right strip equals the
    // left, so the fourth is dropped.
    int count = rect.Height() == 1 ? 1 : rect.Width() == 1 ? 3 : 4;
    if (!bitmap_) {
        QPainter& p = *painter_;
        p.save();
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (int i = 0; i < count; ++i)
            for (int y = strips[i].Top; y < strips[i].Bottom; ++y)
                for (int x = strips[i].Left; x < strips[i].Right; ++x)
                    if (dotted(x, y)) p.fillRect(x, y, 1, 1, Qt::white);
        p.restore();
        return;
    }
    for (int i = 0; i < count; ++i)
        ForPixels(*bitmap_, strips[i], [&](int x, int y, uint32_t& px) {
            if (dotted(x, y)) px ^= 0x00FFFFFFu;
        });
}

void TCanvas::InvertRect(const TRect& rect) {
    if (!bitmap_) {
        painter_->save();
        painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter_->fillRect(ToQRect(rect), Qt::white);
        painter_->restore();
        return;
    }
    ForPixels(*bitmap_, rect, [](int, int, uint32_t& px) { px ^= 0x00FFFFFFu; });
}

void TCanvas::MoveTo(int x, int y) {
    pen_ = TPoint{x, y};
}

void TCanvas::LineTo(int x, int y) {
    TPoint from = pen_;
    // One pixel of margin on each side, and Right and Bottom are exclusive: a line from x 3 to 10
    // gives 2 to 12, which is columns 2 to 11.
    TRect area = Rect(std::min(from.X, x) - 1, std::min(from.Y, y) - 1, std::max(from.X, x) + 2,
                      std::max(from.Y, y) + 2);
    Paint(area, [&](QPainter& p) {
        p.save();
        // Width 0 makes a cosmetic pen, one pixel wide whatever the painter's scale.
        p.setPen(QPen(ToQColor(PenColor), 0));
        p.drawLine(from.X, from.Y, x, y);
        p.restore();
    });
    pen_ = TPoint{x, y};
}

void TCanvas::CopyRect(int x, int y, const TBitmap& source, const TRect& src) {
    if (!bitmap_) {
        TRect part = src;
        QImage image = RegionImage(source, part);
        if (!image.isNull()) painter_->drawImage(QPoint(x, y), image, ToQRect(part));
        return;
    }
    // Rows are copied top to bottom, so a copy to one row further down would read rows it had just
    // written. The second call gets a different object and does not come back here.
    if (&source == bitmap_) { // overlapping copy within one bitmap
        TBitmap copy;
        copy.Assign(source);
        CopyRect(x, y, copy, src);
        return;
    }
    // Clip against both bitmaps.
    TRect s = src;
    // The offset is taken before clipping, so both sides stay in step. Columns 10 to 30 copied to
    // x -5 give dx -15; d is cut to 0 to 15, and sx becomes 15.
    int dx = x - s.Left, dy = y - s.Top;
    s = Clip(s, source.Width(), source.Height());
    TRect d =
        Clip(Rect(s.Left + dx, s.Top + dy, s.Right + dx, s.Bottom + dy), bitmap_->Width(), bitmap_->Height());
    if (d.IsEmpty()) return;
    int sx = d.Left - dx, w = d.Width();
    TPixelFormat sf = source.PixelFormat(), df = bitmap_->PixelFormat();
    int bpp = TBitmap::BitsPerPixel(df);
    // Bytes can be copied as they are only if the formats match and each pixel starts on a byte,
    // which rules out 1 and 4 bits. At 8 bits the bytes are indices, so the palettes must be equal
    // too.
    bool raw = sf == df && bpp >= 8 && (bpp > 8 || source.Palette() == bitmap_->Palette());
    NearestIndex nearest(bitmap_->Palette());
    std::vector<uint32_t> row(raw ? 0 : static_cast<size_t>(w));
    for (int yy = d.Top; yy < d.Bottom; ++yy) {
        const uint8_t* from = source.ScanLine(yy - dy);
        uint8_t* to = bitmap_->ScanLine(yy);
        if (raw) {
            std::memcpy(to + int64_t(d.Left) * bpp / 8, from + int64_t(sx) * bpp / 8,
                        size_t(int64_t(w) * bpp / 8));
        } else {
            Decode(from, sf, source.Palette(), sx, w, row.data());
            Encode(to, df, &nearest, d.Left, w, row.data());
        }
    }
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& source, const TRect& src) {
    if (dest.IsEmpty() || src.IsEmpty()) return;
    // Equal sizes need no scaling, so the rows are copied without a painter.
    if (bitmap_ && dest.Width() == src.Width() && dest.Height() == src.Height()) {
        CopyRect(dest.Left, dest.Top, source, src);
        return;
    }
    TRect part = src;
    QImage image = RegionImage(source, part);
    if (image.isNull()) return;
    Paint(dest, [&](QPainter& p) { p.drawImage(ToQRect(dest), image, ToQRect(part)); });
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
    graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& dest, TGraphic& graphic) {
    graphic.Draw(*this, dest);
}

void TCanvas::DrawImage(const TRect& dest, const QImage& image) {
    if (dest.IsEmpty() || image.isNull()) return;
    Paint(dest, [&](QPainter& p) { p.drawImage(ToQRect(dest), image); });
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    QString s = QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    QFont font;
    QFontMetrics fm(font);
    // Also the box filled behind opaque text.
    TRect area = Bounds(x, y, fm.horizontalAdvance(s) + 1, fm.height());
    Paint(area, [&](QPainter& p) {
        p.save();
        p.setFont(font);
        if (!TextTransparent) p.fillRect(ToQRect(area), ToQColor(BrushColor));
        p.setPen(ToQColor(FontColor));
        // drawText takes the baseline, while y is the top of the text: y 20 with an ascent of 12
        // draws at 32.
        p.drawText(x, y + fm.ascent(), s);
        p.restore();
    });
}

TColor TCanvas::Pixel(int x, int y) const {
    // A painter cannot be read back, so a painter canvas gives -1, as a bitmap does outside its
    // picture.
    return bitmap_ ? bitmap_->GetPixel(x, y) : -1;
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    if (bitmap_) {
        bitmap_->SetPixel(x, y, color);
        return;
    }
    painter_->fillRect(x, y, 1, 1, ToQColor(color));
}
