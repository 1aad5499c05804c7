/*
 * Builds test images, turns them into bytes and back, and offers a second opinion on the result
 * from giflib. The usual path runs from PatternPixels through AddFrame and SaveToBytes to
 * LoadFromBytes or DecodeWithGiflib, the latter by way of a file in a TempDir. EncodeFrame and
 * DecodeFrame leave out the file structure and handle the compressed data of a single frame.
 * PackCodes and Resplit lay out sub-blocks by hand, so a reader can be fed data cut up differently
 * from what an encoder writes. The helpers share no state between calls.
 */
#include "gif/support/GIFTestSupport.h"

#include "gif/GIFExtensions.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace giftest {

// Tokens are separated by white space and read in base 16. A token that does not start as a number
// makes stoul throw, a value above FF keeps only its low byte, and empty text gives no bytes.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string token;
    while (in >> token)
        out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& bytes) {
    std::string out;
    // Two digits and the terminating zero need three of the four characters.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

// The red part equals the index, so up to 256 colours stay distinct: entry 40 is (40, 215, 24), as
// 280 wraps to 24. The returned pointer does not own the frame and is good only while the image
// keeps it.
TGIFSubImage* AddFrame(TGIFImage& image, int width, int height, int colorCount, const Bytes& pixels, int left,
                       int top) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetLeft(uint16_t(left));
    frame->SetTop(uint16_t(top));
    frame->SetWidth(uint16_t(width));
    frame->SetHeight(uint16_t(height));
    for (int i = 0; i < colorCount; ++i)
        frame->LocalColorMap->AddUnique(RGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
    // The size is set before this call, which takes no arguments and so can only go by the frame
    // itself. The pixels given must not outnumber width x height; an empty vector leaves the new
    // buffer as allocated.
    frame->AllocatePixels();
    if (!pixels.empty()) std::copy(pixels.begin(), pixels.end(), frame->PixelData.get());
    // The pointer is taken before the move, which leaves the unique_ptr empty.
    TGIFSubImage* result = frame.get();
    image.Add(std::move(frame));
    return result;
}

// The colour count must be 1 to 256: zero would divide by zero and more would wrap in a byte. The
// C++ standard fixes the output of mt19937, and plain % is used on it, so a seed gives the same
// pixels with any library.
Bytes PatternPixels(int width, int height, int colorCount, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes pixels(static_cast<size_t>(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t v;
            // The kind changes every 7 rows and the seed shifts the start. With seed 3, rows 0 to
            // 6 are one long run and rows 7 to 13 are noise.
            const int band = (y / 7 + seed) % 4;
            if (band == 0)
                v = uint8_t(rng() % colorCount); // noise
            else if (band == 1)
                v = uint8_t((x / 13) % colorCount); // runs
            else if (band == 2)
                v = uint8_t((x + y) % colorCount); // gradient
            else
                v = uint8_t(colorCount - 1); // one long run
            pixels[size_t(y) * width + x] = v;
        }
    return pixels;
}

Bytes SaveToBytes(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

// Warnings are appended without clearing the vector. The handler stays on the image after the call
// and holds the bare pointer, so the vector must live as long as the image may still warn.
void LoadFromBytes(TGIFImage& image, const Bytes& bytes, std::vector<std::string>* warnings) {
    if (warnings)
        image.OnWarning = [warnings](TGIFObject*, uint8_t, const std::string& text) {
            warnings->push_back(text);
        };
    TBytesReadStream stream(bytes.data(), int64_t(bytes.size()));
    image.LoadFromStream(stream);
}

// Calls Compress on the frame directly, so the result has no file header, descriptor or colour
// table. Pixels are given from top to bottom even for an interlaced frame.
Bytes EncodeFrame(TGIFCompression compression, int width, int height, int colorCount, const Bytes& pixels,
                  bool interlaced) {
    TGIFImage image;
    image.Compression = compression;
    TGIFSubImage* frame = AddFrame(image, width, height, colorCount, pixels);
    frame->SetInterlaced(interlaced);
    TMemoryStream stream;
    frame->Compress(stream);
    return stream.Bytes();
}

Bytes DecodeFrame(const Bytes& data, int width, int height, bool interlaced,
                  std::vector<std::string>* warnings) {
    TGIFImage image;
    if (warnings)
        image.OnWarning = [warnings](TGIFObject*, uint8_t, const std::string& text) {
            warnings->push_back(text);
        };
    // The frame only refers to the image and is not added to it. Declared after the image, it is
    // destroyed before it. Size and row order must be set before Decompress, as the compressed
    // data carries neither.
    TGIFSubImage frame(&image);
    frame.SetWidth(uint16_t(width));
    frame.SetHeight(uint16_t(height));
    frame.SetInterlaced(interlaced);
    TBytesReadStream stream(data.data(), int64_t(data.size()));
    frame.Decompress(stream);
    if (!frame.PixelData) return {};
    return Bytes(frame.PixelData.get(), frame.PixelData.get() + frame.PixelDataSize);
}

namespace {
Bytes TableBytes(const ColorMapObject* map) {
    Bytes out;
    if (!map) return out;
    for (int i = 0; i < map->ColorCount; ++i) {
        out.push_back(map->Colors[i].Red);
        out.push_back(map->Colors[i].Green);
        out.push_back(map->Colors[i].Blue);
    }
    return out;
}
} // namespace

// Codes go in from the lowest bit up, as GIF wants. Code size 2 with codes 4, 1 and 5 of 3 bits
// each gives 4 + (1 << 3) + (5 << 6) = 0x14C, so the output is 02 02 4C 01 00. A code is not
// masked, so it must fit its width or it spills into the next one.
Bytes PackCodes(int codeSize, const std::vector<std::pair<int, int>>& codesAndWidths) {
    Bytes packed;
    uint32_t bits = 0;
    int count = 0;
    for (auto [code, width] : codesAndWidths) {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) packed.push_back(uint8_t(bits));
    Bytes out{uint8_t(codeSize)};
    // The length is one byte, hence at most 255 per block: 300 bytes become blocks of 255 and 45.
    // An empty block is not written here, since a zero length ends the data.
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + i, packed.begin() + i + n);
    }
    out.push_back(0);
    return out;
}

GiflibImage DecodeWithGiflib(const Bytes& gif) {
    TempDir dir;
    const auto path = dir.Path("check.gif");
    WriteFile(path, gif);
    GiflibImage result;
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    if (!file) {
        // The fallback of -1 keeps Error nonzero even when giflib names no reason.
        result.Error = error ? error : -1;
        return result;
    }
    // A failure does not end the function: the images giflib has stored so far are still copied,
    // so Error and Frames can both be set.
    if (DGifSlurp(file) != GIF_OK) result.Error = file->Error ? file->Error : -1;
    result.ScreenWidth = file->SWidth;
    result.ScreenHeight = file->SHeight;
    result.GlobalColors = file->SColorMap ? file->SColorMap->ColorCount : 0;
    result.GlobalTable = TableBytes(file->SColorMap);
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& saved = file->SavedImages[i];
        GiflibFrame frame;
        frame.Left = saved.ImageDesc.Left;
        frame.Top = saved.ImageDesc.Top;
        frame.Width = saved.ImageDesc.Width;
        frame.Height = saved.ImageDesc.Height;
        frame.Interlace = saved.ImageDesc.Interlace;
        frame.LocalColors = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap->ColorCount : 0;
        frame.LocalTable = TableBytes(saved.ImageDesc.ColorMap);
        if (saved.RasterBits)
            frame.Pixels.assign(saved.RasterBits, saved.RasterBits + size_t(frame.Width) * frame.Height);
        GraphicsControlBlock gcb;
        // Without a graphic control block this call fails, and the frame keeps index -1 and delay
        // 0.
        if (DGifSavedExtensionToGCB(file, i, &gcb) == GIF_OK) {
            frame.TransparentIndex = gcb.TransparentColor;
            frame.Delay = gcb.DelayTime;
        }
        result.Frames.push_back(std::move(frame));
    }
    // Closing frees giflib's tables and rasters, so everything must have been copied into result
    // by now.
    DGifCloseFile(file, &error);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gridloom-gif-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters in place, so it needs a writable
    // buffer and pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed deletion there instead of throwing from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {
// Takes the position of a length byte and returns the one after the zero terminator: for 02 AA BB
// 00 at 10 the result is 14.
size_t SkipBlocks(const Bytes& gif, size_t pos) {
    while (pos < gif.size() && gif[pos] != 0)
        pos += 1 + gif[pos];
    return pos + 1;
}
} // namespace

