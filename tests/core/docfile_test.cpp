// The document file: its exact layout, files of every version built from the layout by
// tests/tools/make_documents.py, damaged files, round trips checked by tests/tools/read_document.py,
// and saves that fail.
#include "core/DocFile.h"
#include "core/slicegrid_fixture.h"
#include "core/support/DocumentBytes.h"
#include "platform/base/LittleEndian.h"
#include "platform/io/SafeFile.h"
#include "support/ChildRun.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace slicegrid_test;

namespace {

// Checks the document format from both ends: bytes put together by hand or by a script are loaded,
// and saved grids are read back or parsed by a second script. The plain tests build their own
// input, while the DocumentFiles tests share one temporary folder and one manifest, filled before
// the first of them runs. For each listed file the manifest says whether it loads, and then either
// what it holds or which message refuses it. Several tests of failing loads and saves compare the
// result with a state recorded beforehand, so that a partial change shows.
const std::string Tools = std::string(GRIDLOOM_SOURCE_DIR) + "/tests/tools/";

// Returns the script's standard output. A script that is not finished within 60 seconds, or ends
// with a nonzero code, adds a test failure and yields an empty array; the calling test goes on, so
// it has to cope with empty output.
QByteArray RunPython(const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/python3", args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "python3 " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// A file that cannot be opened gives an empty vector and no error. Two missing files would
// therefore compare equal, which SaveOldDocument rules out by expecting at least one byte.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The order of the members matters: owner takes the address of host and grid comes from owner, so
// each is built after the one it depends on and destroyed before it.
struct Window {
    FakeHost host;
    TGridOwner owner{&host};
    TImageSliceGrid& grid = owner.CreateGrid();
};

// A missing key or a value that is no array gives an empty list, which then differs from the sizes
// of a loaded grid instead of passing unnoticed.
std::vector<int> Ints(const QJsonValue& v) {
    std::vector<int> out;
    for (const QJsonValue& x : v.toArray())
        out.push_back(x.toInt());
    return out;
}

// Cells as [HREF, HasHREF, ImgText, HasImgText, IsSubDoc] rows.
void ExpectCells(const TImageSliceGrid& g, const QJsonValue& cells, const std::string& what) {
    const QJsonArray rows = cells.toArray();
    // The sizes are asserted before the loops because these index the grid by the expected rows
    // and columns. A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(g.CellContents.size(), size_t(rows.size())) << what;
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonArray line = rows[r].toArray();
        ASSERT_EQ(g.CellContents[size_t(r)].size(), size_t(line.size())) << what;
        for (int c = 0; c < line.size(); ++c) {
            const QJsonArray e = line[c].toArray();
            const TCellContents& cell = g.CellContents[size_t(r)][size_t(c)];
            SCOPED_TRACE(what + " cell " + std::to_string(r) + "," + std::to_string(c));
            EXPECT_EQ(cell.HREF, e[0].toString().toStdString());
            EXPECT_EQ(cell.HasHREF, e[1].toBool());
            EXPECT_EQ(cell.ImgText, e[2].toString().toStdString());
            EXPECT_EQ(cell.HasImgText, e[3].toBool());
            EXPECT_EQ(cell.IsSubDoc, e[4].toBool());
            // The flag and the pointer must agree: a cell marked as a sub-document has its grid
            // attached, and no other cell has one.
            EXPECT_EQ(cell.SubDoc != nullptr, cell.IsSubDoc);
        }
    }
}

// The colour that the picture of a listed file has at (x, y). Kinds other than "rgb24" go through
// a table index i: at (60, 0) i is 180, which gives red 900 % 256 = 132, green 255 - 180 = 75 and
// blue 180.
TColor ExpectedPixel(const std::string& kind, int x, int y) {
    if (kind == "rgb24") return PatternColor(x, y);
    const int i = (x * 3 + y * 5) % 256;
    return RGB(static_cast<uint8_t>(i * 5 % 256), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i));
}

// Everything a grid holds, to see that a failed load changed nothing.
struct Snapshot {
    std::vector<int> widths, heights;
    std::vector<int32_t> wcache, hcache;
    std::vector<std::vector<std::string>> cells;
    // Compared by address, so a bitmap replaced during a failed load is noticed even if its pixels
    // are the same.
    const TBitmap* image;
    bool modified, hasSubDocs;
    size_t pages;
    int grids;
    explicit Snapshot(Window& w)
        : widths(Widths(w.grid)), heights(Heights(w.grid)), wcache(w.grid.ColWidthCache),
          hcache(w.grid.RowHeightCache), image(w.grid.Image.get()), modified(w.grid.Modified),
          hasSubDocs(w.grid.HasSubDocs), pages(w.host.Pages.size()), grids(w.owner.GridCount()) {
        // Each cell becomes one string of both texts and three flag digits. A cell with the link
        // "a.html" switched on and nothing else gives "a.html||100".
        for (const auto& line : w.grid.CellContents) {
            cells.emplace_back();
            for (const auto& c : line)
                cells.back().push_back(c.HREF + "|" + c.ImgText + "|" + std::to_string(c.HasHREF) +
                                       std::to_string(c.HasImgText) + std::to_string(c.IsSubDoc));
        }
    }
    // The defaulted comparison covers each member, so a field added to the struct is compared too,
    // provided the constructor fills it and its type has an equality operator.
    bool operator==(const Snapshot&) const = default;
};

