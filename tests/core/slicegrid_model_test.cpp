// The slice grid's model: creation, taking a picture, splits, removes, drags and re-division.
#include "core/slicegrid_fixture.h"

using namespace slicegrid_test;

namespace {

// Owns one grid on the heap, so a Grid can be returned by value from the helpers below while the
// grid itself keeps its address. Without sizes it stays in the state of a new grid that has no
// picture.
struct Grid {
    std::unique_ptr<TImageSliceGrid> g = std::make_unique<TImageSliceGrid>(nullptr);
    explicit Grid(int w = 0, int h = 0) {
        // The pattern bitmap is a temporary that ends with this statement, so the grid must not
        // depend on it afterwards.
        if (w > 0 || h > 0) g->SetImage(*PatternBitmap(w, h));
    }
    TImageSliceGrid* operator->() { return g.get(); }
    TImageSliceGrid& operator*() { return *g; }
};

// Data sizes of one axis.
std::vector<int> Data(const std::vector<int>& all) {
    // Drops element 0, the fixed header line: {17, 50, 80, 50} gives {50, 80, 50}. The list must
    // hold at least that element.
    return {all.begin() + 1, all.end()};
}

// A picture cut into columns of the given widths and one row of 10 pixels, or (columns false) into
// rows of those heights and one column of 10.
Grid Lines(const std::vector<int>& sizes, bool columns) {
    // The picture is made exactly as long as the sum of the sizes, so the lines fill it with
    // nothing left over: {7, 5} needs 12 pixels.
    int total = 0;
    for (int v : sizes)
        total += v;
    Grid g(columns ? total : 10, columns ? 10 : total);
    if (columns)
        Layout(*g, sizes, {10});
    else
        Layout(*g, {10}, sizes);
    return g;
}

// Lines with every cell tagged, the current cell on line current and the grid not modified.
Grid TaggedLines(const std::vector<int>& sizes, int current, bool columns) {
    Grid g = Lines(sizes, columns);
    TagCells(*g);
    // FocusCell takes the column first, while CellContents is indexed by row first. The other axis
    // has a single data line, hence the 1.
    g->FocusCell(columns ? current : 1, columns ? 1 : current);
    // Cleared last, after the layout and the tagging, so that a set mark in a test can only come
    // from the operation under test.
    g->Modified = false;
    return g;
}

// Line sizes, the current line and the sizes after the operation.
struct LineCase {
    std::vector<int> sizes;
    int current;
    std::vector<int> expected;
};

} // namespace

