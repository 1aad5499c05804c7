// The one cell limit: no command makes a grid that the document reader would refuse, and a grid at the
// limit is saved, read back and generated.
#include "core/DocFile.h"
#include "core/GenerateFixture.h"

using namespace gentest;

namespace {

const std::string TooManyCells = "The grid would have more than 4194304 cells";

// Runs a command that must be refused with the cell-limit message.
void ExpectRefused(const std::function<void()>& command, const std::string& what) {
    try {
        command();
        ADD_FAILURE() << what << ": accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), TooManyCells) << what;
    }
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class CellLimit : public GenerateTest {};

} // namespace

TEST_F(CellLimit, TheReaderAndTheGridShareTheLimit) {
    EXPECT_EQ(TImageSliceGrid::MaxCells, 4194304);
    EXPECT_EQ(TLMDocument::MaxCells, TImageSliceGrid::MaxCells);
    // A count the reader takes can always be used with two of the other.
    EXPECT_EQ(int64_t(TLMDocument::MaxCount) * 2, TImageSliceGrid::MaxCells);
}

TEST_F(CellLimit, NoCommandGoesBeyondTheLimit) {
    // 2048 x 2048 cells, header row and column included: exactly the limit.
    TImageSliceGrid& g = NewGrid(*MakePicture(4, 4, CoordColor), {4}, {4});
    g.ArrangeCells(2047, 2047, amEvenSpacing);
    ASSERT_EQ(g.RowCount(), 2048);
    ASSERT_EQ(g.ColCount(), 2048);
    g.CellContents[7][9].HREF = "kept.html";
    g.Modified = false;
    struct Case {
        const char* what;
        std::function<void()> command;
    } cases[] = {
        {"split column", [&] { g.SplitColumn(); }},
        {"split row", [&] { g.SplitRow(); }},
        {"even, one column more", [&] { g.ArrangeCells(2048, 2047, amEvenSpacing); }},
        {"even, one row more", [&] { g.ArrangeCells(2047, 2048, amEvenSpacing); }},
        {"even, far beyond", [&] { g.ArrangeCells(1 << 30, 1 << 30, amEvenSpacing); }},
    };
    for (const Case& tc : cases) {
        ExpectRefused(tc.command, tc.what);
        EXPECT_EQ(g.RowCount(), 2048) << tc.what;
        EXPECT_EQ(g.ColCount(), 2048) << tc.what;
        EXPECT_EQ(g.CellContents[7][9].HREF, "kept.html") << tc.what;
        EXPECT_FALSE(g.Modified) << tc.what;
    }

    // 12000 x 12000 pixels in cells of 5 x 5 would be 2401 x 2401 cells.
    TImageSliceGrid& big = NewGrid(TBitmap(12000, 12000, pf1bit), {12000}, {12000});
    big.Modified = false;
    ExpectRefused([&] { big.ArrangeCells(5, 5, amSpecificSize); }, "specific size");
    EXPECT_EQ(big.RowCount(), 2);
    EXPECT_EQ(big.ColCount(), 2);
    EXPECT_FALSE(big.Modified);
}

TEST_F(CellLimit, AGridAtTheLimitIsSavedReadBackAndGenerated) {
    // Most slices have no pixels, so the page is generated with a single image file.
    const std::string path = Scratch + "/limit.lmd";
    std::vector<int32_t> heights, widths;
    {
        TImageSliceGrid g(nullptr);
        g.SetImage(*MakePicture(4, 4, CoordColor));
        g.ArrangeCells(2047, 2047, amEvenSpacing);
        ASSERT_EQ(int64_t(g.RowCount()) * g.ColCount(), TImageSliceGrid::MaxCells);
        g.CellContents[1][1] = {"first.html", true, "first", true, nullptr, false};
        g.CellContents[2047][2047] = {"last.html", true, "", false, nullptr, false};
        g.SaveToFile(path);
        EXPECT_FALSE(g.Modified);
        heights = g.RowHeightCache;
        widths = g.ColWidthCache;
    }

    TImageSliceGrid& again = NewGrid(*MakePicture(1, 1, CoordColor), {1}, {1});
    again.LoadFromFile(path);
    EXPECT_EQ(again.RowHeightCache, heights);
    EXPECT_EQ(again.ColWidthCache, widths);
    EXPECT_EQ(again.CellContents[1][1].HREF, "first.html");
    EXPECT_EQ(again.CellContents[1][1].ImgText, "first");
    EXPECT_EQ(again.CellContents[2047][2047].HREF, "last.html");
    EXPECT_EQ(again.Image->GetPixel(3, 3), TColor(RGB(3, 3, 0)));

    Options().GenHTML = true;
    Options().ImageRoot = "images";
    again.GenerateImages(Out, "limit");
    const std::string page = ReadFile(Out + "/limit.html");
    EXPECT_EQ(Count(page, "<tr"), 2047u);
    EXPECT_EQ(Count(page, "<td"), 2047u * 2047u);
    EXPECT_EQ(Count(page, "last.html"), 1u);
    EXPECT_EQ(Entries(Out + "/images").size(), 1u);
}
