// Slice generation against ImageMagick: a 6000 x 4000 picture cut into 10 x 10 slices of 600 x 400,
// written as BMP, JPEG at quality 90 and GIF (a 256-colour picture), by GenerateImages and by
// "/usr/bin/convert IN -crop 600x400 +repage OUT" in the same run. Prints seconds and ratios.
//
//     generate_bench [repeats]   (default 3; the best time of the repeats counts)
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "platform/Graphics.h"
#include "platform/RegistryStore.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The crop size given to convert is the literal 600x400, which is W / 10 by H / 10. Changing
// either constant means changing that text too, or the two sides cut different slices.
constexpr int W = 6000;
constexpr int H = 4000;

// f returns a colour as 0xRRGGBB, stored with blue first: 0x102030 becomes the bytes 30 20 10 00.
std::unique_ptr<TBitmap> MakePicture(const std::function<uint32_t(int, int)>& f) {
    auto pic = std::make_unique<TBitmap>(W, H, pfDevice);
    for (int y = 0; y < H; ++y) {
        uint8_t* row = pic->ScanLine(y);
        for (int x = 0; x < W; ++x) {
            uint32_t c = f(x, y);
            row[4 * x] = uint8_t(c);
            row[4 * x + 1] = uint8_t(c >> 8);
            row[4 * x + 2] = uint8_t(c >> 16);
            row[4 * x + 3] = 0;
        }
    }
    return pic;
}

// A photograph-like picture: smooth shapes with some grain.
uint32_t Photo(int x, int y) {
    // Unsigned arithmetic wraps, which makes this a cheap hash of the position: the same pixel
    // gets the same grain in every run.
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    // The top four bits give 0 to 15, so the grain runs from -8 to 7. All three channels share it,
    // so it changes brightness more than hue.
    int grain = int(h >> 28) - 8;
    auto ch = [&](double v) { return uint32_t(std::clamp(int(std::lround(v)) + grain, 0, 255)); };
    return ch(128 + 90 * std::sin(x / 150.0) * std::cos(y / 210.0)) << 16 |
           ch(128 + 90 * std::sin((x + y) / 330.0)) << 8 | ch(128 + 90 * std::cos(x / 97.0 - y / 180.0));
}

// 256 colours in bands and blocks.
uint32_t Palette256(int x, int y) {
    // The mask keeps the index in 0 to 255. The factors below are odd, so each channel takes a
    // different value for each index. At x = 18, y = 0 the index is 2 and the channels are 74, 182
    // and 90.
    uint32_t i = uint32_t(x / 9 + y / 7 + (x / 40) * (y / 40)) & 255;
    return (i * 37 & 255) << 16 | (i * 91 & 255) << 8 | (i * 173 & 255);
}

// Writes binary PPM: a text header, then three bytes a pixel without row padding. It reads W x H
// pixels whatever size pic has, so pic must be that large.
void WritePPM(const TBitmap& pic, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << W << " " << H << "\n255\n";
    std::string row(size_t(W) * 3, '\0');
    for (int y = 0; y < H; ++y) {
        const uint8_t* p = pic.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            // PPM wants red first, so the bytes are swapped round and the fourth is dropped.
            row[size_t(x) * 3] = char(p[4 * x + 2]);
            row[size_t(x) * 3 + 1] = char(p[4 * x + 1]);
            row[size_t(x) * 3 + 2] = char(p[4 * x]);
        }
        out.write(row.data(), long(row.size()));
    }
}

// Uses a steady clock, which a change of the system time does not disturb.
double Seconds(const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes the minimum, since other load on the machine mostly adds time. With repeats below 1 it
// would return 1e30; main passes at least 1.
double Best(int repeats, const std::function<double()>& run) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i)
        best = std::min(best, run());
    return best;
}

// Counts only the files directly in dir and starts count afresh.
uintmax_t FolderBytes(const std::string& dir, int* count) {
    uintmax_t sum = 0;
    *count = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) {
            sum += e.file_size();
            ++*count;
        }
    return sum;
}