// Shares the generated files among its tests. The folder lives as long as the suite, so tests that
// write into it use file names of their own to stay independent of the order they run in.
class DocumentFiles : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the script makes its files a single time.
    // The manifest is read only after the script has ended, because the script writes it into the
    // same folder.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        RunPython({QString::fromStdString(Tools + "make_documents.py"), dir->path()});
        QFile f(dir->filePath("manifest.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        manifest = new QJsonArray(QJsonDocument::fromJson(f.readAll()).array());
        // A short manifest would let the loops over it pass after checking next to nothing.
        ASSERT_GT(manifest->size(), 30);
    }
    static void TearDownTestSuite() {
        delete manifest;
        delete dir;
    }
    static std::string Path(const QJsonObject& e) {
        return dir->filePath(e["file"].toString()).toStdString();
    }
    static QTemporaryDir* dir;
    static QJsonArray* manifest;
};
QTemporaryDir* DocumentFiles::dir = nullptr;
QJsonArray* DocumentFiles::manifest = nullptr;

} // namespace

// Pins the block byte by byte: 11 leading integers take 44 bytes, four cells of 22 bytes take 88
// and the closing integer takes 4, together 136. The block belongs to cell (1, 2), whose slice is
// 40 wide and 30 high.
TEST(DocumentFile, OneSliceNestedBlockIs136Bytes) {
    Window w;
    w.grid.SetImage(*PatternBitmap(100, 30));
    Layout(w.grid, {60, 40}, {30});
    w.grid.AddSubDocument(1, 2, nullptr);
    TImageSliceGrid& sub = *w.host.Pages.at(0).Grid;
    TMemoryStream block;
    sub.SaveToStream(block);
    std::vector<uint8_t> expect;
    // After 1 and 3, the 0 says that no picture follows. Then come the row count 2 with heights 17
    // and 30, the column count 2 with widths 17 and 40, and the size of the cell table, 2 by 2.
    for (int32_t v : {1, 3, 0, 2, 17, 30, 2, 17, 40, 2, 2})
        Int(expect, v);
    // An empty text is stored as a length of 1 and one space, followed by its flag. The third flag
    // marks a sub-document, so a cell takes 5 integers and 2 bytes.
    for (int cell = 0; cell < 4; ++cell) {
        Int(expect, 1);
        expect.push_back(' ');
        Int(expect, 0);
        Int(expect, 1);
        expect.push_back(' ');
        Int(expect, 0);
        Int(expect, 0);
    }
    // The number of sub-documents inside this one.
    Int(expect, 0);
    ASSERT_EQ(expect.size(), 136u);
    EXPECT_EQ(block.Bytes(), expect);
    EXPECT_FALSE(sub.Modified);
}

TEST(DocumentFile, DamagedStreamsAreRefusedByTheDocumentAlone) {
    // What the reader refuses before any grid sees it; a refused read leaves the document as it was.
    struct Case {
        // The rows differ in where reading stops. In the first, the cell table has 3 columns
        // although only 2 widths were given, which is a format error. A text length of -4 is a
        // format error too, while a length of 1 << 30 is refused because the bytes run out.
        // Likewise 2048 rows fail for want of data, but (1 << 21) + 1 rows are refused as a count.
        std::vector<int32_t> ints;
        const char* message;
    } cases[] = {
        {{1, 3, 0, 2, 17, 30, 2, 17, 40, 2, 3}, "Invalid File Format"},
        {{1, 3, 0, 1, 17, 1, 17, 1, 1, -4, 0, 0, 0, 0, 0}, "Invalid File Format"},
        {{1, 3, 0, 1, 17, 1, 17, 1, 1, 1 << 30, 0, 0, 0, 0}, "Stream read error"},
        {{1, 3, 0, 1, 17, 1, 17, 1, 1, 3}, "Stream read error"},
        {{1, 3, 0, 2048, 17}, "Stream read error"},
        {{1, 3, 1, 0}, "Invalid File Format"},
        {{1, 4}, "Invalid File Format"},
        {{0, 3}, "Invalid File Format"},
        {{1, 3, 0, (1 << 21) + 1}, "Invalid File Format"},
        {{1}, "Stream read error"},
        {{1, 3, 1, 50, 7}, "Stream read error"},
    };
    for (const Case& tc : cases) {
        std::vector<uint8_t> bytes;
        for (int32_t v : tc.ints)
            Int(bytes, v);
        // The document gets a shape that none of the streams describes, 2 rows of heights 5 and 6
        // and 3 columns, so that anything taken over from a refused stream shows afterwards.
        TLMDocument doc(2, 3);
        doc.RowHeights = {5, 6};
        TBytesReadStream in(bytes.data(), int64_t(bytes.size()));
        try {
            doc.LoadFromStream(in);
            ADD_FAILURE() << "accepted, expected " << tc.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), tc.message);
        }
        EXPECT_EQ(doc.RowHeights, (std::vector<int32_t>{5, 6}));
        EXPECT_EQ(doc.GetColCount(), 3);
    }
}

