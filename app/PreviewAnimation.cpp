#include "app/PreviewAnimation.h"

#include "gif/GIFImage.h"
#include "platform/AsciiCase.h"
#include "platform/Picture.h"

#include <QLabel>
#include <QPixmap>

namespace {

TGIFImage* Animated(TPicture* picture) {
    auto* gif = picture ? dynamic_cast<TGIFImage*>(picture->Graphic()) : nullptr;
    return gif && gif->Frames->Count() > 1 ? gif : nullptr;
}

bool IsGIF(const std::string& path) {
    return LowerAscii(PictureExtension(path)) == "gif";
}

} // namespace

TPreviewAnimation::TPreviewAnimation(QLabel& label, int size) : label_(label), size_(size) {}

TPreviewAnimation::~TPreviewAnimation() {
    Stop();
}

void TPreviewAnimation::Stop() {
    // Freeing the picture stops its painters and waits for them.
    picture_.reset();
}

bool TPreviewAnimation::Running() const {
    TGIFImage* gif = Animated(picture_.get());
    if (!gif) return false;
    std::lock_guard<std::recursive_mutex> lock(gif->PainterLock);
    return !gif->PainterList.empty();
}

bool TPreviewAnimation::Show(const std::string& path) {
    Stop();
    shown_ = 0;
    if (!IsGIF(path)) return false;
    auto picture = std::make_unique<TPicture>();
    picture->LoadFromFile(path);
    TGIFImage* gif = Animated(picture.get());
    if (!gif) return false;
    picture_ = std::move(picture);
    gif->DrawFlags = TGIFDrawFlags(GIFDefaultDrawFlags & ~(dfOnTarget | dfTile));
    // Each frame painted into the cached bitmap is shown.
    gif->OnChange = [this](TGIFObject*) { ShowFrame(); };
    TBitmap first(gif->Width(), gif->Height());
    if (!first.Empty()) gif->Draw(first.Canvas(), Rect(0, 0, first.Width(), first.Height()));
    ShowFrame();
    label_.setToolTip(QString("%1 x %2").arg(gif->Width()).arg(gif->Height()));
    return true;
}

void TPreviewAnimation::ShowFrame() {
    TGIFImage* gif = Animated(picture_.get());
    if (!gif || !gif->CachedBitmap || gif->CachedBitmap->Empty()) return;
    const QImage image = gif->CachedBitmap->AsQImage().copy();
    label_.setPixmap(
        QPixmap::fromImage(image.scaled(size_, size_, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ++shown_;
}
