#pragma once
// Shared set-up of the generation tests: settings on a memory registry, grids laid out from lists of
// sizes, a temporary output folder, and independent decoders (Pillow for BMP and JPEG, giflib for GIF).
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "core/SliceWriter.h"
#include "platform/base/Exceptions.h"
#include "platform/graphics/Graphics.h"
#include "platform/registry/RegistryStore.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace gentest {

namespace fs = std::filesystem;

// A device picture whose pixels come from f(x, y) as 0x00RRGGBB.
inline std::unique_ptr<TBitmap> MakePicture(int w, int h, const std::function<uint32_t(int, int)>& f) {
    auto pic = std::make_unique<TBitmap>(w, h, pfDevice);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = pic->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            uint32_t c = f(x, y);
            row[4 * x + 0] = uint8_t(c);       // B
            row[4 * x + 1] = uint8_t(c >> 8);  // G
            row[4 * x + 2] = uint8_t(c >> 16); // R
            row[4 * x + 3] = 0;
        }
    }
    return pic;
}

// Every pixel tells where it is: red x, green y, blue the high bits of both.
inline uint32_t CoordColor(int x, int y) {
    return uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x >> 8) << 4 | (y >> 8));
}

// Gives the grid these data column widths and row heights (they must add up to its picture).
inline void Layout(TImageSliceGrid& g, const std::vector<int>& cols, const std::vector<int>& rows) {
    g.SetColCount(int(cols.size()) + 1);
    g.SetRowCount(int(rows.size()) + 1);
    for (size_t i = 0; i < cols.size(); ++i)
        g.SetColWidths(int(i) + 1, cols[i]);
    for (size_t i = 0; i < rows.size(); ++i)
        g.SetRowHeights(int(i) + 1, rows[i]);
    g.StoreCellSizes();
}

