// Copying one GIF image into another.
#include "gif/GIFImage.h"

void TGIFImage::Assign(const TGIFImage* source) {
    // Without this test, Clear would empty the source before it is copied.
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    Clear();
    // The source's progress and warning events serve for the time of the copy.
    OnProgress = source->OnProgress;
    // Both events are null after the copy, on failure too, so handlers this image had before are
    // not kept.
    OnWarning = source->OnWarning;
    Progress(this, psStarting, 0, false, sProgressCopying);
    try {
        // The header comes first so that the screen already has the source's size; frames that fit
        // it then pass through Add without growing it or warning.
        Header->Assign(*source->Header);
        PainterPriority = source->PainterPriority;
        BackdropColor = source->BackdropColor;
        DrawFlags = source->DrawFlags;
        ReductionMethod = source->ReductionMethod;
        DitherKind = source->DitherKind;
        const int count = source->Frames->Count();
        for (int i = 0; i < count; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(*source->Frames->GetSubImage(i));
            // This is the image's Add, which takes ownership; a frame whose copy fails is never
            // listed.
            Add(std::move(frame));
            Progress(this, psRunning, ProgressPercent(i + 1, count), false, sProgressCopying);
        }
    } catch (...) {
        Progress(this, psEnding, 0, false, sProgressCopying);
        OnProgress = nullptr;
        OnWarning = nullptr;
        throw;
    }
    Progress(this, psEnding, 100, false, sProgressCopying);
    OnProgress = nullptr;
    OnWarning = nullptr;
}
