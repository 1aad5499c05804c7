// Sub-documents: creation, removal with its confirmation, ownership by the document window's grids.
#include "core/Options.h"
#include "core/slicegrid_fixture.h"

using namespace slicegrid_test;

namespace {

// A document window with a main grid over a 150 x 50 picture: widths 40, 50, 60, heights 30, 20.
struct Window {
    FakeHost host;
    TGridOwner owner{&host};
    TImageSliceGrid& grid = owner.CreateGrid();
    Window() {
        grid.SetImage(*PatternBitmap(150, 50));
        Layout(grid, {40, 50, 60}, {30, 20});
        // Cleared after the set-up, so a set mark later comes from the sub-document operation.
        grid.Modified = false;
    }
};

// Records when grids go.
struct DeathView : IGridView {
    std::vector<std::string>* log;
    std::string name;
    DeathView(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void InvalidateGrid() override {}
    void InvalidateCell(int, int) override {}
    void LayoutChanged() override {}
    TPoint ClientToScreen(TPoint p) override { return p; }
    void GridDestroyed() override { log->push_back(name); }
};

} // namespace

TEST(SliceGridSubDoc, CreateCutsTheCellRegionWhateverTheScroll) {
    for (bool scrolled : {false, true}) {
        Window w;
        if (scrolled) {
            w.grid.SetClientSize(40, 30);
            // Makes sure the case is real: the cell starts beyond the right edge of the window, so
            // its picture can't come from what is on screen.
            ASSERT_GE(w.grid.CellRect(3, 2).Left, w.grid.ClientWidth()); // out of view
        }
        w.grid.FocusCell(3, 2);
        w.grid.CreateSubDoc();
        ASSERT_EQ(w.host.Pages.size(), 1u);
        // The caption names the row first and uses grid indices, where 0 is the header.
        EXPECT_EQ(w.host.Pages[0].Caption, "Sub Doc R2 C3");
        TImageSliceGrid& sub = *w.host.Pages[0].Grid;
        EXPECT_EQ(w.grid.CellContents[2][3].SubDoc, &sub);
        EXPECT_TRUE(w.grid.CellContents[2][3].IsSubDoc);
        EXPECT_TRUE(w.grid.HasSubDocs);
        // The first sub-document takes away the sizing options, since moving a line would no
        // longer fit the picture already cut out.
        EXPECT_EQ(w.grid.Options(), TImageSliceGrid::LineOptions);
        EXPECT_TRUE(w.grid.Modified);
        EXPECT_TRUE(Invariants(w.grid));
        EXPECT_TRUE(sub.IsSubDocGrid);
        EXPECT_EQ(sub.ParentGrid, &w.grid);
        EXPECT_EQ(sub.ParentRow, 2);
        EXPECT_EQ(sub.ParentCol, 3);
        EXPECT_TRUE(sub.Modified);
        EXPECT_EQ(sub.Options(), TImageSliceGrid::SizingOptions);
        // The sub-document starts as one slice over its whole picture, like a grid that has just
        // been given one.
        EXPECT_EQ(Widths(sub), (std::vector<int>{17, 60}));
        EXPECT_EQ(Heights(sub), (std::vector<int>{17, 20}));
        ASSERT_EQ(sub.Image->Width(), 60);
        ASSERT_EQ(sub.Image->Height(), 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(sub.Image->GetPixel(x, y), PatternColor(90 + x, 30 + y));
        // The owner holds the sub-document's grid beside the main one; the parent cell only points
        // to it.
        EXPECT_EQ(w.owner.GridCount(), 2);
    }
}

TEST(SliceGridSubDoc, SubDocumentTakesTheGridColourOfTheSettings) {
    TTranchelOptions* saved = TranchelOptions;
    TTranchelOptions options(1024, 768);
    options.BackColor = RGB(10, 20, 30);
    // The global points to a local object from here on, so it has to be put back before the test
    // ends.
    TranchelOptions = &options;
    Window w;
    w.grid.AddSubDocument(1, 1, nullptr);
    // Restored before the first ASSERT, because a failing one returns at once and would leave the
    // global pointing to a destroyed object.
    TranchelOptions = saved;
    ASSERT_EQ(w.host.Pages.size(), 1u);
    EXPECT_EQ(w.host.Pages[0].Grid->Color(), RGB(10, 20, 30));
}

TEST(SliceGridSubDoc, CreateOnlyWhereTheCellMayBeOne) {
    struct Case {
        const char* what;
        TCellContents cell;
    };
    const Case cases[] = {
        {"link on", {"a", true, "", false, nullptr, false}},
        {"alternative text on", {"", false, "t", true, nullptr, false}},
    };
    for (const Case& tc : cases) {
        Window w;
        // The contents are set directly in row 1, column 2, which is the cell that FocusCell(2, 1)
        // selects.
        w.grid.CellContents[1][2] = tc.cell;
        w.grid.FocusCell(2, 1);
        w.grid.CreateSubDoc();
        EXPECT_TRUE(w.host.Pages.empty()) << tc.what;
        EXPECT_FALSE(w.grid.Modified) << tc.what;
    }
    // Already a sub-document: nothing more.
    Window w;
    w.grid.FocusCell(2, 1);
    w.grid.CreateSubDoc();
    w.grid.CreateSubDoc();
    EXPECT_EQ(w.host.Added.size(), 1u);
    // A sub-document grid has none of its own.
    TImageSliceGrid& sub = *w.host.Pages[0].Grid;
    // Sub-documents go one level deep: both the command and the direct call are refused on a grid
    // that is itself one.
    sub.CreateSubDoc();
    sub.AddSubDocument(1, 1, nullptr);
    EXPECT_EQ(w.host.Added.size(), 1u);
    EXPECT_FALSE(sub.HasSubDocs);
    // Header cells are never sub-documents.
    w.grid.AddSubDocument(0, 1, nullptr);
    w.grid.AddSubDocument(1, 0, nullptr);
    EXPECT_EQ(w.host.Added.size(), 1u);
}

TEST(SliceGridSubDoc, ZeroSizedCellGivesAnEmptyPicture) {
    Window w;
    // The widths still add up to 150, so a first column of 0 is a valid layout.
    Layout(w.grid, {0, 90, 60}, {30, 20});
    w.grid.AddSubDocument(1, 1, nullptr);
    ASSERT_EQ(w.host.Pages.size(), 1u);
    TImageSliceGrid& sub = *w.host.Pages[0].Grid;
    // The picture exists with no width but keeps the row's height.
    EXPECT_EQ(sub.Image->Width(), 0);
    EXPECT_EQ(sub.Image->Height(), 30);
    EXPECT_EQ(Widths(sub), (std::vector<int>{17, 0}));
}

TEST(SliceGridSubDoc, RemoveGoesOnOnlyOnYes) {
    // Closing the question without an answer counts as No.
    for (TConfirmAnswer answer : {TConfirmAnswer::No, TConfirmAnswer::Closed}) {
        Window w;
        w.grid.FocusCell(3, 2);
        w.grid.CreateSubDoc();
        // The creation has set the mark; it is cleared so that a refused removal can be seen to
        // leave it alone.
        w.grid.Modified = false;
        w.host.Answer = answer;
        w.grid.RemoveSubDoc();
        ASSERT_EQ(w.host.Questions.size(), 1u);
        EXPECT_EQ(w.host.Questions[0],
                  "Are you sure youwant to remove this subdocument?\n\nThis operation is permanent");
        EXPECT_TRUE(w.host.Removed.empty());
        EXPECT_TRUE(w.grid.CellContents[2][3].IsSubDoc);
        EXPECT_FALSE(w.grid.Modified);
        EXPECT_TRUE(Invariants(w.grid));
    }
}

TEST(SliceGridSubDoc, RemoveOnYesDropsTabAndMarkButKeepsTheGridAlive) {
    Window w;
    w.grid.FocusCell(3, 2);
    // Only the text is set, not HasImgText, so the cell may still become a sub-document.
    w.grid.CellContents[2][3].ImgText = "kept";
    w.grid.CreateSubDoc();
    w.grid.FocusCell(1, 1);
    w.grid.CreateSubDoc();
    ASSERT_EQ(w.host.Pages.size(), 2u);
    // Kept because the removal takes the page out of the host's list, while the grid behind it is
    // still needed below.
    TImageSliceGrid* first = w.host.Pages[0].Grid;
    w.grid.Modified = false;

    w.grid.FocusCell(3, 2);
    w.grid.RemoveSubDoc();
    EXPECT_EQ(w.host.Removed, (std::vector<TImageSliceGrid*>{first}));
    EXPECT_FALSE(w.grid.CellContents[2][3].IsSubDoc);
    EXPECT_EQ(w.grid.CellContents[2][3].SubDoc, nullptr);
    EXPECT_EQ(w.grid.CellContents[2][3].ImgText, "kept");
    EXPECT_TRUE(w.grid.Modified);
    // Another sub-document is left: still frozen.
    EXPECT_TRUE(w.grid.HasSubDocs);
    EXPECT_TRUE(Invariants(w.grid));

    w.grid.FocusCell(1, 1);
    w.grid.RemoveSubDoc();
    EXPECT_FALSE(w.grid.HasSubDocs);
    EXPECT_EQ(w.grid.Options(), TImageSliceGrid::SizingOptions);
    EXPECT_TRUE(Invariants(w.grid));
    // The removed grids live on with the window.
    EXPECT_EQ(w.owner.GridCount(), 3);
    EXPECT_EQ(first->Image->Width(), 60);
    // Splits work again.
    w.grid.SplitColumn();
    // Header and three data columns before the split, one more after it.
    EXPECT_EQ(w.grid.ColCount(), 5);
    // A cell that is no sub-document: nothing asked.
    w.grid.RemoveSubDoc();
    // Both questions come from the two earlier removals.
    EXPECT_EQ(w.host.Questions.size(), 2u);
}

TEST(SliceGridSubDoc, FailedBuildLeavesTheCellAlone) {
    Window w;
    TMemoryStream damaged;
    damaged.WriteInt32(7);
    // Writing leaves the position behind the integer, so the stream is rewound to make the build
    // read the damaged data.
    damaged.SetPosition(0);
    EXPECT_THROW(w.grid.AddSubDocument(1, 1, &damaged), Exception);
    EXPECT_FALSE(w.grid.CellContents[1][1].IsSubDoc);
    EXPECT_FALSE(w.grid.HasSubDocs);
    EXPECT_TRUE(w.host.Added.empty());
    // The grid begun for the sub-document is not left with the owner when the build throws.
    EXPECT_EQ(w.owner.GridCount(), 1);
    EXPECT_TRUE(Invariants(w.grid));
}

TEST(SliceGridSubDoc, OwnerFreesNewestGridsFirst) {
    // The log and the views stand outside the inner block because the grids report their end when
    // the window closes. The views are held by pointer, so their addresses stay the same as the
    // list grows.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<DeathView>> views;
    {
        Window w;
        views.push_back(std::make_unique<DeathView>(&log, "main"));
        w.grid.AttachView(views.back().get());
        w.grid.AddSubDocument(1, 1, nullptr);
        w.grid.AddSubDocument(2, 3, nullptr);
        for (size_t i = 0; i < w.host.Pages.size(); ++i) {
            views.push_back(std::make_unique<DeathView>(&log, "sub" + std::to_string(i)));
            w.host.Pages[i].Grid->AttachView(views.back().get());
        }
        w.grid.FocusCell(1, 1);
        w.grid.RemoveSubDoc();
        // The removed sub-document's grid has lost its page but is still alive, so nothing has
        // been logged yet.
        EXPECT_TRUE(log.empty());
    }
    // The reverse of the order of creation: a sub-document goes before the main grid its
    // ParentGrid points to.
    EXPECT_EQ(log, (std::vector<std::string>{"sub1", "sub0", "main"}));
}
