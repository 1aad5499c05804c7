/*
 * Tests the colour lookups and the dithering engines built on them. A lookup turns a colour into a
 * palette index and the colour that index stands for; an engine calls its lookup pixel by pixel
 * and keeps the current position itself. The caller maps pixels until the position leaves the row,
 * then calls NextRow, which turns the direction round. Floyd-Steinberg results are compared index
 * by index with those of a separate Python program fed the same pixels.
 */
#include "bitmap_fixtures.h"
#include "gif/ColorLookup.h"
#include "gif/Palettes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace {

struct Match {
    uint8_t index, r, g, b;
};

// MatchColor returns the index and writes the matched colour through its last three arguments, so
// both are gathered here for checking.
Match Look(TColorLookup& lookup, uint8_t r, uint8_t g, uint8_t b) {
    Match m{};
    m.index = lookup.MatchColor(r, g, b, m.r, m.g, m.b);
    return m;
}

TPalette Entries(std::initializer_list<std::array<uint8_t, 3>> colours) {
    std::vector<TPaletteEntry> e;
    for (const auto& c : colours)
        e.push_back({c[0], c[1], c[2], 0});
    return TPalette(e);
}

} // namespace

TEST(ClosedFormLookups, MapByFormula) {
    // The palette is empty, yet the three lookups below report full colour counts: they map by
    // formula and need no entries.
    TPalette none;
    TNetscapeColorLookup cube(none);
    TGrayScaleLookup grey(none);
    TMonochromeLookup mono(none);
    EXPECT_EQ(cube.ColorCount, 216);
    EXPECT_EQ(grey.ColorCount, 256);
    EXPECT_EQ(mono.ColorCount, 2);
    // The cube has six levels per channel, 51 apart, and its index is 36 * red + 6 * green + blue
    // levels. For (100, 200, 30) the levels are 2, 3 and 0, so 72 + 18 + 0 = 90. Note that 200
    // goes to 153 although 204 is nearer, so this is not a nearest-colour search. Pure green has
    // grey value 149, above the black and white threshold of 128, while pure red and pure blue
    // fall below it.
    struct Case {
        TColorLookup* lookup;
        uint8_t r, g, b;
        int index;
        uint8_t cr, cg, cb;
    } cases[] = {
        {&cube, 47, 47, 47, 0, 0, 0, 0},
        {&cube, 48, 0, 0, 36, 51, 0, 0},
        {&cube, 255, 0, 0, 180, 255, 0, 0},
        {&cube, 255, 255, 255, 215, 255, 255, 255},
        {&cube, 100, 200, 30, 90, 102, 153, 0},
        {&grey, 0, 255, 0, 149, 149, 149, 149},
        {&grey, 255, 255, 255, 255, 255, 255, 255},
        {&mono, 127, 127, 127, 0, 0, 0, 0},
        {&mono, 128, 128, 128, 1, 255, 255, 255},
        {&mono, 0, 255, 0, 1, 255, 255, 255},
        {&mono, 255, 0, 0, 0, 0, 0, 0},
        {&mono, 0, 0, 255, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Match m = Look(*c.lookup, c.r, c.g, c.b);
        EXPECT_EQ(m.index, c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(m.r, c.cr);
        EXPECT_EQ(m.g, c.cg);
        EXPECT_EQ(m.b, c.cb);
    }
}

TEST(FastColorLookup, SearchesOnceAndCachesPerCell) {
    // Entries 1 and 2 lie in one 5-bit cell: the cell holds the lower index, even for colours nearer 2.
    TFastColorLookup lookup(Entries({{0, 0, 0}, {200, 8, 8}, {207, 15, 15}, {100, 100, 100}}));
    EXPECT_EQ(lookup.ColorCount, 4);
    // 200 / 8 and 207 / 8 are both 25, and 8 / 8 and 15 / 8 are both 1, hence the shared cell.
    // Even the exact colour of entry 2 is answered with 1.
    EXPECT_EQ(Look(lookup, 207, 15, 15).index, 1);
    const Match m = Look(lookup, 206, 14, 14);
    EXPECT_EQ(m.index, 1);
    EXPECT_EQ(m.r, 200);
    // Equal distances: the lower index wins; the first colour searched decides what its cell caches.
    TFastColorLookup tie(Entries({{10, 0, 0}, {0, 10, 0}, {250, 250, 250}}));
    // Both entries are at squared distance 25 + 25 = 50. The order of the calls matters: this
    // search fills the cell that the next call reads.
    EXPECT_EQ(Look(tie, 5, 5, 0).index, 0);
    EXPECT_EQ(Look(tie, 0, 7, 0).index, 0); // same cell as (5, 5, 0), though entry 1 is nearer
    // The distances are 0 + 1 + 64 = 65 to entry 1 and 100 + 81 + 64 = 245 to entry 0.
    EXPECT_EQ(Look(tie, 0, 9, 8).index, 1); // another cell: searched
    EXPECT_EQ(TFastColorLookup(TPalette()).ColorCount, 0);
}

TEST(DitherEngine, WalksRowsInAlternatingDirections) {
    TNetscapeColorLookup cube{TPalette()};
    TDitherEngine engine(3, cube);
    std::vector<int> order;
    for (int row = 0; row < 2; ++row) {
        while (engine.Position >= 0 && engine.Position < engine.RowWidth) {
            // The position is noted before MapPixel, which moves it on by Step.
            order.push_back(engine.Position);
            uint8_t r, g, b;
            engine.MapPixel(51, 0, 0, r, g, b);
        }
        engine.NextRow();
    }
    // The second row runs from right to left, and after two rows the engine is back at the left
    // edge, stepping forward.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(engine.Step, 1);
    EXPECT_EQ(engine.Position, 0);
}

namespace {

// The order must match the names array in Reference, which is indexed by this value.
enum class Kind { Cube, Mono, FourGrays };

// Runs the Floyd-Steinberg mapper over width x height pixels, the protocol colour reduction uses.
std::vector<std::vector<int>> Diffuse(Kind kind, int width, int height, const std::vector<uint8_t>& rgb) {
    TPalette four = CreateFourGrayPalette();
    std::unique_ptr<TColorLookup> lookup;
    if (kind == Kind::Cube)
        lookup = std::make_unique<TNetscapeColorLookup>(four);
    else if (kind == Kind::Mono)
        lookup = std::make_unique<TMonochromeLookup>(four);
    else
        lookup = std::make_unique<TFastColorLookup>(four);
    TFloydSteinbergEngine engine(width, *lookup);
    std::vector<std::vector<int>> out(static_cast<size_t>(height),
                                      std::vector<int>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        while (engine.Position >= 0 && engine.Position < engine.RowWidth) {
            // Kept in a variable because MapPixel changes Position, and the result belongs to the
            // pixel just mapped. On right-to-left rows this also puts the indices back in picture
            // order.
            const int x = engine.Position;
            const uint8_t* p = &rgb[size_t(3 * (y * width + x))];
            uint8_t r, g, b;
            out[size_t(y)][size_t(x)] = engine.MapPixel(p[0], p[1], p[2], r, g, b);
        }
        engine.NextRow();
    }
    return out;
}

// Writes the pixels to a temporary file, runs the Python program on it and reads the indices from
// its output as whitespace-separated numbers, row by row. The directory and file vanish when the
// function returns.
std::vector<std::vector<int>> Reference(Kind kind, int width, int height, const std::vector<uint8_t>& rgb) {
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("pixels.rgb").toStdString();
    // The stream is a temporary that closes at the end of the statement, so the data is on disk
    // before the program starts.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    const char* names[] = {"cube", "mono", "fourgrays"};
    QProcess proc;
    proc.start("/usr/bin/python3",
               {QString(GRIDLOOM_SOURCE_DIR) + "/tests/tools/fs_reference.py", names[int(kind)],
                QString::number(width), QString::number(height), QString::fromStdString(path)});
    EXPECT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    std::istringstream text(proc.readAllStandardOutput().toStdString());
    // Filled with -1, which is no palette index, so output that ends early cannot pass as a match.
    std::vector<std::vector<int>> out(static_cast<size_t>(height),
                                      std::vector<int>(static_cast<size_t>(width), -1));
    for (auto& row : out)
        for (int& v : row)
            text >> v;
    return out;
}

} // namespace

TEST(FloydSteinberg, MatchesTheReferenceOnFlatFields) {
    struct Case {
        Kind kind;
        int width, height;
        uint8_t grey;
    } cases[] = {{Kind::Mono, 16, 12, 128},
                 {Kind::Mono, 17, 9, 100},
                 {Kind::Cube, 13, 11, 128},
                 {Kind::FourGrays, 15, 10, 96},
                 {Kind::Mono, 1, 12, 128}};
    for (const Case& c : cases) {
        std::vector<uint8_t> rgb(static_cast<size_t>(3 * c.width * c.height), c.grey);
        const auto ours = Diffuse(c.kind, c.width, c.height, rgb);
        EXPECT_EQ(ours, Reference(c.kind, c.width, c.height, rgb)) << int(c.kind) << " " << c.width;
        // The one-pixel-wide case is left out of this count, as error has no neighbours within a
        // row to spread to.
        if (c.kind == Kind::Mono && c.grey == 128 && c.width > 1) {
            // Mid-grey on black and white: about half the pixels white, not a flat field.
            int white = 0;
            for (const auto& row : ours)
                for (int v : row)
                    white += v;
            // Black is 0 and white 1, so the sum counts white pixels. For 16 x 12 it must be
            // within 16 of 96.
            EXPECT_NEAR(white, c.width * c.height / 2, c.width);
        }
    }
}

TEST(FloydSteinberg, MatchesTheReferenceWithClamping) {
    // Random colours push corrected values past 0 and 255.
    const int width = 23, height = 17;
    // The fixed seed gives the same pixels in each run, so a mismatch can be reproduced.
    fixtures::Lcg lcg(42);
    std::vector<uint8_t> rgb(static_cast<size_t>(3 * width * height));
    // About a quarter of the channel values are forced to 255, where any positive error added goes
    // past the upper end.
    for (auto& v : rgb)
        v = uint8_t(lcg.Next() % 4 == 0 ? 255 : lcg.Next());
    for (Kind kind : {Kind::Cube, Kind::Mono, Kind::FourGrays})
        EXPECT_EQ(Diffuse(kind, width, height, rgb), Reference(kind, width, height, rgb)) << int(kind);
}
