#include "core/HtmlPage.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "core/SliceNames.h"
#include "core/SliceWriter.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The settings of one generation, read once when it starts.
struct TGenerateRun {
    std::string Folder; // ends with "/"
    std::string Prefix;
    std::string FileSep;
    int FileNumType = 0;
    bool GenHTML = false;
    int Indent = 2;
    std::string ImageRoot;
    TSliceFormat Format;
};

TGenerateRun ReadRun(const std::string& folder, const std::string& prefix) {
    const TTranchelOptions& o = *TranchelOptions;
    TGenerateRun run;
    run.Folder = FolderWithSeparator(folder);
    run.Prefix = prefix;
    run.FileSep = o.FileSep;
    run.FileNumType = o.FileNumType;
    run.GenHTML = o.GenHTML;
    run.Indent = o.Indent;
    run.ImageRoot = o.ImageRoot;
    run.Format.SaveAsType = o.SaveAsType;
    run.Format.JPGQuality = o.JPGCompQty & 0xFF;
    run.Format.JPGProgressive = o.JPGUseProg;
    run.Format.GIFInterlaced = o.GIFUseProg;
    run.Format.GIFTrans = o.GIFTrans;
    run.Format.GIFTransColor = o.GIFTransColor;
    return run;
}

TSliceNaming NamingFor(const TImageSliceGrid& grid, const TGenerateRun& run) {
    TSliceNaming naming;
    naming.Prefix = run.Prefix;
    naming.FileSep = run.FileSep;
    naming.FileNumType = run.FileNumType;
    naming.SaveAsType = run.Format.SaveAsType;
    naming.SubDoc = grid.IsSubDocGrid;
    naming.ParentCol = grid.ParentCol;
    naming.ParentRow = grid.ParentRow;
    return naming;
}

int PictureWidth(const TImageSliceGrid& grid) {
    return grid.Image ? grid.Image->Width() : 0;
}

// Bytes that the slices in progress may take together: half the picture, at most 64 MiB, so that
// encoding never holds the equivalent of a second picture.
int64_t SliceMemoryBudget(const TImageSliceGrid& grid) {
    if (!grid.Image) return 0;
    return std::min<int64_t>(int64_t(grid.Image->Stride()) * grid.Image->Height() / 2, int64_t(64) << 20);
}

// Link and text are copied only where the page uses them.
THtmlCell PageCell(const TCellContents& cell, int width, int height, std::string src) {
    THtmlCell entry;
    entry.Width = width;
    entry.Height = height;
    entry.Src = std::move(src);
    entry.HasHREF = cell.HasHREF;
    if (cell.HasHREF) entry.HREF = cell.HREF;
    entry.HasImgText = cell.HasImgText;
    if (cell.HasImgText) entry.ImgText = cell.ImgText;
    return entry;
}

// Takes the page's rows and cells as the walk reaches them.
class TPageSink {
public:
    virtual ~TPageSink() = default;
    virtual void RowStart() = 0;
    virtual void Cell(THtmlCell&& cell) = 0;
    virtual void RowEnd() = 0;
};

// Collects the cells into a table: the nested table of a sub-document.
class TTableSink : public TPageSink {
public:
    explicit TTableSink(THtmlTable& table) : table_(table) {}
    void RowStart() override { table_.Rows.emplace_back(); }
    void Cell(THtmlCell&& cell) override { table_.Rows.back().Cells.push_back(std::move(cell)); }
    void RowEnd() override {}

private:
    THtmlTable& table_;
};

// Writes the main page's text as the walk goes, in pieces of about 64 KiB.
class TPageText : public TPageSink {
public:
    TPageText(TStream& out, int indent) : out_(out), indent_(indent) {}
    void Add(const std::string& text) {
        buffer_ += text;
        if (buffer_.size() >= (size_t(1) << 16)) Flush();
    }
    void Flush() {
        out_.WriteBuffer(buffer_.data(), static_cast<int64_t>(buffer_.size()));
        buffer_.clear();
    }
    void RowStart() override { Add(HtmlRowStart(indent_)); }
    void Cell(THtmlCell&& cell) override { Add(HtmlCellEntry(cell, indent_)); }
    void RowEnd() override { Add(HtmlRowEnd(indent_)); }

private:
    TStream& out_;
    const int indent_;
    std::string buffer_;
};

