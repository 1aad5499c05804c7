#pragma once
// The picture open dialog's preview: a picture drawn at the preview's size, whatever size it
// announces. An animated GIF plays there: its painter paints on a bitmap of the preview's size on
// its own thread, and the label shows each new frame. The painters stop when another file is
// shown, on Stop, and when the object goes.
#include <QImage>
#include <QSize>
#include <QTimer>
#include <memory>

class QLabel;
class TBitmap;
class TGraphic;
class TPicture;

// The size a picture of width x height takes in a preview of size x size: scaled to fit, keeping
// its aspect ratio, at least one pixel each way; empty for an empty picture.
QSize PreviewFit(int width, int height, int size);

// The picture at its preview size: a bitmap scaled smoothly from its own pixels, any other graphic
// drawn at that size on white (a GIF's first frame, without a painter). Null for an empty picture.
QImage PreviewImage(TGraphic& graphic, int size);

class TPreviewAnimation {
public:
    TPreviewAnimation(QLabel& label, int size);
    ~TPreviewAnimation();
    TPreviewAnimation(const TPreviewAnimation&) = delete;
    TPreviewAnimation& operator=(const TPreviewAnimation&) = delete;

    // Stops the animation shown so far; when picture is a GIF with more than one frame, takes it,
    // shows it animated and returns true; otherwise leaves it to the caller.
    bool Show(std::unique_ptr<TPicture>& picture);
    void Stop();
    bool Running() const;
    // Frames shown since Show.
    int FramesShown() const { return shown_; }

private:
    void ShowFrame();
    QLabel& label_;
    int size_;
    std::unique_ptr<TPicture> picture_;
    std::unique_ptr<TBitmap> target_; // painted by the picture's painter; freed after it
    QImage last_;
    QTimer poll_;
    int shown_ = 0;
};