// The block size must be 1 to 255: zero would never advance the loop and more does not fit the
// length byte. The first 13 bytes are the signature (6) and the screen descriptor (7).
Bytes Resplit(const Bytes& gif, int blockSize) {
    Bytes out(gif.begin(), gif.begin() + 13);
    size_t pos = 13;
    if (gif[10] & 0x80) {
        // The low three bits n stand for 2^(n+1) entries of three bytes, so n = 3 gives 3 << 4 =
        // 48 bytes for 16 colours.
        const size_t table = 3u << ((gif[10] & 7) + 1);
        out.insert(out.end(), gif.begin() + 13, gif.begin() + 13 + table);
        pos += table;
    }
    while (pos < gif.size()) {
        const uint8_t kind = gif[pos];
        if (kind == 0x21) {
            // Skips the introducer and the label; what follows in an extension is a chain of
            // sub-blocks, copied unchanged.
            const size_t end = SkipBlocks(gif, pos + 2);
            out.insert(out.end(), gif.begin() + pos, gif.begin() + end);
            pos = end;
        } else if (kind == 0x2C) {
            size_t header = 10;
            if (gif[pos + 9] & 0x80) header += 3u << ((gif[pos + 9] & 7) + 1);
            out.insert(out.end(), gif.begin() + pos, gif.begin() + pos + header + 1); // with code size
            pos += header + 1;
            // The payload is joined first and cut anew afterwards, because old and new block
            // borders need not coincide.
            Bytes data;
            while (gif[pos] != 0) {
                data.insert(data.end(), gif.begin() + pos + 1, gif.begin() + pos + 1 + gif[pos]);
                pos += 1 + gif[pos];
            }
            ++pos;
            for (size_t i = 0; i < data.size(); i += size_t(blockSize)) {
                const size_t n = std::min(size_t(blockSize), data.size() - i);
                out.push_back(uint8_t(n));
                out.insert(out.end(), data.begin() + i, data.begin() + i + n);
            }
            out.push_back(0);
        } else {
            // Any other byte, such as the trailer 0x3B, ends the walk, and the rest is copied as
            // it stands.
            out.insert(out.end(), gif.begin() + pos, gif.end());
            break;
        }
    }
    return out;
}

} // namespace giftest
