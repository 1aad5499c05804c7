#include "core/Options.h"

#include <algorithm>

TTranchelOptions* TranchelOptions = nullptr;

TTranchelOptions::TTranchelOptions(int screenWidth, int screenHeight)
    : MainFormRight(screenWidth - 10), MainFormBottom(screenHeight - 100) {
    LoadFromRegistry();
}

TTranchelOptions::~TTranchelOptions() {
    if (!savedAtEnd_) SaveToRegistry();
}

std::string TTranchelOptions::SaveAtEnd() noexcept {
    SaveToRegistry();
    savedAtEnd_ = true;
    return std::move(saveError_);
}

void TTranchelOptions::SetImageRoot(const std::string& value) {
    if (value == ImageRoot) return;
    ImageRoot = value;
    while (!ImageRoot.empty() && (ImageRoot.back() == '/' || ImageRoot.back() == '\\'))
        ImageRoot.pop_back();
}

void TTranchelOptions::SetMainFormBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    MainFormTop = top;
    MainFormLeft = left;
    MainFormRight = width;
    MainFormBottom = height;
}

void TTranchelOptions::AddPrevDoc(const std::string& path) {
    // File names here are case-sensitive: only the identical path is the same document.
    if (std::find(PrevDocs.begin(), PrevDocs.end(), path) != PrevDocs.end()) return;
    // The oldest entries go at once: a list read from the registry has no length limit.
    if (PrevDocs.size() >= MaxPrevDocs)
        PrevDocs.erase(PrevDocs.begin(), PrevDocs.end() - static_cast<std::ptrdiff_t>(MaxPrevDocs - 1));
    PrevDocs.push_back(path);
}
