#pragma once
// The document file (".lmd"): the storage form of one document or sub-document. Little-endian Int32
// fields: magic 1, version (3 written, 0-3 read), picture flag [, size, BMP image (zlib from version
// 1 on)], row count and heights, column count and widths, both counts again, the cells row by row
// (versions 2-3: HREF, HasHREF, ImgText, HasImgText, IsSubDoc; 0-1: HREF only), the sub-document
// count and one size-prefixed nested document per sub-document cell.
//
// The reader trusts nothing: every count and length is checked against the bytes left before
// anything is allocated; the picture's expansion checks the BMP header at its head first and keeps
// only what that header says the picture can use, and the picture is taken only when the stream's
// checksum matches (or its input ends before the checksum); damaged data are refused
// ("Invalid File Format" for wrong values, "Stream read error" for data that end inside a field). A
// failed read leaves the document as it was.
#include "core/ImageSliceGrid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMemoryStream;
class TStream;

class TLMDocument {
public:
    static constexpr int32_t Magic = 1;
    static constexpr int32_t WrittenVersion = 3;
    // Caps on what a file may ask for: the grid's own cell limit, and no more rows or columns than
    // that allows with two of the other.
    static constexpr int64_t MaxCells = TImageSliceGrid::MaxCells;          // rows x columns
    static constexpr int32_t MaxCount = static_cast<int32_t>(MaxCells / 2); // rows or columns

    TLMDocument(int rowCount, int colCount);
    ~TLMDocument();
    TLMDocument(const TLMDocument&) = delete;
    TLMDocument& operator=(const TLMDocument&) = delete;

    std::string FileName;
    // Writing: the caller's picture (borrowed; none for a sub-document). After reading: the picture
    // read, held until TakeImage.
    TBitmap* Image = nullptr;
    std::vector<int32_t> RowHeights;
    std::vector<int32_t> ColWidths;
    TCellTable CellContents;
    int32_t SubDocCount = 0;
    // After reading with SubDocCount > 0: every byte after the count (the nested blocks).
    std::unique_ptr<TMemoryStream> SubDocData;
    // The version of the data read (WrittenVersion before any read).
    int32_t Version = WrittenVersion;

    // The picture read; the caller owns it from then on, and Image is empty.
    std::unique_ptr<TBitmap> TakeImage();

    void SetRowHeight(int index, int32_t value) { RowHeights.at(static_cast<size_t>(index)) = value; }
    void SetColWidth(int index, int32_t value) { ColWidths.at(static_cast<size_t>(index)) = value; }
    int32_t GetRowHeight(int index) const { return RowHeights.at(static_cast<size_t>(index)); }
    int32_t GetColWidth(int index) const { return ColWidths.at(static_cast<size_t>(index)); }
    void SetCell(int row, int col, const TCellContents& cell);
    TCellContents GetCell(int row, int col) const;
    int GetRowCount() const { return static_cast<int>(RowHeights.size()); }
    int GetColCount() const { return static_cast<int>(ColWidths.size()); }

    // Writes to a temporary file beside path that replaces it only when complete.
    void SaveToFile(const std::string& path);
    void SaveToStream(TStream& stream);
    void LoadFromFile(const std::string& path);
    // Reads from the stream's position; leaves it after the data taken. Without readPicture a
    // picture in the data is passed over by its size, neither expanded nor decoded (a nested
    // block's, which the grid never uses).
    void LoadFromStream(TStream& stream, bool readPicture = true);

    // Replace the content of a memory stream by its zlib compression (level 9) / expansion; the
    // stream is left at position 0. The expansion is that of a BMP file image: a head that is not a
    // BMP raises "Bitmap image is not valid", one announcing more than TBitmap::MaxPixels "Picture is
    // too large", before more is expanded; it keeps what comes before the end of the zlib stream, the
    // end of the input, and the most the BMP reader can use of the picture the header describes. The
    // rest of the stream is expanded and dropped for its checksum to be checked (a wrong one raises
    // EZlibError "error"); more than 4 * TBitmap::MaxPixels bytes of it raise "Invalid File Format".
    static void CompressImageStream(TMemoryStream& stream);
    static void ExpandImageStream(TMemoryStream& stream);

private:
    std::unique_ptr<TBitmap> image_;
};
