#include "core/DocFile.h"

#include "platform/base/Exceptions.h"
#include "platform/formats/BmpHeader.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/ByteBlocks.h"
#include "platform/io/ByteBuffer.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/io/Zlib.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const InvalidFormat = "Invalid File Format";

[[noreturn]] void Invalid() {
    throw Exception(InvalidFormat);
}
[[noreturn]] void ShortData() {
    throw EReadError("Stream read error");
}
// What is written is read back: neither takes a picture without pixels.
void CheckNotEmpty(const TBitmap& picture) {
    if (picture.Empty()) throw Exception("The picture is empty");
}

// Reads fields from bytes in memory; never past the end.
class TDocReader {
public:
    TDocReader(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
    int64_t Left() const { return size_ - pos_; }
    int64_t Pos() const { return pos_; }
    const uint8_t* Here() const { return data_ + pos_; }
    void Skip(int64_t n) {
        if (n < 0 || n > Left()) ShortData();
        pos_ += n;
    }
    int32_t Integer() {
        if (Left() < 4) ShortData();
        const uint8_t* p = Here();
        pos_ += 4;
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24);
    }
    bool Bool() { return (Integer() & 0xFF) != 0; }
    std::string String() {
        int32_t length = Integer();
        if (length < 0) Invalid();
        if (length > Left()) ShortData();
        std::string s(reinterpret_cast<const char*>(Here()), static_cast<size_t>(length));
        pos_ += length;
        if (s == " ") s.clear();
        return s;
    }
    // A count followed by at least count * each bytes.
    int32_t Count(int64_t each) {
        int32_t n = Integer();
        if (n < 0 || n > TLMDocument::MaxCount) Invalid();
        if (int64_t(n) * each > Left()) ShortData();
        return n;
    }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

void WriteInteger(TStream& s, int32_t v) {
    s.WriteInt32(v);
}
void WriteBool(TStream& s, bool v) {
    s.WriteInt32(v ? 1 : 0);
}
void WriteString(TStream& s, const std::string& text) {
    const std::string& out = text.empty() ? std::string(" ") : text;
    if (out.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Stream write error");
    s.WriteInt32(static_cast<int32_t>(out.size()));
    s.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}
void WriteCell(TStream& s, const TCellContents& cell, bool isSubDoc) {
    WriteString(s, cell.HREF);
    WriteBool(s, cell.HasHREF);
    WriteString(s, cell.ImgText);
    WriteBool(s, cell.HasImgText);
    WriteBool(s, isSubDoc);
}

// Inflates one zlib stream that must hold a BMP file image. The head is checked as soon as it is
// there: one that is not a BMP, or announces too many pixels, is refused before anything more is
// expanded. What is kept ends at the end of the stream or of the input, or at the most the BMP reader
// can use of such an image, whichever comes first. The rest of the stream is expanded and dropped, so
// that its checksum is checked; a stream that goes on for more than the largest picture past that
// point is refused. A stream cut by full flushes is expanded on several threads.
TByteBlocks ExpandPicture(const uint8_t* data, int64_t size) {
    constexpr int64_t Piece = 1 << 16;
    // Expanding what may follow costs no more than the largest picture does.
    constexpr int64_t MaxAfterPicture = 4 * TBitmap::MaxPixels;
    TByteBlocks out;
    if (size <= 0) return out;
    TZlibInflater inflater(data, size);
    int64_t limit = -1;
    while (limit < 0) {
        if (!inflater.Expand(out, Piece)) return out;
        // The headers come first, well within the first block.
        const TByteBlocks::Block& first = out.Blocks().front();
        int64_t usable = 0;
        switch (InspectBmpHead(first.data.get(), first.size, usable)) {
        case TBmpHead::NeedMore:
            break;
        case TBmpHead::NotBmp:
            throw EInvalidGraphic("Bitmap image is not valid");
        case TBmpHead::TooLarge:
            throw EInvalidGraphic("Picture is too large");
        case TBmpHead::Ok:
            limit = usable;
            break;
        }
    }
    if (out.Size() < limit) {
        TByteBlocks whole;
        if (ZlibExpandParallel(data, size, limit, whole)) return whole;
    }
    while (out.Size() < limit && inflater.Expand(out, limit - out.Size())) {
    }
    const int64_t after = std::max<int64_t>(out.Size() - limit, 0);
    if (inflater.Discard(MaxAfterPicture - after) < 0) Invalid();
    out.Truncate(limit);
    return out;
}

// The picture data are freed once expanded, before the bitmap is made.
std::unique_ptr<TBitmap> ReadPicture(std::unique_ptr<TByteBuffer> data, int32_t version) {
    auto bitmap = std::make_unique<TBitmap>();
    const int64_t size = static_cast<int64_t>(data->Size());
    if (version == 0) {
        TBytesReadStream bmp(data->Data(), size);
        bitmap->LoadFromStream(bmp);
    } else {
        const TByteBlocks expanded = ExpandPicture(data->Data(), size);
        data.reset();
        TByteBlocksReadStream bmp(expanded);
        bitmap->LoadFromStream(bmp);
    }
    return bitmap;
}

} // namespace

TLMDocument::TLMDocument(int rowCount, int colCount)
    : RowHeights(static_cast<size_t>(std::max(rowCount, 0)), 0),
      ColWidths(static_cast<size_t>(std::max(colCount, 0)), 0),
      CellContents(static_cast<size_t>(std::max(rowCount, 0)),
                   std::vector<TCellContents>(static_cast<size_t>(std::max(colCount, 0)))) {}

TLMDocument::~TLMDocument() = default;

std::unique_ptr<TBitmap> TLMDocument::TakeImage() {
    if (Image == image_.get()) Image = nullptr;
    return std::move(image_);
}

void TLMDocument::SetCell(int row, int col, const TCellContents& cell) {
    CellContents.at(static_cast<size_t>(row)).at(static_cast<size_t>(col)) = cell;
}

TCellContents TLMDocument::GetCell(int row, int col) const {
    return CellContents.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
}

// ---- Writing

void TLMDocument::SaveToFile(const std::string& path) {
    FileName = path;
    TMemoryStream data;
    SaveToStream(data);
    WriteKeptFile(path, [&data](TStream& file) { file.WriteBuffer(data.Memory(), data.Size()); });
}

void TLMDocument::SaveToStream(TStream& stream) {
    WriteInteger(stream, Magic);
    WriteInteger(stream, WrittenVersion);
    if (Image) {
        // A picture with a zero side would be written as 0 x 0, which no longer fits its cut lines.
        CheckNotEmpty(*Image);
        WriteInteger(stream, 1);
        TMemoryStream picture;
        Image->SaveToStream(picture);
        CompressImageStream(picture);
        if (picture.Size() > INT32_MAX) throw EWriteError("Stream write error");
        WriteInteger(stream, static_cast<int32_t>(picture.Size()));
        stream.WriteBuffer(picture.Memory(), picture.Size());
    } else {
        WriteInteger(stream, 0);
    }
    const int rows = GetRowCount();
    const int cols = GetColCount();
    WriteInteger(stream, rows);
    for (int32_t h : RowHeights)
        WriteInteger(stream, h);
    WriteInteger(stream, cols);
    for (int32_t w : ColWidths)
        WriteInteger(stream, w);
    WriteInteger(stream, rows);
    WriteInteger(stream, cols);
    // A flag without its grid cannot be written with a block; it is written cleared.
    auto isSubDoc = [](const TCellContents& cell) { return cell.IsSubDoc && cell.SubDoc; };
    SubDocCount = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const TCellContents& cell = CellContents[static_cast<size_t>(r)][static_cast<size_t>(c)];
            WriteCell(stream, cell, isSubDoc(cell));
            if (isSubDoc(cell)) ++SubDocCount;
        }
    WriteInteger(stream, SubDocCount);
    if (SubDocCount == 0) return;
    TMemoryStream block;
    for (const auto& line : CellContents)
        for (const TCellContents& cell : line) {
            if (!isSubDoc(cell)) continue;
            block.Clear();
            cell.SubDoc->SaveToStream(block);
            if (block.Size() > INT32_MAX) throw EWriteError("Stream write error");
            WriteInteger(stream, static_cast<int32_t>(block.Size()));
            stream.WriteBuffer(block.Memory(), block.Size());
        }
}