TEST(DocumentFile, SubDocumentCountAndWhatFollows) {
    // Data ending after the cells, a count of 0 or less with bytes after it, and a positive count.
    std::vector<uint8_t> base;
    // One row and one column of size 17 and a single cell with two empty texts, ending just before
    // the count of sub-documents. Each case adds its own tail there.
    for (int32_t v : {1, 3, 0, 1, 17, 1, 17, 1, 1, 1})
        Int(base, v);
    base.push_back(' ');
    for (int32_t v : {0, 1})
        Int(base, v);
    base.push_back(' ');
    for (int32_t v : {0, 0})
        Int(base, v);
    struct Case {
        std::vector<int32_t> tail;
        int32_t count;
        int64_t data;
    } cases[] = {{{}, 0, -1}, {{0, 77}, 0, -1}, {{-2, 77}, -2, -1}, {{2, 10, 11}, 2, 8}};
    // The count is kept as read, even -2, but the bytes after it are kept only for a positive
    // count: the tail {2, 10, 11} leaves two integers, 8 bytes, in SubDocData. In the table, -1
    // stands for no data at all.
    for (const Case& tc : cases) {
        std::vector<uint8_t> bytes = base;
        for (int32_t v : tc.tail)
            Int(bytes, v);
        TLMDocument doc(1, 1);
        TBytesReadStream in(bytes.data(), int64_t(bytes.size()));
        doc.LoadFromStream(in);
        EXPECT_EQ(doc.SubDocCount, tc.count);
        EXPECT_EQ(doc.SubDocData ? doc.SubDocData->Size() : -1, tc.data);
        // The single space stored for an empty text is turned back into an empty string on
        // reading.
        EXPECT_EQ(doc.GetCell(0, 0).HREF, "");
    }
}

TEST_F(DocumentFiles, EveryVersionReadsBackToTheExpectedGrid) {
    int checked = 0;
    for (const QJsonValue& v : *manifest) {
        const QJsonObject e = v.toObject();
        if (!e["ok"].toBool()) continue;
        const std::string name = e["file"].toString().toStdString();
        SCOPED_TRACE(name);
        Window w;
        try {
            w.grid.LoadFromFile(Path(e));
        } catch (const Exception& ex) {
            ADD_FAILURE() << "refused: " << ex.Message();
            // Goes on with the next file, so one refusal does not hide the results of the others.
            continue;
        }
        ++checked;
        EXPECT_EQ(Heights(w.grid), Ints(e["heights"]));
        EXPECT_EQ(Widths(w.grid), Ints(e["widths"]));
        EXPECT_TRUE(Invariants(w.grid));
        EXPECT_FALSE(w.grid.Modified);
        ExpectCells(w.grid, e["cells"], "main");
        const QJsonObject pic = e["picture"].toObject();
        const std::string kind = pic["kind"].toString().toStdString();
        ASSERT_EQ(w.grid.Image->Width(), pic["w"].toInt());
        ASSERT_EQ(w.grid.Image->Height(), pic["h"].toInt());
        for (int y = 0; y < w.grid.Image->Height(); ++y)
            for (int x = 0; x < w.grid.Image->Width(); ++x)
                ASSERT_EQ(w.grid.Image->GetPixel(x, y), ExpectedPixel(kind, x, y)) << x << "," << y;

        const QJsonArray subs = e["subdocs"].toArray();
        // The size is asserted first because the loop pairs the pages with the manifest's entries
        // by position; the order in which the host was given them is thus checked as well.
        ASSERT_EQ(w.host.Added.size(), size_t(subs.size()));
        for (int i = 0; i < subs.size(); ++i) {
            const QJsonObject s = subs[i].toObject();
            const int row = s["row"].toInt(), col = s["col"].toInt();
            const FakeHost::Page& page = w.host.Added[size_t(i)];
            EXPECT_EQ(page.Caption, TImageSliceGrid::SubDocCaption(row, col));
            TImageSliceGrid& sub = *page.Grid;
            EXPECT_EQ(w.grid.CellContents[size_t(row)][size_t(col)].SubDoc, &sub);
            EXPECT_TRUE(sub.IsSubDocGrid);
            EXPECT_FALSE(sub.Modified);
            EXPECT_EQ(Heights(sub), Ints(s["heights"]));
            EXPECT_EQ(Widths(sub), Ints(s["widths"]));
            EXPECT_TRUE(Invariants(sub));
            ExpectCells(sub, s["cells"], "sub " + std::to_string(i));
            // CellPictureRect takes the column first, whereas CellContents is indexed by row
            // first.
            const TRect region = w.grid.CellPictureRect(col, row);
            ASSERT_EQ(sub.Image->Width(), region.Width());
            ASSERT_EQ(sub.Image->Height(), region.Height());
            // The sub-document shows the parent's picture under its cell, so its pixel (x, y) must
            // equal the parent's pixel at (Left + x, Top + y).
            for (int y = 0; y < region.Height(); ++y)
                for (int x = 0; x < region.Width(); ++x)
                    ASSERT_EQ(sub.Image->GetPixel(x, y),
                              ExpectedPixel(kind, region.Left + x, region.Top + y));
        }
    }
    // Counts the files that really loaded, so a manifest without good entries cannot pass.
    EXPECT_GE(checked, 10);
}

