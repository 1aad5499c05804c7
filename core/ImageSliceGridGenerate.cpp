#include "core/HtmlPage.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "core/SliceNames.h"
#include "core/SliceOutput.h"
#include "platform/SafeFile.h"
#include "platform/Streams.h"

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

THtmlCell PageCell(const TCellContents& cell, const TRect& region, std::string src) {
    THtmlCell entry;
    entry.Width = region.Width();
    entry.Height = region.Height();
    entry.Src = std::move(src);
    entry.HasHREF = cell.HasHREF;
    entry.HREF = cell.HREF;
    entry.HasImgText = cell.HasImgText;
    entry.ImgText = cell.ImgText;
    return entry;
}

// Walks grid row by row: writes the image file of every data cell that is not a sub-document (when
// writeFiles), runs the same walk on the sub-document grids of a main grid at their cell's place,
// and fills table with the page's rows when given.
void WalkGrid(const TImageSliceGrid& grid, const TGenerateRun& run, bool writeFiles, THtmlTable* table) {
    static const TBitmap noPicture;
    std::unique_ptr<TBitmap> converted;
    const TBitmap& picture = grid.Image ? DevicePicture(*grid.Image, converted) : noPicture;
    const TSliceNaming naming = NamingFor(grid, run);
    const std::string directory = SliceDirectory(run.Folder, run.GenHTML, run.ImageRoot);
    if (table) table->Width = picture.Width();

    int64_t number = 0;
    for (int r = 1; r < grid.RowCount(); ++r) {
        THtmlRow* row = table ? &table->Rows.emplace_back() : nullptr;
        for (int c = 1; c < grid.ColCount(); ++c, ++number) {
            const TCellContents& cell = grid.CellContents[r][c];
            const TRect region = grid.CellPictureRect(c, r);
            const std::string name = SliceFileName(naming, number);
            const bool subDoc = cell.IsSubDoc && cell.SubDoc && !grid.IsSubDocGrid;
            std::unique_ptr<THtmlTable> subTable;
            if (subDoc) {
                if (table) subTable = std::make_unique<THtmlTable>();
                WalkGrid(*cell.SubDoc, run, writeFiles, subTable.get());
            } else if (writeFiles && !cell.IsSubDoc && region.Width() > 0 && region.Height() > 0) {
                std::unique_ptr<TBitmap> slice = CutSlice(picture, region);
                WriteSlice(*slice, run.Format, directory + name);
            }
            if (row) {
                THtmlCell entry = PageCell(cell, region, SliceSrc(run.ImageRoot, name));
                entry.SubTable = std::move(subTable);
                row->Cells.push_back(std::move(entry));
            }
        }
    }
}

void WriteText(TStream& out, const std::string& text) {
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

} // namespace

void TImageSliceGrid::GenerateImages(const std::string& folder, const std::string& prefix) {
    const TGenerateRun run = ReadRun(folder, prefix);
    if (!run.GenHTML || IsSubDocGrid) {
        WalkGrid(*this, run, true, nullptr);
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
            THtmlTable table;
            WalkGrid(*this, run, true, &table);
            WriteText(out, HtmlPageText(table, run.Indent));
        },
        false);
}

std::string TImageSliceGrid::BuildSubDocHTML(const TImageSliceGrid& subDoc, const std::string& prefix) {
    const TGenerateRun run = ReadRun("", prefix);
    THtmlTable table;
    WalkGrid(subDoc, run, false, &table);
    return HtmlNestedTable(table, run.Indent);
}
