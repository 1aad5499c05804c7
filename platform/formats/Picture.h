#pragma once
// Pictures loaded by file extension from a registry of graphic classes.
#include "platform/graphics/Graphics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Registers (or replaces) the graphic class for an extension, given without the dot; ASCII letter
// case is ignored. The program's own formats "bmp", "jpg", "jpeg" and "ico" are always there; a
// picture is loaded to be shown, so a bitmap file is read into device pixels.
void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicFactory factory);
void UnregisterFileFormat(const std::string& extension);

struct TFileFormat {
    std::string Extension; // lower case, no dot
    std::string Description;
};
// In registration order.
std::vector<TFileFormat> RegisteredFileFormats();
// "All (*.bmp;*.jpg;...)|*.bmp;*.jpg;...|Description (*.ext)|*.ext|..." for a file dialog.
std::string GraphicFilter();

// The extension of path as written, without the dot: the part after the last dot of the file name
// ("" when the file name has none; a dot in a folder name does not count).
std::string PictureExtension(const std::string& path);

class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Picks the class by extension: "Unknown picture file extension (.%s)" when none is registered;
    // a damaged file fails with that class's message. On failure the picture keeps what it held.
    void LoadFromFile(const std::string& path);
    TGraphic* Graphic() const { return graphic_.get(); }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // Draws the graphic stretched into rect (nothing when empty).
    void Draw(TCanvas& canvas, const TRect& rect);

private:
    std::unique_ptr<TGraphic> graphic_;
};