TEST_F(DocumentFiles, DamagedFilesAreRefusedAndLeaveTheGridAsItWas) {
    int checked = 0;
    for (const QJsonValue& v : *manifest) {
        const QJsonObject e = v.toObject();
        if (e["ok"].toBool()) continue;
        SCOPED_TRACE(e["file"].toString().toStdString());
        Window w;
        w.grid.LoadFromFile(dir->filePath("v3.lmd").toStdString());
        // Loading clears the flag. Setting it again before the snapshot shows whether a refused
        // load clears it too.
        w.grid.Modified = true;
        const Snapshot before(w);
        try {
            // Loads into the grid that already holds a good document; a fresh grid would have no
            // sizes, pages or picture to lose.
            w.grid.LoadFromFile(Path(e));
            ADD_FAILURE() << "accepted";
        } catch (const Exception& ex) {
            EXPECT_EQ(ex.Message(), e["error"].toString().toStdString());
        }
        EXPECT_TRUE(Snapshot(w) == before);
        EXPECT_TRUE(Invariants(w.grid));
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

// The paths fail for different reasons, yet each must give the same message with its own path in
// it.
TEST_F(DocumentFiles, MissingFileOrNoFileCannotBeOpened) {
    // A folder, a device through a link and a pipe named like a document are no files: each is
    // refused before anything is read (in a child with an alarm, as a pipe could wait for ever).
    const std::string missing = dir->filePath("absent.lmd").toStdString();
    const std::string folder = dir->filePath("folder.lmd").toStdString();
    const std::string device = dir->filePath("device.lmd").toStdString();
    const std::string pipe = dir->filePath("pipe.lmd").toStdString();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {missing, folder, device, pipe}) {
        const ChildResult r = RunInChild([&] {
            ::alarm(10);
            // The grid is made inside the child, so its state can only be judged there. What the
            // child finds comes back as one string, which the parent compares with the plain
            // message.
            Window w;
            try {
                w.grid.LoadFromFile(path);
            } catch (const Exception& e) {
                // A grid that has never loaded anything has Modified set and no picture. If the
                // refused load alters either, the added words make the comparison in the parent
                // fail.
                return e.Message() + (w.grid.Modified && !w.grid.Image ? "" : ", grid changed");
            }
            return std::string("opened");
        });
        EXPECT_TRUE(r.exited) << path << ": signal " << r.signal;
        EXPECT_EQ(r.text, "Cannot open file " + path);
    }
}

namespace {

// A document with everything a file can hold: sizes, texts with spaces, empty texts, a link
// switched off with its text kept, and sub-documents made in the order (2, 1), (1, 2).
void BuildDocument(Window& w) {
    // The picture is 60 x 40 because the widths 10 + 20 + 30 and the heights 15 + 25 have to cover
    // it. With the leading row and column the grid has 3 x 4 cells.
    w.grid.SetImage(*PatternBitmap(60, 40));
    Layout(w.grid, {10, 20, 30}, {15, 25});
    w.grid.CellContents[0][0] = {"corner text", true, "", false, nullptr, false};
    w.grid.CellContents[1][1] = {"with spaces.html", true, "two words", true, nullptr, false};
    w.grid.CellContents[1][3] = {"off.html", false, "kept", false, nullptr, false};
    // A lone space cannot be told from an empty text once it is in the file, so this cell is the
    // one whose link does not come back as it was.
    w.grid.CellContents[2][3] = {" ", true, "", true, nullptr, false};
    w.grid.AddSubDocument(2, 1, nullptr);
    w.grid.AddSubDocument(1, 2, nullptr);
    TImageSliceGrid& sub21 = *w.host.Pages[0].Grid;
    // The new sub-document has a single slice, so row 2 exists only after this split; the cell in
    // it is filled afterwards.
    sub21.SplitRow();
    sub21.CellContents[2][1] = {"deep.html", true, "inner", false, nullptr, false};
    TImageSliceGrid& sub12 = *w.host.Pages[1].Grid;
    // The two sub-documents are split differently, one in rows and the other in columns, so that
    // mixing them up on loading shows in their sizes.
    sub12.SplitColumn();
    sub12.SplitColumn();
}

} // namespace

TEST_F(DocumentFiles, RoundTripKeepsEverything) {
    const std::string path = dir->filePath("round.lmd").toStdString();
    Window a;
    BuildDocument(a);
    a.grid.SaveToFile(path);
    EXPECT_FALSE(a.grid.Modified);
    // Saving the main grid writes the sub-documents as well, so their flags must be cleared along
    // with its own.
    for (const auto& page : a.host.Pages)
        EXPECT_FALSE(page.Grid->Modified);

    Window b;
    b.grid.LoadFromFile(path);
    EXPECT_FALSE(b.grid.Modified);
    EXPECT_EQ(Widths(b.grid), Widths(a.grid));
    EXPECT_EQ(Heights(b.grid), Heights(a.grid));
    EXPECT_TRUE(Invariants(b.grid));
    for (int r = 0; r < a.grid.RowCount(); ++r)
        for (int c = 0; c < a.grid.ColCount(); ++c) {
            // Copied rather than referenced, as the expected link may be changed below without
            // touching the source grid.
            TCellContents x = a.grid.CellContents[size_t(r)][size_t(c)];
            const TCellContents& y = b.grid.CellContents[size_t(r)][size_t(c)];
            if (x.HREF == " ") x.HREF.clear(); // one space reads back as empty
            EXPECT_EQ(y.HREF, x.HREF);
            EXPECT_EQ(y.HasHREF, x.HasHREF);
            EXPECT_EQ(y.ImgText, x.ImgText);
            EXPECT_EQ(y.HasImgText, x.HasImgText);
            EXPECT_EQ(y.IsSubDoc, x.IsSubDoc);
        }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(b.grid.Image->GetPixel(x, y), a.grid.Image->GetPixel(x, y));
    // Sub-documents come back in row-major order of their cells.
    ASSERT_EQ(b.host.Added.size(), 2u);
    EXPECT_EQ(b.host.Added[0].Caption, "Sub Doc R1 C2");
    EXPECT_EQ(b.host.Added[1].Caption, "Sub Doc R2 C1");
    for (int i = 0; i < 2; ++i) {
        // The source pages are in the order they were made, (2, 1) then (1, 2), and the loaded
        // ones in row-major order, so index 0 on one side belongs to index 1 on the other.
        TImageSliceGrid& from = *a.host.Pages[size_t(1 - i)].Grid;
        TImageSliceGrid& to = *b.host.Added[size_t(i)].Grid;
        EXPECT_EQ(Widths(to), Widths(from));
        EXPECT_EQ(Heights(to), Heights(from));
        EXPECT_FALSE(to.Modified);
        for (int r = 0; r < from.RowCount(); ++r)
            for (int c = 0; c < from.ColCount(); ++c) {
                EXPECT_EQ(to.CellContents[size_t(r)][size_t(c)].HREF,
                          from.CellContents[size_t(r)][size_t(c)].HREF);
                EXPECT_EQ(to.CellContents[size_t(r)][size_t(c)].ImgText,
                          from.CellContents[size_t(r)][size_t(c)].ImgText);
            }
        // The file holds no pictures for sub-documents, so equal pixels show that the loaded ones
        // were cut from the right part of the main picture.
        ASSERT_EQ(to.Image->Width(), from.Image->Width());
        for (int y = 0; y < to.Image->Height(); ++y)
            for (int x = 0; x < to.Image->Width(); ++x)
                ASSERT_EQ(to.Image->GetPixel(x, y), from.Image->GetPixel(x, y));
    }
}

// RoundTripKeepsEverything would pass if writer and reader shared the same mistake. Here the file
// is parsed by a script, without the grid's own loading code.
TEST_F(DocumentFiles, WrittenFileFollowsTheLayout) {
    // The independent reader sees exactly what the grid holds.
    const std::string path = dir->filePath("layout.lmd").toStdString();
    Window a;
    BuildDocument(a);
    a.grid.SaveToFile(path);
    const QJsonObject doc =
        QJsonDocument::fromJson(
            RunPython({QString::fromStdString(Tools + "read_document.py"), QString::fromStdString(path)}))
            .object();
    // Empty when the script failed, since RunPython then returns nothing to parse; the lookups
    // below would otherwise compare missing values.
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(Ints(doc["heights"]), Heights(a.grid));
    EXPECT_EQ(Ints(doc["widths"]), Widths(a.grid));
    const QJsonArray cells = doc["cells"].toArray();
    for (int r = 0; r < a.grid.RowCount(); ++r)
        for (int c = 0; c < a.grid.ColCount(); ++c) {
            const QJsonArray e = cells[r].toArray()[c].toArray();
            const TCellContents& x = a.grid.CellContents[size_t(r)][size_t(c)];
            // The script reports the texts as stored, without turning the space back into an empty
            // string.
            EXPECT_EQ(e[0].toString().toStdString(), x.HREF.empty() ? " " : x.HREF);
            EXPECT_EQ(e[1].toBool(), x.HasHREF);
            EXPECT_EQ(e[2].toString().toStdString(), x.ImgText.empty() ? " " : x.ImgText);
            EXPECT_EQ(e[3].toBool(), x.HasImgText);
            EXPECT_EQ(e[4].toBool(), x.IsSubDoc);
        }
    const QJsonObject pic = doc["picture"].toObject();
    ASSERT_EQ(pic["width"].toInt(), 60);
    ASSERT_EQ(pic["height"].toInt(), 40);
    const QByteArray rgb = QByteArray::fromHex(pic["rgb"].toString().toLatin1());
    ASSERT_EQ(rgb.size(), 60 * 40 * 3);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // The script gives three bytes per pixel in the order red, green, blue, starting with
            // the top row and without padding. Pixel (2, 1) thus begins at (60 + 2) * 3 = 186.
            const int i = (y * 60 + x) * 3;
            ASSERT_EQ(RGB(uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])), PatternColor(x, y))
                << x << "," << y;
        }
    const QJsonArray subs = doc["subdocs"].toArray();
    ASSERT_EQ(subs.size(), 2);
    // Entry 0 in the file is the sub-document at (1, 2), which was made second and is therefore
    // page 1; entry 1 is page 0.
    EXPECT_EQ(Widths(*a.host.Pages[1].Grid), Ints(subs[0].toObject()["widths"]));
    EXPECT_EQ(Heights(*a.host.Pages[0].Grid), Ints(subs[1].toObject()["heights"]));
    EXPECT_TRUE(subs[0].toObject()["picture"].isNull());
}

