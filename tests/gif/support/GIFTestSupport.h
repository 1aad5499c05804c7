#pragma once
// Helpers of the GIF file tests: building frames, writing and reading bytes, giflib as an
// independent decoder, and fixtures made at run time by Pillow and ImageMagick.
#include "gif/GIFImage.h"
#include "platform/io/Streams.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace giftest {

using Bytes = std::vector<uint8_t>;

// Parses "02 03 84 8F" into bytes.
Bytes Hex(const std::string& text);
std::string ToHex(const Bytes& bytes);

// A frame of width x height with a local table of colorCount distinct colours and the given pixels.
TGIFSubImage* AddFrame(TGIFImage& image, int width, int height, int colorCount, const Bytes& pixels,
                       int left = 0, int top = 0);
// Pixels of a deterministic pattern below colorCount: runs, noise and gradients.
Bytes PatternPixels(int width, int height, int colorCount, unsigned seed);

Bytes SaveToBytes(TGIFImage& image);
// Loads bytes into image; collects warnings into *warnings when given.
void LoadFromBytes(TGIFImage& image, const Bytes& bytes, std::vector<std::string>* warnings = nullptr);

// The image data that the encoder writes for one frame (code size byte to terminator).
Bytes EncodeFrame(TGIFCompression compression, int width, int height, int colorCount, const Bytes& pixels,
                  bool interlaced = false);
// Decodes image data into a fresh frame of width x height (no colour table needed).
Bytes DecodeFrame(const Bytes& data, int width, int height, bool interlaced = false,
                  std::vector<std::string>* warnings = nullptr);

// A GIF decoded by giflib: one entry per image with its pixels (rows de-interlaced).
struct GiflibFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlace = false;
    int LocalColors = 0;
    Bytes Pixels;
    Bytes LocalTable;          // red, green, blue per entry
    int TransparentIndex = -1; // from its graphic control block
    int Delay = 0;
};
struct GiflibImage {
    int Error = 0; // 0 when giflib read the whole file
    int ScreenWidth = 0, ScreenHeight = 0;
    int GlobalColors = 0;
    Bytes GlobalTable;
    std::vector<GiflibFrame> Frames;
};
GiflibImage DecodeWithGiflib(const Bytes& gif);

// Image data from codes of given widths: code size byte, sub-blocks of up to 255 bytes, terminator.
Bytes PackCodes(int codeSize, const std::vector<std::pair<int, int>>& codesAndWidths);

// A fresh temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path Path(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a command; true when it exited with 0.
bool Run(const std::string& command);
Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// Re-splits the image data of every frame of a well-formed GIF into sub-blocks of blockSize bytes.
Bytes Resplit(const Bytes& gif, int blockSize);

} // namespace giftest
