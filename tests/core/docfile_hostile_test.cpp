// Hostile document files, built here, each opened the way the document window opens one
// (TImageSliceGrid::LoadFromFile on a window's main grid) in a child process under a CPU limit and a
// memory bound: each ends with its message, or opens, within both.
#include "core/DocFile.h"
#include "core/slicegrid_fixture.h"
#include "core/support/DocumentBytes.h"
#include "platform/base/LittleEndian.h"
#include "platform/io/Zlib.h"
#include "support/ChildRun.h"

#include <QTemporaryDir>

#include <fstream>
#include <zlib.h>

using namespace slicegrid_test;

namespace {

constexpr int64_t MiB = 1 << 20;
constexpr int64_t GiB = int64_t(1) << 30;

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A level-9 zlib stream of head followed by zeros (a whole number of MiB) zero bytes, made without
// compressing them all: once the window holds only zeros, each further MiB compresses to the same
// bytes, which are repeated.
std::vector<uint8_t> ZlibOfHeadAndZeros(const std::vector<uint8_t>& head, int64_t zeros) {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
    const std::vector<uint8_t> chunk(MiB, 0);
    std::vector<uint8_t> buf(2 * MiB);
    auto deflatePiece = [&](const uint8_t* data, size_t size, int flush) {
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = static_cast<uInt>(size);
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        EXPECT_EQ(deflate(&zs, flush), Z_OK);
        EXPECT_EQ(zs.avail_in, 0u);
        return std::vector<uint8_t>(buf.data(), buf.data() + (buf.size() - zs.avail_out));
    };
    std::vector<uint8_t> out = deflatePiece(head.data(), head.size(), Z_NO_FLUSH);
    Append(out, deflatePiece(chunk.data(), chunk.size(), Z_SYNC_FLUSH));
    const std::vector<uint8_t> repeat = deflatePiece(chunk.data(), chunk.size(), Z_SYNC_FLUSH);
    EXPECT_EQ(deflatePiece(chunk.data(), chunk.size(), Z_SYNC_FLUSH), repeat);
    deflateEnd(&zs);
    for (int64_t i = 1; i < zeros / MiB; ++i)
        Append(out, repeat);
    // An empty last block with fixed codes, then the Adler-32 of everything, most significant first.
    out.push_back(0x03);
    out.push_back(0x00);
    const uLong zerosAdler = (static_cast<uLong>(zeros % 65521) << 16) | 1;
    const uLong adler = adler32_combine(adler32(1, head.data(), static_cast<uInt>(head.size())), zerosAdler,
                                        static_cast<z_off_t>(zeros));
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

// The 54-byte head of a 24-bit (or 32-bit) BMP of width x height, without its pixels.
std::vector<uint8_t> BmpHead(int32_t width, int32_t height, int bpp) {
    std::vector<uint8_t> h(54, 0);
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(h.data() + 10, 54);
    PutLe32(h.data() + 14, 40);
    PutLe32(h.data() + 18, static_cast<uint32_t>(width));
    PutLe32(h.data() + 22, static_cast<uint32_t>(height));
    PutLe16(h.data() + 26, 1);
    PutLe16(h.data() + 28, static_cast<uint16_t>(bpp));
    return h;
}

// A version-3 document: the picture's zlib data (none for a block), the sizes, empty cells except the
// flagged sub-document cells, and one block per flagged cell.
std::vector<uint8_t> Document(const std::vector<uint8_t>* zlibPicture, const std::vector<int32_t>& heights,
                              const std::vector<int32_t>& widths,
                              const std::vector<std::pair<int, int>>& subCells,
                              const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> out;
    for (int32_t v : {1, 3})
        Int(out, v);
    Int(out, zlibPicture ? 1 : 0);
    if (zlibPicture) {
        Int(out, static_cast<int32_t>(zlibPicture->size()));
        Append(out, *zlibPicture);
    }
    Int(out, static_cast<int32_t>(heights.size()));
    for (int32_t h : heights)
        Int(out, h);
    Int(out, static_cast<int32_t>(widths.size()));
    for (int32_t w : widths)
        Int(out, w);
    Int(out, static_cast<int32_t>(heights.size()));
    Int(out, static_cast<int32_t>(widths.size()));
    for (size_t r = 0; r < heights.size(); ++r)
        for (size_t c = 0; c < widths.size(); ++c) {
            bool sub = false;
            for (auto [sr, sc] : subCells)
                sub = sub || (size_t(sr) == r && size_t(sc) == c);
            for (int32_t flag : {0, 0}) {
                Int(out, 1); // a one-space text, then its flag
                out.push_back(' ');
                Int(out, flag);
            }
            Int(out, sub ? 1 : 0);
        }
    Int(out, static_cast<int32_t>(blocks.size()));
    for (const auto& b : blocks) {
        Int(out, static_cast<int32_t>(b.size()));
        Append(out, b);
    }
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Opens the file as the document window does and tells how it went.
std::string OpenDocument(const std::string& path) {
    FakeHost host;
    TGridOwner owner(&host);
    TImageSliceGrid& grid = owner.CreateGrid();
    grid.LoadFromFile(path);
    std::string text = "opened " + std::to_string(grid.Image->Width()) + "x" +
                       std::to_string(grid.Image->Height()) + ", " + std::to_string(host.Added.size()) +
                       " sub-documents";
    for (const FakeHost::Page& page : host.Added)
        text += ", " + std::to_string(page.Grid->Image->Width()) + "x" +
                std::to_string(page.Grid->Image->Height());
    bool same = true;
    for (int y = 0; y < grid.Image->Height() && same; ++y)
        for (int x = 0; x < grid.Image->Width() && same; ++x)
            same = grid.Image->GetPixel(x, y) == PatternColor(x, y);
    if (!same) text += ", wrong pixels";
    return text;
}

// Bytes that deflate can hardly shorten.
std::vector<uint8_t> Grain(int64_t size) {
    std::vector<uint8_t> out(static_cast<size_t>(size));
    uint32_t x = 12345;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

// One zlib stream of plain at the given level (0: stored blocks only).
std::vector<uint8_t> ZlibAtLevel(const std::vector<uint8_t>& plain, int level) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), level), Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(HostileDocuments, EndWithinTimeAndMemory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<uint8_t> picture = BmpBytes(*PatternBitmap(40, 30));
    const std::vector<uint8_t> zlibPicture = [&] {
        TMemoryStream s;
        s.WriteBuffer(picture.data(), int64_t(picture.size()));
        TLMDocument::CompressImageStream(s);
        return s.Bytes();
    }();
    const std::vector<int32_t> heights{17, 15, 15}, widths{17, 20, 20};

    // Four blocks that each carry a picture of 16384 x 16384 at 32 bits (1 GiB of zeros).
    const std::vector<uint8_t> blockPicture = ZlibOfHeadAndZeros(BmpHead(16384, 16384, 32), GiB);
    const std::vector<uint8_t> block = Document(&blockPicture, {17, 15}, {17, 20}, {}, {});

    struct Case {
        const char* name;
        std::vector<uint8_t> zlib; // the main picture's data
        std::vector<std::pair<int, int>> subCells;
        std::string expected;
    } cases[] = {
        {"zeros.lmd", ZlibOfHeadAndZeros({}, GiB), {}, "Bitmap image is not valid"},
        {"announces_20000.lmd",
         ZlibOfHeadAndZeros(BmpHead(20000, 20000, 24), 1145 * MiB),
         {},
         "Picture is too large"},
        {"picture_then_zeros.lmd", ZlibOfHeadAndZeros(picture, GiB), {}, "opened 40x30, 0 sub-documents"},
        {"picture_then_more_zeros.lmd", ZlibOfHeadAndZeros(picture, GiB + MiB), {}, "Invalid File Format"},
        {"announces_16000_data_short.lmd",
         ZlibOfHeadAndZeros(BmpHead(16000, 16000, 24), 2 * MiB),
         {},
         "Bitmap image is not valid"},
        {"four_block_pictures.lmd",
         zlibPicture,
         {{1, 1}, {1, 2}, {2, 1}, {2, 2}},
         "opened 40x30, 4 sub-documents, 20x15, 20x15, 20x15, 20x15"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::vector<std::vector<uint8_t>> blocks(tc.subCells.size(), block);
        const std::vector<uint8_t> file = Document(&tc.zlib, heights, widths, tc.subCells, blocks);
        EXPECT_LT(int64_t(file.size()), 5 * MiB);
        const std::string path = dir.filePath(tc.name).toStdString();
        WriteFile(path, file);

        const ChildResult r = RunInChild([&] { return OpenDocument(path); }, {GiB, 10});
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.text, tc.expected);
        EXPECT_LT(r.cpuSeconds, 10.0);
        if (!ChildAddressLimitApplies()) {
            EXPECT_LT(r.PeakGrowthKiB(), uint64_t(256 * 1024));
        }
    }
}

TEST(HostileDocuments, PictureOpensOnlyWhenItsChecksumMatches) {
    // One byte of a pixel changed while the stream keeps the checksum of the intact picture, with
    // data after the picture inside the stream: as stored blocks, as one deflate stream, and as the
    // program writes it (pieces that expand in parallel).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<uint8_t> picture = BmpBytes(*PatternBitmap(1024, 512)); // 1.5 MiB of pixels
    const size_t pixelByte = 54 + 3 * (1024 * 300 + 700) + 1;
    const std::vector<int32_t> heights{17, 512}, widths{17, 1024};
    using TPack = std::vector<uint8_t> (*)(const std::vector<uint8_t>&);
    const struct {
        const char* name;
        TPack pack;
    } kinds[] = {
        {"stored", [](const std::vector<uint8_t>& p) { return ZlibAtLevel(p, 0); }},
        {"deflated", [](const std::vector<uint8_t>& p) { return ZlibAtLevel(p, 9); }},
        {"pieces", [](const std::vector<uint8_t>& p) { return ZlibCompress(p.data(), int64_t(p.size())); }},
    };
    for (const auto& kind : kinds)
        for (int64_t after : {int64_t(0), MiB / 2, 2 * MiB})
            for (bool changed : {false, true}) {
                const std::string name = std::string(kind.name) + "_" + std::to_string(after) +
                                         (changed ? "_changed" : "_intact") + ".lmd";
                SCOPED_TRACE(name);
                std::vector<uint8_t> plain = picture;
                Append(plain, Grain(after));
                const std::vector<uint8_t> intact = kind.pack(plain);
                std::vector<uint8_t> zlib = intact;
                if (changed) {
                    plain[pixelByte] ^= 0x01;
                    zlib = kind.pack(plain);
                    std::copy(intact.end() - 4, intact.end(), zlib.end() - 4); // the intact checksum
                }
                const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
                WriteFile(path, Document(&zlib, heights, widths, {}, {}));

                const ChildResult r = RunInChild([&] { return OpenDocument(path); }, {GiB, 10});
                EXPECT_TRUE(r.exited) << "signal " << r.signal;
                EXPECT_EQ(r.text, changed ? "error" : "opened 1024x512, 0 sub-documents");
            }
}