namespace {

// Takes limit bytes, then fails.
class FailingStream : public TStream {
public:
    explicit FailingStream(int64_t limit) : limit_(limit) {}
    int64_t Read(void*, int64_t) override { return 0; }
    // Accepts what still fits and reports a short count instead of throwing. With a limit of 5,
    // two writes of 4 bytes return 4 and then 1, and later ones return 0. If a seek has gone past
    // the limit the difference is negative, and the max turns it into 0.
    int64_t Write(const void*, int64_t count) override {
        int64_t n = std::min(count, limit_ - pos_);
        pos_ += std::max<int64_t>(n, 0);
        return std::max<int64_t>(n, 0);
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        pos_ = origin == TSeekOrigin::soBeginning ? offset : pos_ + offset;
        return pos_;
    }

private:
    int64_t limit_;
    int64_t pos_ = 0;
};

} // namespace

// Raising the error is up to the writing code, because the stream itself only returns short
// counts. The limits end the output before the first byte, within the leading integers and further
// on.
TEST(DocumentFile, WriteThatFailsHalfWayRaisesWriteError) {
    Window w;
    BuildDocument(w);
    TLMDocument doc(w.grid.RowCount(), w.grid.ColCount());
    // A plain pointer into the grid of w, which is declared before doc and so outlives it.
    doc.Image = w.grid.Image.get();
    for (int64_t limit : {0, 5, 100, 1000}) {
        FailingStream out(limit);
        try {
            doc.SaveToStream(out);
            ADD_FAILURE() << "written into " << limit << " bytes";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Stream write error");
        }
    }
}

