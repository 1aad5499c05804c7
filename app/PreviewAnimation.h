#pragma once
// An animated GIF in the picture open dialog's preview: the picture's painter animates its cached
// bitmap on its own thread and every frame it paints is shown in the label, scaled. The painters
// stop when another file is shown, on Stop, and when the object goes.
#include <memory>
#include <string>

class QLabel;
class TPicture;

class TPreviewAnimation {
public:
    TPreviewAnimation(QLabel& label, int size);
    ~TPreviewAnimation();
    TPreviewAnimation(const TPreviewAnimation&) = delete;
    TPreviewAnimation& operator=(const TPreviewAnimation&) = delete;

    // Stops the animation shown so far; when path is a GIF with more than one frame, shows it
    // animated and returns true. A damaged file raises its error.
    bool Show(const std::string& path);
    void Stop();
    bool Running() const;
    // Frames shown since Show.
    int FramesShown() const { return shown_; }

private:
    void ShowFrame();
    QLabel& label_;
    int size_;
    std::unique_ptr<TPicture> picture_;
    int shown_ = 0;
};
