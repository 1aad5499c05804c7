// Import of a large device bitmap with fewer than 256 colours into a GIF frame, and its encoding
// (run-length and LZW), against giflib's encoder writing the same indices.
#include "gif/GIFImage.h"
#include "platform/io/Streams.h"

#include <gif_lib.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Returns the shortest of the runs, the one least disturbed by other load. The work is executed
// repeats times, so whatever it captures must stand being overwritten by each run.
double Seconds(const std::function<void()>& run, int repeats = 3) {
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// A slice-like picture: flat areas, bands of a few colours and some noise; 200 colours in all.
std::unique_ptr<TBitmap> Picture(int width, int height) {
    auto bmp = std::make_unique<TBitmap>(width, height, pfDevice);
    // The seed restarts at the same value on each call, so a given size yields the same picture
    // every time and results stay comparable.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            int c;
            // The three bands of rows use separate index ranges: blocks 0 to 7, bands 8 to 107,
            // noise 108 to 199. Together they stay below 256, so one GIF palette can hold every
            // colour.
            if (y < height / 3)
                c = (x / 40 + y / 40) % 8; // blocks
            else if (y < 2 * height / 3)
                c = 8 + (x * 100 / width + y % 3) % 100; // bands
            else {
                // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used, 0 to
                // 255, and % 92 brings it to 0 to 91.
                seed = seed * 1664525u + 1013904223u;
                c = 108 + int(seed >> 24) % 92; // noise
            }
            // The third byte, 255 - c, differs for every c from 0 to 199, so two indices never
            // fall together into one colour.
            row[4 * x] = uint8_t(c * 37);
            row[4 * x + 1] = uint8_t(c * 11 + 3);
            row[4 * x + 2] = uint8_t(255 - c);
            row[4 * x + 3] = 0xFF;
        }
    }
    return bmp;
}

// giflib calls this for each piece of output. UserData is the vector passed to EGifOpen, and the
// returned count must equal length, or giflib takes it for a failed write.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Expects a frame with its own colour map and one index byte per pixel, rows packed at Width()
// bytes without padding.
size_t GiflibEncode(const TGIFSubImage& frame) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    const TGIFColorMap& table = *frame.LocalColorMap;
    // giflib accepts only colour maps whose size is a power of two, so the count is rounded up:
    // 200 colours go 2, 4, 8 and on to 256.
    int size = 2;
    while (size < table.Count)
        size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    for (int i = 0; i < table.Count; ++i)
        map->Colors[i] = GifColorType{table.Triplets[size_t(i)].Red, table.Triplets[size_t(i)].Green,
                                      table.Triplets[size_t(i)].Blue};
    // No global map is given; the palette travels with the image descriptor instead.
    EGifPutScreenDesc(gif, frame.Width(), frame.Height(), 8, 0, nullptr);
    EGifPutImageDesc(gif, 0, 0, frame.Width(), frame.Height(), false, map);
    std::vector<GifPixelType> line(frame.Width());
    for (int y = 0; y < frame.Height(); ++y) {
        // Each row is copied because EGifPutLine takes a writable buffer and masks the pixels in
        // place; the frame must stay unchanged for the next timed run. The copy is part of the
        // measured time.
        std::memcpy(line.data(), frame.PixelData.get() + size_t(y) * frame.Width(), line.size());
        EGifPutLine(gif, line.data(), frame.Width());
    }
    // Closing writes the GIF trailer and frees gif, so the size is complete only after it. giflib
    // keeps its own copy of the map, so ours is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out.size();
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("%-12s %10s %10s %10s %10s %12s %12s\n", "size", "import s", "ns/pixel", "RLE s", "LZW s",
                "giflib s", "bytes R/L/g");
    for (auto [w, h] : {std::pair{1000, 750}, std::pair{2000, 1500}, std::pair{4000, 3000}}) {
        auto bitmap = Picture(w, h);
        TGIFImage image;
        const double import = Seconds([&] { image.Assign(*bitmap); });
        // Fetched after the timed imports, so it refers to the frame left by the last Assign.
        const TGIFSubImage& frame = *image.Frames->GetSubImage(0);
        size_t rleBytes = 0, lzwBytes = 0, giflibBytes = 0;
        image.Compression = cmRunLength;
        const double rle = Seconds([&] {
            // A fresh stream for each run makes the byte count that of one encoding, not of all
            // repeats added up.
            TMemoryStream s;
            image.SaveToStream(s);
            rleBytes = size_t(s.Size());
        });
        image.Compression = cmLZW;
        const double lzw = Seconds([&] {
            TMemoryStream s;
            image.SaveToStream(s);
            lzwBytes = size_t(s.Size());
        });
        const double giflib = Seconds([&] { giflibBytes = GiflibEncode(frame); });
        // Seconds become nanoseconds per pixel: 0.012 s for 4000 x 3000 is 1 ns. The cast makes
        // the pixel count a double before multiplying.
        std::printf(
            "%5dx%-6d %10.3f %10.2f %10.3f %10.3f %12.3f %s\n", w, h, import, import * 1e9 / (double(w) * h),
            rle, lzw, giflib,
            (std::to_string(rleBytes) + "/" + std::to_string(lzwBytes) + "/" + std::to_string(giflibBytes))
                .c_str());
        // giflib is handed finished indices, so the import time is added on this side only: import
        // 0.10 and RLE 0.05 against giflib 0.10 give 1.50.
        if (w == 4000)
            std::printf("ratio to giflib: import+RLE %.2f, import+LZW %.2f (colours %d)\n",
                        (import + rle) / giflib, (import + lzw) / giflib, frame.LocalColorMap->Count);
    }
    return 0;
}