namespace {

// Saves a small document at path and returns its bytes.
std::vector<uint8_t> SaveOldDocument(const std::string& path) {
    Window old;
    old.grid.SetImage(*PatternBitmap(8, 8));
    old.grid.SaveToFile(path);
    std::vector<uint8_t> bytes = FileBytes(path);
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

} // namespace

TEST_F(DocumentFiles, SaveThatFailsHalfWayLeavesTheOldFile) {
    const std::string path = dir->filePath("keep.lmd").toStdString();
    const std::vector<uint8_t> before = SaveOldDocument(path);

    // A bigger document, whose file cannot be written whole.
    Window w;
    BuildDocument(w);
    TImageSliceGrid& sub = *w.host.Pages[0].Grid;
    // Both flags must be set beforehand, so that finding them set after the failure means the save
    // did not clear them.
    ASSERT_TRUE(w.grid.Modified);
    ASSERT_TRUE(sub.Modified);
    {
        // Leaves room for the size of the old file and 64 bytes more, so that writing starts and
        // then breaks off. The limit lasts until the end of the block, which lets the save further
        // down succeed.
        FileSizeLimit limit(before.size() + 64);
        try {
            w.grid.SaveToFile(path);
            ADD_FAILURE() << "saved";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Stream write error");
        }
    }
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_TRUE(w.grid.Modified);
    EXPECT_TRUE(sub.Modified);
    // No hidden file whose name starts with that of the document may be left in the folder after
    // the failure.
    EXPECT_EQ(QDir(dir->path()).entryList({".keep.lmd*"}, QDir::Hidden | QDir::Files).size(), 0);
    // Without the limit the same save goes through.
    w.grid.SaveToFile(path);
    EXPECT_FALSE(w.grid.Modified);
    EXPECT_NE(FileBytes(path), before);
}

TEST_F(DocumentFiles, SaveUnderAFileSizeLimitFailsAsAWriteError) {
    // As the program runs: the file-size signal ignored at start, then a limit the file cannot fit.
    const std::string path = dir->filePath("limited.lmd").toStdString();
    const std::vector<uint8_t> before = SaveOldDocument(path);
    // The signal setting and the limit apply to a whole process, so they are changed in a child
    // and cannot disturb later tests. The lambda does not catch the error; its message is expected
    // back as the child's text.
    const ChildResult r = RunInChild([&] {
        // By default the signal for exceeding the file size ends the process. Once it is ignored,
        // the write fails with an error code instead and can be turned into an exception.
        IgnoreFileSizeSignal();
        Window w;
        BuildDocument(w);
        rlimit limit{before.size() + 64, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        w.grid.SaveToFile(path);
        return std::string("saved");
    });
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.text, "Stream write error");
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(QDir(dir->path()).entryList({".limited.lmd*"}, QDir::Hidden | QDir::Files).size(), 0);
}

TEST_F(DocumentFiles, PictureWithAZeroSideIsNotSaved) {
    // Its BMP image would be 0 x 0, which the cut lines of its one slice do not fit on reading.
    const std::string path = dir->filePath("zero_side.lmd").toStdString();
    const std::vector<uint8_t> before = SaveOldDocument(path);
    // In each pair just one side is 0, so either side alone must be enough for the refusal,
    // however large the other is.
    for (auto [w, h] : {std::pair{11361, 0}, std::pair{0, 20}}) {
        Window z;
        z.grid.SetImage(TBitmap(w, h));
        try {
            z.grid.SaveToFile(path);
            ADD_FAILURE() << w << "x" << h << " saved";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "The picture is empty");
        }
        EXPECT_TRUE(z.grid.Modified);
        EXPECT_EQ(FileBytes(path), before);
    }
}