THtmlTable SubDocTable(const TImageSliceGrid& sub, const TGenerateRun& run, TSliceWriter* writer);

// Walks grid row by row: queues the image file of every data cell that is not a sub-document on
// writer (when given), runs the same walk on the sub-document grids of a main grid at their cell's
// place, and hands the page's rows and cells to page (when given). The cells' places are running
// sums of the sizes, as CellPictureRect adds them up.
void WalkGrid(const TImageSliceGrid& grid, const TGenerateRun& run, TSliceWriter* writer, TPageSink* page) {
    const TSliceNaming naming = NamingFor(grid, run);
    const std::string directory = SliceDirectory(run.Folder, run.GenHTML, run.ImageRoot);
    const TBitmap* picture = grid.Image.get();

    int64_t number = 0;
    int64_t top = 0;
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (page) page->RowStart();
        const int height = grid.RowHeights(r);
        int64_t left = 0;
        for (int c = 1; c < grid.ColCount(); ++c, ++number) {
            const int width = grid.ColWidths(c);
            const TCellContents& cell = grid.CellContents[size_t(r)][size_t(c)];
            const std::string name = SliceFileName(naming, number);
            // A cell flagged without a grid, or in a sub-document grid, is a plain cell.
            const bool subDoc = cell.IsSubDoc && cell.SubDoc && !grid.IsSubDocGrid;
            std::unique_ptr<THtmlTable> subTable;
            if (subDoc && page) {
                subTable = std::make_unique<THtmlTable>(SubDocTable(*cell.SubDoc, run, writer));
            } else if (subDoc) {
                WalkGrid(*cell.SubDoc, run, writer, nullptr);
            } else if (writer && width > 0 && height > 0) {
                const TRect region = Rect(ClampToInt(left), ClampToInt(top), ClampToInt(left + width),
                                          ClampToInt(top + height));
                writer->Add(picture, region, directory + name);
            }
            if (page) {
                THtmlCell entry = PageCell(cell, width, height, SliceSrc(run.ImageRoot, name));
                entry.SubTable = std::move(subTable);
                page->Cell(std::move(entry));
            }
            left += width;
        }
        if (page) page->RowEnd();
        top += height;
    }
}

// The walk, then the slices still in progress. When the walk fails on its own, the slices queued
// before the failure are still written.
void WalkAndWrite(const TImageSliceGrid& grid, const TGenerateRun& run, TSliceWriter& writer,
                  TPageSink* page) {
    try {
        WalkGrid(grid, run, &writer, page);
    } catch (...) {
        writer.Settle();
        throw;
    }
    writer.Finish();
}

// The nested table of a sub-document grid; its slices go to writer (when given).
THtmlTable SubDocTable(const TImageSliceGrid& sub, const TGenerateRun& run, TSliceWriter* writer) {
    THtmlTable table;
    table.Width = PictureWidth(sub);
    TTableSink sink(table);
    WalkGrid(sub, run, writer, &sink);
    return table;
}

} // namespace

void TImageSliceGrid::GenerateImages(const std::string& folder, const std::string& prefix) {
    const TGenerateRun run = ReadRun(folder, prefix);
    TSliceWriter writer(run.Format, SliceMemoryBudget(*this));
    if (!run.GenHTML || IsSubDocGrid) {
        WalkAndWrite(*this, run, writer, nullptr);
        return;
    }
    if (!run.ImageRoot.empty()) {
        // Usually there already. Only inside an existing folder (a missing one fails with the page);
        // a failure here shows when the first image cannot be created.
        std::error_code ignored;
        if (std::filesystem::is_directory(run.Folder, ignored))
            std::filesystem::create_directories(run.Folder + run.ImageRoot, ignored);
    }
    // The page's temporary file is made before the first image; it becomes the page only when the
    // whole generation has succeeded.
    WriteFileSafely(
        run.Folder + prefix + ".html",
        [&](TStream& out) {
            TPageText page(out, run.Indent);
            page.Add(HtmlPageHead(PictureWidth(*this)));
            WalkAndWrite(*this, run, writer, &page);
            page.Add(HtmlPageEnd());
            page.Flush();
        },
        false);
}

std::string TImageSliceGrid::BuildSubDocHTML(const TImageSliceGrid& subDoc, const std::string& prefix) {
    const TGenerateRun run = ReadRun("", prefix);
    return HtmlNestedTable(SubDocTable(subDoc, run, nullptr), run.Indent);
}