struct Format {
    const char* name;
    int saveAsType;
    const char* ext;
    bool palette;
};

} // namespace

int main(int argc, char** argv) {
    // Qt reads the variable when the application object is made, so it is set first. A platform
    // chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which max turns into one run.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    SetCurrentUserRegistry(std::make_shared<TRegistryStore>());
    TTranchelOptions options(1024, 768);
    TranchelOptions = &options;
    // Matches the "-quality 90" given to convert below.
    options.JPGCompQty = 90;

    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    std::printf("picture %dx%d, 10x10 slices of 600x400, best of %d\n", W, H, repeats);
    std::printf("%-5s %10s %10s %8s %12s %12s\n", "fmt", "ours s", "convert s", "ratio", "ours bytes",
                "IM bytes");

    const Format formats[] = {{"BMP", 0, "bmp", false}, {"JPEG", 1, "jpg", false}, {"GIF", 2, "gif", true}};
    std::unique_ptr<TBitmap> photo, indexed;
    for (const Format& f : formats) {
        // Each picture and its PPM file are made on first need: BMP makes the photo, JPEG reuses
        // it and GIF makes the indexed one.
        std::unique_ptr<TBitmap>& pic = f.palette ? indexed : photo;
        if (!pic) pic = MakePicture(f.palette ? Palette256 : Photo);
        const std::string ppm = root + (f.palette ? "/indexed.ppm" : "/photo.ppm");
        if (!fs::exists(ppm)) WritePPM(*pic, ppm);

        TImageSliceGrid grid(nullptr);
        grid.SetImage(*pic);
        grid.ArrangeCells(10, 10, amEvenSpacing);
        options.SaveAsType = uint8_t(f.saveAsType);

        const std::string ours = root + "/ours_" + f.ext;
        const std::string theirs = root + "/im_" + f.ext;
        // Emptying the folder stays outside Seconds, so only GenerateImages is timed. The files of
        // the last repeat remain for FolderBytes.
        double tOurs = Best(repeats, [&] {
            fs::remove_all(ours);
            fs::create_directory(ours);
            return Seconds([&] { grid.GenerateImages(ours, "P"); });
        });
        // This time includes starting the process and reading the PPM, while GenerateImages begins
        // with the picture in memory.
        double tIM = Best(repeats, [&] {
            fs::remove_all(theirs);
            fs::create_directory(theirs);
            QStringList args{QString::fromStdString(ppm), "-crop", "600x400", "+repage"};
            if (f.saveAsType == 1)
                args << "-quality"
                     << "90";
            args << QString::fromStdString(theirs + "/P_%d." + f.ext);
            return Seconds([&] {
                QProcess p;
                p.start("/usr/bin/convert", args);
                if (!p.waitForFinished(600000) || p.exitCode() != 0)
                    std::fprintf(stderr, "convert failed: %s\n", p.readAllStandardError().constData());
            });
        });
        int nOurs = 0, nIM = 0;
        uintmax_t bOurs = FolderBytes(ours, &nOurs), bIM = FolderBytes(theirs, &nIM);
        // A ratio below 1 means GenerateImages was faster: 2 s against 4 s prints 0.50.
        std::printf("%-5s %10.3f %10.3f %8.2f %12ju %12ju   (%d / %d files)\n", f.name, tOurs, tIM,
                    tOurs / tIM, bOurs, bIM, nOurs, nIM);
    }
    // What convert spends on reading the picture alone, included in its times above.
    double tRead = Best(repeats, [&] {
        // "null:" discards the picture, which leaves process start and reading. It needs
        // photo.ppm, written in the first pass of the loop above.
        return Seconds([&] {
            QProcess p;
            p.start("/usr/bin/convert", {QString::fromStdString(root + "/photo.ppm"), "null:"});
            p.waitForFinished(600000);
        });
    });
    std::printf("convert reading the picture alone: %.3f s\n", tRead);
    // options is a local of main, so the global pointer is cleared before it goes.
    TranchelOptions = nullptr;
    SetCurrentUserRegistry(nullptr);
    return 0;
}