// The message must name the path the caller gave, and the grid must still count as unsaved.
TEST_F(DocumentFiles, SaveIntoMissingFolderKeepsModified) {
    Window w;
    w.grid.SetImage(*PatternBitmap(8, 8));
    const std::string path = dir->filePath("no/such/folder/x.lmd").toStdString();
    try {
        w.grid.SaveToFile(path);
        ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + path);
    }
    EXPECT_TRUE(w.grid.Modified);
}

namespace {} // namespace

TEST(DocumentFile, PictureExpansionStopsWhereItShould) {
    // The most the BMP reader can use is computed from the header's size, depth and colour table,
    // whatever its file-size field says and whatever follows in the same zlib stream.
    const std::vector<uint8_t> bmp = BmpBytes(*PatternBitmap(5, 3)); // 54 + 3 rows of 16 bytes
    ASSERT_EQ(bmp.size(), 102u);
    TBitmap fourBits(7, 2, pf4bit);
    const std::vector<uint8_t> palette = BmpBytes(fourBits); // 54 + 16 colours + 2 rows of 4
    ASSERT_EQ(palette.size(), 54u + 64 + 8);
    std::vector<uint8_t> junk(20000);
    // The first byte is 0, so junk on its own does not begin like a BMP file; the refusals below
    // rely on this.
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 31 % 251 + i / 1000);
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<uint8_t> noSize = bmp;
    // Bytes 2 to 5 of a BMP hold its file size, lowest byte first. Clearing them gives 0, and
    // setting only byte 2 to 20 makes 102 bytes claim to be 20.
    noSize[2] = noSize[3] = noSize[4] = noSize[5] = 0;
    std::vector<uint8_t> smallSize = bmp;
    smallSize[2] = 20;
    const std::vector<uint8_t> big = BmpBytes(*PatternBitmap(100, 100));
    struct Case {
        const char* what;
        std::vector<uint8_t> plain;
        int64_t cut; // compressed bytes kept (-1 all)
        // The size after expansion. -2 stands for any size above 0 and below the full one, as the
        // number of bytes gained from a cut stream depends on the compressed data.
        int64_t expected;
    } cases[] = {
        {"24 bits, then junk", join(bmp, junk), -1, 102},
        {"file size 0", join(noSize, junk), -1, 102},
        {"file size too small", join(smallSize, junk), -1, 102},
        {"colour table", join(palette, junk), -1, int64_t(palette.size())},
        {"input ends early: what was expanded", big, 4000, -2},
        {"stream ends before the picture does", std::vector<uint8_t>(bmp.begin(), bmp.end() - 10), -1, 92},
        {"empty", {}, 0, 0},
    };
    for (const Case& tc : cases) {
        TMemoryStream s;
        if (!tc.plain.empty()) {
            s.WriteBuffer(tc.plain.data(), int64_t(tc.plain.size()));
            TLMDocument::CompressImageStream(s);
            ASSERT_EQ(s.Memory()[0], 0x78) << tc.what;
            ASSERT_EQ(s.Memory()[1], 0xDA) << tc.what;
            // At most half of the compressed bytes are kept, so the stream is cut short even if it
            // is smaller than 4000 bytes.
            if (tc.cut >= 0) s.SetSize(std::min(tc.cut, s.Size() / 2));
        }
        TLMDocument::ExpandImageStream(s);
        // The expanded stream must be rewound, ready to be read from its start.
        EXPECT_EQ(s.Position(), 0) << tc.what;
        if (tc.expected == -2) {
            EXPECT_GT(s.Size(), 0) << tc.what;
            EXPECT_LT(s.Size(), int64_t(tc.plain.size())) << tc.what;
        } else {
            EXPECT_EQ(s.Size(), tc.expected) << tc.what;
        }
        const std::vector<uint8_t>& src = tc.plain;
        // Whatever the size, the result must be the beginning of the plain data, with nothing
        // altered or added.
        for (int64_t i = 0; i < s.Size(); ++i)
            ASSERT_EQ(s.Memory()[i], src[size_t(i)]) << tc.what;
    }

    // Refused from the head on: not a BMP, a picture beyond the pixel limit, data that are no zlib.
    std::vector<uint8_t> huge = bmp;
    // Width and height are at offsets 18 and 22 of the BMP header. 20000 x 20000 makes 400 million
    // pixels, which must be refused from the header alone, as the data behind it are far too short
    // for that.
    for (int i : {18, 22})
        PutLe32(huge.data() + i, 20000);
    struct Refusal {
        std::vector<uint8_t> bytes;
        bool compress;
        const char* message;
    } refusals[] = {
        {junk, true, "Bitmap image is not valid"},
        {join(huge, junk), true, "Picture is too large"},
        {{0x78, 0xDA, 0xFF, 0xFF, 0xFF}, false, "error"},
    };
    for (const Refusal& r : refusals) {
        TMemoryStream s;
        s.WriteBuffer(r.bytes.data(), int64_t(r.bytes.size()));
        // The last case goes in as it is: its first two bytes form a valid zlib header, and the
        // 0xFF after them names a block type that deflate does not have.
        if (r.compress) TLMDocument::CompressImageStream(s);
        try {
            TLMDocument::ExpandImageStream(s);
            ADD_FAILURE() << "expanded, expected " << r.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
    }
}

