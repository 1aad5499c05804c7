#include "app/PreviewAnimation.h"
#include "app/ClientPicture.h"

#include "gif/GIFDrawSupport.h"
#include "gif/GIFImage.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/Picture.h"

#include <QLabel>
#include <QPixmap>

namespace {

// How often the label looks for a new frame on the preview's bitmap.
constexpr int PollMs = 15;

TGIFImage* Animated(TPicture* picture) {
    auto* gif = picture ? dynamic_cast<TGIFImage*>(picture->Graphic()) : nullptr;
    return gif && gif->Frames->Count() > 1 ? gif : nullptr;
}

const TBitmap* PixelsOf(TGraphic& graphic) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&graphic)) return bitmap;
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(&graphic)) return &jpeg->Bitmap();
    return nullptr;
}

} // namespace

QSize PreviewFit(int width, int height, int size) {
    if (width <= 0 || height <= 0 || size <= 0) return {};
    QSize fit(width, height);
    fit.scale(size, size, Qt::KeepAspectRatio);
    return fit.expandedTo(QSize(1, 1));
}

QImage PreviewImage(TGraphic& graphic, int size) {
    const QSize fit = PreviewFit(graphic.Width(), graphic.Height(), size);
    if (fit.isEmpty()) return {};
    if (const TBitmap* pixels = PixelsOf(graphic)) {
        // A device bitmap is scaled from its own memory; any other is sampled to twice the preview
        // first, so that no converted copy of the whole picture is made.
        const QImage source = pixels->PixelFormat() == pfDevice
                                  ? pixels->AsQImage()
                                  : SampledImage(*pixels, nullptr, 2 * fit.width(), 2 * fit.height());
        return source.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    DrawStill(&graphic);
    TBitmap bitmap(fit.width(), fit.height());
    graphic.Draw(bitmap.Canvas(), Rect(0, 0, fit.width(), fit.height()));
    return bitmap.AsQImage().copy();
}

TPreviewAnimation::TPreviewAnimation(QLabel& label, int size) : label_(label), size_(size) {
    poll_.setInterval(PollMs);
    QObject::connect(&poll_, &QTimer::timeout, [this] { ShowFrame(); });
}

TPreviewAnimation::~TPreviewAnimation() {
    Stop();
}

void TPreviewAnimation::Stop() {
    poll_.stop();
    // Freeing the picture stops its painters and waits for them; then their target can go.
    picture_.reset();
    target_.reset();
    last_ = QImage();
}

bool TPreviewAnimation::Running() const {
    TGIFImage* gif = Animated(picture_.get());
    if (!gif) return false;
    std::lock_guard<std::recursive_mutex> lock(gif->PainterLock);
    return !gif->PainterList.empty();
}

bool TPreviewAnimation::Show(std::unique_ptr<TPicture>& picture) {
    Stop();
    shown_ = 0;
    TGIFImage* gif = Animated(picture.get());
    if (!gif) return false;
    const QSize fit = PreviewFit(gif->Width(), gif->Height(), size_);
    if (fit.isEmpty()) return false;
    picture_ = std::move(picture);
    // Painted at the preview's size: the painter's buffers are that size, and no bitmap of the
    // logical screen is made.
    gif->DrawFlags = TGIFDrawFlags((GIFDefaultDrawFlags | dfOnTarget) & ~dfTile);
    target_ = std::make_unique<TBitmap>(fit.width(), fit.height());
    gif->Draw(target_->Canvas(), Rect(0, 0, fit.width(), fit.height()));
    ShowFrame();
    poll_.start();
    return true;
}

void TPreviewAnimation::ShowFrame() {
    if (!target_) return;
    const QImage now = target_->AsQImage();
    if (now != last_) {
        last_ = now.copy();
        label_.setPixmap(QPixmap::fromImage(last_));
        ++shown_;
    }
    if (!Running()) poll_.stop(); // the last frame stays
}
