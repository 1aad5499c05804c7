// Random sequences of grid operations on random pictures; the model's invariants hold after every
// step, and each operation has its own visible effect.
#include "core/slicegrid_fixture.h"

#include <random>

using namespace slicegrid_test;

namespace {

// Both bounds are included, and lo must not exceed hi. Each call advances the shared generator, so
// adding or removing a call changes the rest of the sequence for that seed.
int Pick(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A failed ASSERT leaves only this function, so the caller has to look for a fatal failure itself.
void RunSequence(unsigned seed) {
    std::mt19937 rng(seed);
    FakeHost host;
    // Declared after the host it points to, so the owner and its grids are destroyed first.
    TGridOwner owner(&host);
    TImageSliceGrid& g = owner.CreateGrid();
    // Sizes go down to 1 so that repeated splits soon reach lines of size 0.
    const int W = Pick(rng, 1, 300);
    const int H = Pick(rng, 1, 300);
    g.SetImage(*PatternBitmap(W, H));
    ASSERT_TRUE(Invariants(g));
    for (int step = 0; step < 250; ++step) {
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << " step " << step << " picture " << W << "x" << H);
        // Counts and the frozen state are read before the operation, because the expectations
        // compare against them.
        const int cols = g.ColCount();
        const int rows = g.RowCount();
        const bool frozen = g.HasSubDocs;
        const int op = Pick(rng, 0, 11);
        switch (op) {
        case 0:
            g.FocusCell(Pick(rng, 1, cols - 1), Pick(rng, 1, rows - 1));
            break;
        case 1:
        case 2: {
            const bool columns = op == 1;
            const int c = columns ? g.Col() : g.Row();
            const int before = columns ? g.ColWidths(c) : g.RowHeights(c);
            columns ? g.SplitColumn() : g.SplitRow();
            if (frozen) {
                EXPECT_EQ(g.ColCount(), cols);
                EXPECT_EQ(g.RowCount(), rows);
            } else if (columns) {
                EXPECT_EQ(g.ColCount(), cols + 1);
                // A line of 5 becomes 2 and 3, the sum unchanged.
                EXPECT_EQ(g.ColWidths(c), before / 2);
                EXPECT_EQ(g.ColWidths(c + 1), before - before / 2);
            } else {
                EXPECT_EQ(g.RowCount(), rows + 1);
                EXPECT_EQ(g.RowHeights(c), before / 2);
                EXPECT_EQ(g.RowHeights(c + 1), before - before / 2);
            }
            break;
        }
        case 3:
        case 4: {
            const bool columns = op == 3;
            columns ? g.RemoveColumn() : g.RemoveRow();
            const int n = columns ? cols : rows;
            // The condition groups as (frozen || n <= 2). The count includes the header, so 2
            // means a single data line, which has to stay.
            EXPECT_EQ(columns ? g.ColCount() : g.RowCount(), frozen || n <= 2 ? n : n - 1);
            break;
        }
        case 5:
        case 6: {
            // A drag of one border, as the mouse release leaves it, then the reconciliation.
            const bool columns = op == 5;
            const int n = columns ? cols : rows;
            const int i = Pick(rng, 1, n - 1);
            const std::vector<int> before = columns ? Widths(g) : Heights(g);
            // The range runs past the picture's own size so that impossible drags occur as well.
            const int size = Pick(rng, 2, (columns ? W : H) + 3);
            columns ? g.SetColWidths(i, size) : g.SetRowHeights(i, size);
            g.ReconcileCellSizes();
            std::vector<int> expect = before;
            // The test for the last border comes first, as it keeps the index i + 1 in range. With
            // lines of 50 and 60, size 109 leaves 1 and is accepted, while 110 leaves 0 and
            // changes nothing.
            if (i < n - 1 && !frozen && before[size_t(i)] + before[size_t(i) + 1] - size > 0) {
                expect[size_t(i) + 1] = before[size_t(i)] + before[size_t(i) + 1] - size;
                expect[size_t(i)] = size;
            }
            EXPECT_EQ(columns ? Widths(g) : Heights(g), expect) << "border " << i << " to " << size;
            break;
        }
        case 7: {
            const int mode = Pick(rng, 0, 1);
            // Mode 0 takes a number of lines and mode 1 a size in pixels, hence the different
            // ranges.
            const int a = mode == 0 ? Pick(rng, 1, 10) : Pick(rng, 5, 120);
            const int b = mode == 0 ? Pick(rng, 1, 10) : Pick(rng, 5, 120);
            g.ArrangeCells(a, b, mode);
            if (!frozen && mode == 0) {
                EXPECT_EQ(g.ColCount(), a + 1);
                EXPECT_EQ(g.RowCount(), b + 1);
            }
            if (!frozen && mode == 1) {
                // Rounds up to count a shorter last line, then adds the header: 100 pixels in
                // steps of 30 give 129 / 30 = 4 lines, 5 with the header.
                EXPECT_EQ(g.ColCount(), (W + a - 1) / a + 1);
            }
            break;
        }
        case 8:
            // With the link on, a later CreateSubDoc on this cell is turned down, so both outcomes
            // can occur.
            g.CellContents[size_t(g.Row())][size_t(g.Col())].HasHREF = Pick(rng, 0, 1) == 1;
            break;
        case 9:
        case 10:
            g.CreateSubDoc();
            break;
        case 11:
            // About one answer in three is No, which keeps the sub-document and leaves the grid
            // frozen.
            host.Answer = Pick(rng, 0, 2) == 0 ? TConfirmAnswer::No : TConfirmAnswer::Yes;
            g.RemoveSubDoc();
            break;
        }
        ASSERT_TRUE(Invariants(g)) << "after operation " << op;
        // Every open page must still match its parent cell. The stored row and column stay valid
        // because no line can be added or removed while a sub-document exists, and for the same
        // reason the picture keeps the size of the cell's region.
        for (const auto& page : host.Pages) {
            ASSERT_TRUE(Invariants(*page.Grid));
            const TCellContents& parent =
                g.CellContents[size_t(page.Grid->ParentRow)][size_t(page.Grid->ParentCol)];
            ASSERT_EQ(parent.SubDoc, page.Grid);
            TRect region = g.CellPictureRect(page.Grid->ParentCol, page.Grid->ParentRow);
            ASSERT_EQ(page.Grid->Image->Width(), region.Width());
            ASSERT_EQ(page.Grid->Image->Height(), region.Height());
        }
    }
}

} // namespace

TEST(SliceGridProperty, InvariantsHoldAfterEveryStep) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        RunSequence(seed);
        // Stops at the first failing seed, so the trace of that step is not buried under later
        // ones.
        if (HasFatalFailure()) return;
    }
}