TEST(DocumentFile, LargePictureReadsBackHoweverItsStreamWasMade) {
    // Several pieces of grain: expanded in parallel ranges when the writer's flush points are there,
    // in order otherwise; the same pixels either way, and damage is still the library's error.
    TBitmap picture(1200, 900, pf24bit);
    uint32_t seed = 12345;
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < 3 * picture.Width(); ++x)
            row[x] = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    }
    TLMDocument doc(1, 1);
    doc.RowHeights = {900};
    doc.ColWidths = {1200};
    doc.Image = &picture;
    TMemoryStream saved;
    doc.SaveToStream(saved);
    const std::vector<uint8_t> ours = saved.Bytes();
    // Three integers come first, so the length of the compressed picture is at byte 12 and its
    // data begin at byte 16.
    const int32_t n = int32_t(Le32(ours.data() + 12));
    // The same document with the picture compressed in one go, without flush points.
    const std::vector<uint8_t> bmp = BmpBytes(picture);
    uLongf plainSize = compressBound(uLong(bmp.size()));
    std::vector<uint8_t> plain(plainSize);
    // plainSize goes in as the room available and comes back as the length used, hence the resize
    // after it.
    ASSERT_EQ(compress2(plain.data(), &plainSize, bmp.data(), uLong(bmp.size()), 9), Z_OK);
    plain.resize(plainSize);
    // Swaps the compressed picture and keeps the rest: the first 12 bytes, the new length, the new
    // data, then what followed the old picture from byte 16 + n on.
    auto withPicture = [&](const std::vector<uint8_t>& z) {
        std::vector<uint8_t> out(ours.begin(), ours.begin() + 12);
        Int(out, int32_t(z.size()));
        out.insert(out.end(), z.begin(), z.end());
        out.insert(out.end(), ours.begin() + 16 + n, ours.end());
        return out;
    };
    std::vector<uint8_t> changed = ours;
    // Flips one bit three quarters of the way into the compressed data, well past the start of the
    // picture, so the damage is met only after much has been expanded.
    changed[size_t(16 + n * 3 / 4)] ^= 0x10;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* error; // nullptr: reads back
    } cases[] = {
        {"as written", ours, nullptr},
        {"one plain stream", withPicture(plain), nullptr},
        {"a byte changed in a later piece", changed, "error"},
    };
    for (const Case& tc : cases) {
        TBytesReadStream in(tc.file.data(), int64_t(tc.file.size()));
        TLMDocument back(0, 0);
        try {
            back.LoadFromStream(in);
        } catch (const Exception& e) {
            // For a case that should read back, tc.error is null and differs from any message, so
            // an unexpected refusal is reported here too.
            EXPECT_STREQ(tc.error, e.Message().c_str()) << tc.what;
            continue;
        }
        // Reached only when loading succeeded, so the damaged file fails here if it was accepted.
        ASSERT_EQ(tc.error, nullptr) << tc.what;
        ASSERT_NE(back.Image, nullptr) << tc.what;
        ASSERT_EQ(back.Image->Width(), 1200) << tc.what;
        ASSERT_EQ(back.Image->Height(), 900) << tc.what;
        for (int y = 0; y < 900; ++y)
            ASSERT_EQ(std::memcmp(back.Image->ScanLine(y), picture.ScanLine(y), 3 * 1200), 0)
                << tc.what << " row " << y;
    }
}