// ---- Reading

void TLMDocument::LoadFromFile(const std::string& path) {
    Image = nullptr;
    FileName = path;
    TFileStream file(path, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TLMDocument::LoadFromStream(TStream& stream, bool readPicture) {
    const int64_t start = stream.Position();
    const int64_t size = std::max<int64_t>(stream.Size() - start, 0);
    // Magic, version, picture flag and picture size come first: nothing is allocated for the data
    // before they are checked.
    uint8_t head[16];
    int64_t used = std::min<int64_t>(size, 12);
    stream.ReadBuffer(head, used);
    TDocReader headIn(head, used);
    const int32_t magic = headIn.Integer();
    const int32_t version = headIn.Integer();
    if (magic != Magic || static_cast<uint32_t>(version) >= 4) Invalid();

    std::unique_ptr<TBitmap> picture;
    if (headIn.Integer() == 1) {
        if (size - used < 4) ShortData();
        stream.ReadBuffer(head + used, 4);
        const int32_t n = TDocReader(head + used, 4).Integer();
        used += 4;
        if (n <= 0) Invalid();
        if (n > size - used) ShortData();
        if (readPicture) {
            auto data = std::make_unique<TByteBuffer>(); // not zero-filled: read over at once
            data->Resize(static_cast<size_t>(n));
            stream.ReadBuffer(data->Data(), n);
            picture = ReadPicture(std::move(data), version);
            CheckNotEmpty(*picture);
        } else {
            stream.Seek(n, TSeekOrigin::soCurrent);
        }
        used += n;
    }

    const int64_t rest = size - used;
    std::vector<uint8_t> bytes(static_cast<size_t>(rest));
    stream.ReadBuffer(bytes.data(), rest);
    TDocReader in(bytes.data(), rest);

    const int32_t rows = in.Count(4);
    std::vector<int32_t> heights(static_cast<size_t>(rows));
    for (auto& h : heights)
        h = in.Integer();
    const int32_t cols = in.Count(4);
    std::vector<int32_t> widths(static_cast<size_t>(cols));
    for (auto& w : widths)
        w = in.Integer();
    if (in.Integer() != rows || in.Integer() != cols) Invalid();

    const int64_t cells = int64_t(rows) * cols;
    if (cells > MaxCells) Invalid();
    const bool fullCells = version >= 2;
    if (cells * (fullCells ? 20 : 4) > in.Left()) ShortData();
    TCellTable table(static_cast<size_t>(rows), std::vector<TCellContents>(static_cast<size_t>(cols)));
    for (auto& line : table)
        for (TCellContents& cell : line) {
            cell.HREF = in.String();
            if (fullCells) {
                cell.HasHREF = in.Bool();
                cell.ImgText = in.String();
                cell.HasImgText = in.Bool();
                cell.IsSubDoc = in.Bool();
            } else {
                cell.HasHREF = !cell.HREF.empty();
            }
        }

    // The count may be missing (the data end after the cells), but not cut short.
    int32_t subDocCount = SubDocCount;
    std::unique_ptr<TMemoryStream> subDocData;
    if (in.Left() > 0) {
        subDocCount = in.Integer();
        if (subDocCount > 0) {
            subDocData = std::make_unique<TMemoryStream>();
            subDocData->WriteBuffer(in.Here(), in.Left());
            subDocData->SetPosition(0);
            in.Skip(in.Left());
        }
    }

    // Everything read: take it over.
    Version = version;
    image_ = std::move(picture);
    Image = image_.get();
    RowHeights = std::move(heights);
    ColWidths = std::move(widths);
    CellContents = std::move(table);
    SubDocCount = subDocCount;
    SubDocData = std::move(subDocData);
    stream.SetPosition(start + used + in.Pos());
}

// ---- Picture compression

void TLMDocument::CompressImageStream(TMemoryStream& stream) {
    std::vector<uint8_t> packed = ZlibCompress(stream.Memory(), stream.Size());
    stream.Bytes() = std::move(packed);
    stream.SetPosition(0);
}

void TLMDocument::ExpandImageStream(TMemoryStream& stream) {
    std::vector<uint8_t> expanded = ExpandPicture(stream.Memory(), stream.Size()).Join();
    stream.Bytes() = std::move(expanded);
    stream.SetPosition(0);
}