// Region of data cell (col, row), 1-based, from the size lists.
inline TRect Region(const std::vector<int>& cols, const std::vector<int>& rows, int col, int row) {
    int x = 0, y = 0;
    for (int i = 0; i < col - 1; ++i)
        x += cols[size_t(i)];
    for (int i = 0; i < row - 1; ++i)
        y += rows[size_t(i)];
    return Bounds(x, y, cols[size_t(col - 1)], rows[size_t(row - 1)]);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names of the entries of a folder.
inline std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

// Every regular file below a folder: its path below the folder -> its bytes.
inline std::map<std::string, std::string> FilesBelow(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
    return files;
}

// An RGB picture decoded by an outside decoder.
struct Decoded {
    std::string Format;
    int Width = 0;
    int Height = 0;
    bool Progressive = false;
    bool Interlaced = false;
    int Transparent = -1;          // GIF: transparent index, -1 without
    std::vector<uint32_t> Palette; // GIF: the frame's colour table as 0x00RRGGBB
    std::vector<uint8_t> RGB;      // Width * Height * 3
    uint32_t At(int x, int y) const {
        const uint8_t* p = &RGB[(size_t(y) * size_t(Width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Decodes files with Pillow (tests/tools/decode_image.py), in one run of the interpreter.
inline std::vector<Decoded> DecodeWithPillow(const std::vector<std::string>& files,
                                             const std::string& scratch) {
    QStringList args{QString(GRIDLOOM_SOURCE_DIR) + "/tests/tools/decode_image.py"};
    for (size_t i = 0; i < files.size(); ++i)
        args << QString::fromStdString(files[i])
             << QString::fromStdString(scratch + "/dec" + std::to_string(i));
    QProcess p;
    p.start("/usr/bin/python3", args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<Decoded> out;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string raw = ReadFile(scratch + "/dec" + std::to_string(i));
        Decoded d;
        size_t eol = raw.find('\n');
        if (eol == std::string::npos) {
            ADD_FAILURE() << "not decoded: " << files[i];
            out.push_back(d);
            continue;
        }
        std::istringstream head(raw.substr(0, eol));
        int prog = 0, inter = 0;
        head >> d.Format >> d.Width >> d.Height >> prog >> inter;
        d.Progressive = prog != 0;
        d.Interlaced = inter != 0;
        d.RGB.assign(raw.begin() + long(eol) + 1, raw.end());
        EXPECT_EQ(d.RGB.size(), size_t(d.Width) * size_t(d.Height) * 3) << files[i];
        out.push_back(std::move(d));
    }
    return out;
}

// Decodes the first frame of a GIF with giflib.
inline Decoded DecodeGIF(const std::string& path) {
    Decoded d;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) {
        ADD_FAILURE() << "giflib cannot open " << path << ": " << GifErrorString(err);
        return d;
    }
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        ADD_FAILURE() << "giflib cannot read " << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &err);
        return d;
    }
    const SavedImage& im = gif->SavedImages[0];
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    d.Format = "GIF";
    d.Width = im.ImageDesc.Width;
    d.Height = im.ImageDesc.Height;
    d.Interlaced = im.ImageDesc.Interlace;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) d.Transparent = gcb.TransparentColor;
    if (map)
        for (int i = 0; i < map->ColorCount; ++i)
            d.Palette.push_back(uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 |
                                map->Colors[i].Blue);
    for (int i = 0; i < d.Width * d.Height; ++i) {
        uint32_t c = d.Palette.at(im.RasterBits[i]);
        d.RGB.push_back(uint8_t(c >> 16));
        d.RGB.push_back(uint8_t(c >> 8));
        d.RGB.push_back(uint8_t(c));
    }
    DGifCloseFile(gif, &err);
    return d;
}

// Compares a decoded picture with a region of the picture; returns the first difference or "".
inline std::string SameAsRegion(const Decoded& d, const TBitmap& pic, const TRect& r) {
    if (d.Width != r.Width() || d.Height != r.Height())
        return "size " + std::to_string(d.Width) + "x" + std::to_string(d.Height);
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const uint8_t* p = pic.ScanLine(r.Top + y) + 4 * (r.Left + x);
            uint32_t want = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (d.At(x, y) != want) return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    return "";
}

// The number of encoder threads for a scope.
class ThreadsScope {
public:
    explicit ThreadsScope(int threads) : saved_(SliceEncoderThreads) { SliceEncoderThreads = threads; }
    ~ThreadsScope() { SliceEncoderThreads = saved_; }

private:
    int saved_;
};

// Settings on a memory registry, a fresh output folder, and grids owned by the test.
class GenerateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentUserRegistry(std::make_shared<TRegistryStore>());
        saved_ = TranchelOptions;
        options_ = std::make_unique<TTranchelOptions>(1024, 768);
        TranchelOptions = options_.get();
        ASSERT_TRUE(tmp_.isValid());
        Out = tmp_.path().toStdString() + "/out";
        fs::create_directory(Out);
        Scratch = tmp_.path().toStdString() + "/scratch";
        fs::create_directory(Scratch);
    }
    void TearDown() override {
        grids_.clear();
        TranchelOptions = saved_;
        options_.reset();
        SetCurrentUserRegistry(nullptr);
    }
    TTranchelOptions& Options() { return *options_; }

    TImageSliceGrid& NewGrid(const TBitmap& picture, const std::vector<int>& cols,
                             const std::vector<int>& rows) {
        grids_.push_back(std::make_unique<TImageSliceGrid>(nullptr));
        TImageSliceGrid& g = *grids_.back();
        g.SetImage(picture);
        Layout(g, cols, rows);
        return g;
    }
    // Makes data cell (row, col) a sub-document laid out with the sizes.
    TImageSliceGrid& SubDoc(TImageSliceGrid& g, int row, int col, const std::vector<int>& cols,
                            const std::vector<int>& rows) {
        g.AddSubDocument(row, col, nullptr);
        TImageSliceGrid* sub = g.CellContents[size_t(row)][size_t(col)].SubDoc;
        EXPECT_NE(sub, nullptr);
        Layout(*sub, cols, rows);
        return *sub;
    }

    std::string Out;
    std::string Scratch;

private:
    QTemporaryDir tmp_;
    TTranchelOptions* saved_ = nullptr;
    std::unique_ptr<TTranchelOptions> options_;
    std::vector<std::unique_ptr<TImageSliceGrid>> grids_;
};

} // namespace gentest