TEST(SliceGridModel, NewGridIsTwoByTwoWithoutPicture) {
    Grid g;
    EXPECT_EQ(g->ColCount(), 2);
    EXPECT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->ColWidths(0), 17);
    EXPECT_EQ(g->RowHeights(0), 17);
    EXPECT_EQ(g->ColWidthCache, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(g->RowHeightCache, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(g->CellContents.size(), 2u);
    EXPECT_EQ(g->CellContents[1].size(), 2u);
    EXPECT_TRUE(g->Modified);
    EXPECT_FALSE(g->Image);
    EXPECT_FALSE(g->DefaultDrawing);
    EXPECT_EQ(g->Options(), TImageSliceGrid::SizingOptions);
    EXPECT_EQ(g->MouseCell, (TGridCoord{0, 0}));
    // Reconciling without a picture does nothing, not even the caches.
    g->SetColWidths(1, 40);
    // A new grid starts out modified, so the mark has to be cleared before it can show that the
    // reconciliation left it alone.
    g->Modified = false;
    g->ReconcileCellSizes();
    EXPECT_EQ(g->ColWidthCache, (std::vector<int32_t>{0, 0}));
    EXPECT_FALSE(g->Modified);
}

TEST(SliceGridModel, SetImageOnNewGridGivesOneSlice) {
    Grid g(300, 200);
    EXPECT_EQ(Widths(*g), (std::vector<int>{17, 300}));
    EXPECT_EQ(Heights(*g), (std::vector<int>{17, 200}));
    EXPECT_TRUE(Invariants(*g));
    EXPECT_FALSE(g->CellContents[1][1].HasHREF);
    // Still set from the creation. The next test clears the mark first and finds it clear
    // afterwards, so taking a picture neither sets nor resets it.
    EXPECT_TRUE(g->Modified);
    // The grid holds its own copy.
    auto pic = PatternBitmap(5, 4);
    g->SetImage(*pic);
    pic->SetPixel(0, 0, clBlack);
    EXPECT_EQ(g->Image->GetPixel(0, 0), PatternColor(0, 0));
}

TEST(SliceGridModel, SetImageOnFiveByFiveGridDropsOnlyTheFirstLink) {
    Grid g;
    // The counts include the header line, so five means four data lines on each axis, which the
    // new picture must bring back down to one.
    g->SetColCount(5);
    g->SetRowCount(5);
    g->CellContents[1][1] = {"a.html", true, "alt", true, nullptr, false};
    g->Modified = false;
    g->SetImage(*PatternBitmap(120, 80));
    EXPECT_EQ(Widths(*g), (std::vector<int>{17, 120}));
    EXPECT_EQ(Heights(*g), (std::vector<int>{17, 80}));
    EXPECT_TRUE(Invariants(*g));
    const TCellContents& c = g->CellContents[1][1];
    EXPECT_EQ(c.HREF, "");
    EXPECT_FALSE(c.HasHREF);
    EXPECT_EQ(c.ImgText, "alt");
    EXPECT_TRUE(c.HasImgText);
    EXPECT_FALSE(g->Modified);
}

// The bool picks the axis, true for columns and false for rows, so each case checks both
// directions against the same numbers.
class SliceGridSplit : public ::testing::TestWithParam<std::tuple<LineCase, bool>> {};

TEST_P(SliceGridSplit, CurrentKeepsSmallerLeftHalfAndCellsShift) {
    auto [tc, columns] = GetParam();
    Grid g = TaggedLines(tc.sizes, tc.current, columns);
    if (columns)
        g->SplitColumn();
    else
        g->SplitRow();
    EXPECT_EQ(Data(columns ? Widths(*g) : Heights(*g)), tc.expected);
    EXPECT_TRUE(g->Modified);
    EXPECT_TRUE(Invariants(*g));
    // Cells up to the current one stay, the new one is empty, those after it move one on.
    const int n = static_cast<int>(tc.sizes.size()) + 1;
    for (int other = 0; other < 2; ++other)
        for (int k = 0; k <= n; ++k) {
            int r = columns ? other : k, c = columns ? k : other;
            // A tag names the row and column where the cell stood before the split. For {7, 5}
            // split at column 1, row 1 reads "1,0", "1,1", an empty tag, then "1,2".
            std::string expect =
                k <= tc.current
                    ? std::to_string(columns ? other : k) + "," + std::to_string(columns ? k : other)
                : k == tc.current + 1
                    ? ""
                    : std::to_string(columns ? other : k - 1) + "," + std::to_string(columns ? k - 1 : other);
            EXPECT_EQ(Tag(*g, r, c), expect) << "cell " << r << "," << c;
        }
}

// The current line keeps the half rounded down and the new one gets the rest: 7 gives 3 and 4, 1
// gives 0 and 1. A line of size 0 can still be split, into two of size 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SliceGridSplit,
    ::testing::Combine(::testing::Values(LineCase{{7, 5}, 1, {3, 4, 5}}, LineCase{{1, 5}, 1, {0, 1, 5}},
                                         LineCase{{0, 5}, 1, {0, 0, 5}},
                                         LineCase{{10, 20, 30, 40}, 2, {10, 10, 10, 30, 40}},
                                         LineCase{{10, 20, 30, 40}, 4, {10, 20, 30, 20, 20}},
                                         LineCase{{9}, 1, {4, 5}}),
                       ::testing::Bool()));

class SliceGridRemove : public ::testing::TestWithParam<std::tuple<LineCase, bool>> {};

// The size goes to the line before the removed one. The first data line has only the header before
// it, so it gives its size to the line after: removing 50 or 60 from {50, 60, 70} both give {110,
// 70}. The total stays that of the picture.
TEST_P(SliceGridRemove, NeighbourTakesOver) {
    auto [tc, columns] = GetParam();
    Grid g = TaggedLines(tc.sizes, tc.current, columns);
    if (columns)
        g->RemoveColumn();
    else
        g->RemoveRow();
    EXPECT_EQ(Data(columns ? Widths(*g) : Heights(*g)), tc.expected);
    EXPECT_TRUE(Invariants(*g));
    // The only data line of an axis can't be removed, and the refused call leaves Modified clear.
    const bool removed = tc.sizes.size() > 1;
    EXPECT_EQ(g->Modified, removed);
    if (!removed) return;
    // The removed line's cells are gone; later ones moved back by one.
    const int n = static_cast<int>(tc.expected.size()) + 1;
    for (int other = 0; other < 2; ++other)
        for (int k = 0; k < n; ++k) {
            int from = k < tc.current ? k : k + 1;
            int r = columns ? other : k, c = columns ? k : other;
            std::string expect =
                std::to_string(columns ? other : from) + "," + std::to_string(columns ? from : other);
            EXPECT_EQ(Tag(*g, r, c), expect) << "cell " << r << "," << c;
        }
}

INSTANTIATE_TEST_SUITE_P(Table, SliceGridRemove,
                         ::testing::Combine(::testing::Values(LineCase{{50, 60, 70}, 1, {110, 70}},
                                                              LineCase{{50, 60, 70}, 2, {110, 70}},
                                                              LineCase{{50, 60, 70}, 3, {50, 130}},
                                                              LineCase{{180}, 1, {180}}),
                                            ::testing::Bool()));

// A new size for one line of {50, 60, 70}, with index 1 for the first data line.
struct DragCase {
    int index;
    int size;
    std::vector<int> expected;
};

class SliceGridDrag : public ::testing::TestWithParam<std::tuple<DragCase, bool>> {};

TEST_P(SliceGridDrag, OneCutLineMovesOrTheChangeIsUndone) {
    auto [tc, columns] = GetParam();
    Grid g = Lines({50, 60, 70}, columns);
    g->Modified = false;
    if (columns)
        g->SetColWidths(tc.index, tc.size);
    else
        g->SetRowHeights(tc.index, tc.size);
    // Setting a size alone leaves the total different from the picture; this call either passes
    // the difference on to the next line or restores the old sizes.
    g->ReconcileCellSizes();
    EXPECT_EQ(Data(columns ? Widths(*g) : Heights(*g)), tc.expected);
    // The last border is not judged, only restored by the total.
    EXPECT_EQ(g->Modified, tc.index < 3);
    EXPECT_TRUE(Invariants(*g));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SliceGridDrag,
    ::testing::Combine(::testing::Values(DragCase{2, 80, {50, 80, 50}}, DragCase{2, 130, {50, 60, 70}},
                                         DragCase{2, 129, {50, 129, 1}}, DragCase{1, 110, {50, 60, 70}},
                                         DragCase{1, 20, {20, 90, 70}}, DragCase{3, 100, {50, 60, 70}},
                                         DragCase{3, 2, {50, 60, 70}}),
                       ::testing::Bool()));

TEST(SliceGridModel, DragThroughTheHeaderMovesOneCutLine) {
    Grid g(180, 40);
    Layout(*g, {50, 60, 70}, {40});
    // Right edge of column 2: 17 + 1 + 50 + 1 + 60.
    const int border = 129;
    // The y of 5 lies inside the 17 pixel header row.
    ASSERT_EQ(g->SizingStateAt(border, 5), TCustomGrid::gsColSizing);
    // The press is one pixel right of the border and the release 21 pixels right of it, so the
    // line grows by the 20 pixels travelled, from 60 to 80, and its neighbour shrinks from 70 to
    // 50.
    g->MouseDown(mbLeft, ssLeft, border + 1, 5);
    g->MouseMove(ssLeft, border + 21, 5);
    g->MouseUp(mbLeft, 0, border + 21, 5);
    g->ReconcileCellSizes();
    EXPECT_EQ(Widths(*g), (std::vector<int>{17, 50, 80, 50}));
    EXPECT_TRUE(Invariants(*g));
}

// In amEvenSpacing the two values are numbers of lines, in amSpecificSize they are line sizes in
// pixels.
struct ArrangeCase {
    int width, height, colValue, rowValue, mode;
    std::vector<int> widths, heights;
};

class SliceGridArrange : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(SliceGridArrange, DividesThePictureAndEmptiesEveryCell) {
    const ArrangeCase& tc = GetParam();
    Grid g(tc.width, tc.height);
    Layout(*g, {tc.width}, {tc.height});
    // The splits give the grid several cells on both axes, so the division has to replace an
    // existing layout and not just fill a new one.
    g->SplitColumn();
    g->SplitRow();
    // Header cells are filled too, since the check at the end expects every cell to be empty.
    for (auto& line : g->CellContents)
        for (auto& cell : line)
            cell = {"h.html", true, "t", true, nullptr, false};
    g->Modified = false;
    g->ArrangeCells(tc.colValue, tc.rowValue, tc.mode);
    EXPECT_EQ(Data(Widths(*g)), tc.widths);
    EXPECT_EQ(Data(Heights(*g)), tc.heights);
    EXPECT_EQ(g->ColWidths(0), 17);
    EXPECT_EQ(g->RowHeights(0), 17);
    EXPECT_TRUE(g->Modified);
    EXPECT_TRUE(Invariants(*g));
    for (const auto& line : g->CellContents)
        for (const auto& cell : line) {
            EXPECT_EQ(cell.HREF, "");
            EXPECT_EQ(cell.ImgText, "");
            EXPECT_FALSE(cell.HasHREF || cell.HasImgText || cell.IsSubDoc);
        }
}

// Even spacing divides rounding down and gives the remainder to the last line: 100 in 7 is six
// times 14 and then 16, and 5 in 10 is nine zeroes and then 5. A specific size repeats while it
// fits and adds a shorter last line for the rest; 25 into 100 leaves no rest, and 30 into 20 gives
// one line of 20.
INSTANTIATE_TEST_SUITE_P(
    Table, SliceGridArrange,
    ::testing::Values(
        ArrangeCase{100, 100, 3, 3, amEvenSpacing, {33, 33, 34}, {33, 33, 34}},
        ArrangeCase{50, 100, 1, 7, amEvenSpacing, {50}, {14, 14, 14, 14, 14, 14, 16}},
        ArrangeCase{
            5, 5, 10, 10, amEvenSpacing, {0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
        ArrangeCase{100, 100, 30, 30, amSpecificSize, {30, 30, 30, 10}, {30, 30, 30, 10}},
        ArrangeCase{100, 100, 25, 25, amSpecificSize, {25, 25, 25, 25}, {25, 25, 25, 25}},
        ArrangeCase{20, 20, 30, 30, amSpecificSize, {20}, {20}},
        ArrangeCase{100, 20, 30, 30, amSpecificSize, {30, 30, 30, 10}, {20}}));

TEST(SliceGridModel, WithSubDocumentsTheCutLinesAreFrozen) {
    Grid g(180, 40);
    Layout(*g, {50, 60, 70}, {20, 20});
    // AddSubDocument takes the row first, unlike FocusCell. The null stream means that the
    // sub-document starts from the cell's picture instead of saved data.
    g->AddSubDocument(1, 2, nullptr);
    ASSERT_TRUE(g->HasSubDocs);
    ASSERT_TRUE(Invariants(*g));
    const auto widths = Widths(*g);
    const auto heights = Heights(*g);
    // A drag is undone.
    g->SetColWidths(1, 40);
    // Without a sub-document this drag would be accepted, giving 40 and 70.
    g->ReconcileCellSizes();
    EXPECT_EQ(Widths(*g), widths);
    // Commands that the enabling may have left on do nothing.
    g->FocusCell(1, 1);
    // The current cell is a plain one here: a single sub-document freezes the whole grid, not just
    // its own row and column.
    g->SplitColumn();
    g->SplitRow();
    g->RemoveColumn();
    g->RemoveRow();
    g->ArrangeCells(2, 2, amEvenSpacing);
    EXPECT_EQ(Widths(*g), widths);
    EXPECT_EQ(Heights(*g), heights);
    EXPECT_TRUE(g->CellContents[1][2].IsSubDoc);
    EXPECT_TRUE(Invariants(*g));
}

TEST(SliceGridModel, CellPictureRegionFollowsTheSizesOnly) {
    Grid g(150, 50);
    Layout(*g, {40, 50, 60}, {30, 20});
    // A window smaller than the picture together with the scrolled position would show up in the
    // result if the region were taken from the screen.
    g->SetClientSize(60, 40);
    g->SetLeftCol(3);
    g->SetTopRow(2);
    // The left edge is 40 + 50 = 90 and the top is 30, without the header or the lines between the
    // cells.
    EXPECT_EQ(g->CellPictureRect(3, 2), Bounds(90, 30, 60, 20));
    EXPECT_EQ(g->CellPictureRect(1, 1), Bounds(0, 0, 40, 30));
    // A header cell covers no part of the picture.
    EXPECT_TRUE(g->CellPictureRect(0, 1).IsEmpty());
    auto cut = g->CutCellPicture(3, 2);
    // The size is asserted first so that the pixel loops stay inside the cut picture.
    ASSERT_EQ(cut->Width(), 60);
    ASSERT_EQ(cut->Height(), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(cut->GetPixel(x, y), PatternColor(90 + x, 30 + y)) << x << "," << y;
}

TEST(SliceGridModel, CutKeepsPaletteAndSubBytePixels) {
    // The cut starts at x 5, inside a byte at 1 and at 4 bits per pixel, so whole bytes can't
    // simply be copied.
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit}) {
        TBitmap pic(37, 9, format);
        // Only black and white are used because a 1-bit picture has just two colours. The pattern
        // repeats every 5 pixels and shifts from row to row, so a cut that is off by one pixel
        // fails.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 37; ++x)
                pic.SetPixel(x, y, (x * 3 + y) % 5 < 2 ? clBlack : clWhite);
        auto cut = TImageSliceGrid::CutPicture(&pic, Bounds(5, 2, 23, 6));
        EXPECT_EQ(cut->PixelFormat(), format);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 23; ++x)
                ASSERT_EQ(cut->GetPixel(x, y), pic.GetPixel(x + 5, y + 2)) << format;
    }
}
