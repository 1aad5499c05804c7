#include "platform/formats/JPEGImage.h"

#include "platform/base/Exceptions.h"
#include "platform/formats/DecodeLimit.h"
#include "platform/io/ByteBuffer.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

// libjpeg reports errors by longjmp. Every function below that calls into the library arms the jump
// itself and holds no object with a destructor, so the jump never skips C++ clean-up; the C++ side
// turns the recorded message number into an exception afterwards.

namespace {

struct ErrorTrap {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
};

extern "C" void TrapError(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    trap->code = info->err->msg_code;
    std::longjmp(trap->jump, 1);
}

// Warnings that the picture's data are damaged or end early (a marker in the middle of the data
// included) are errors: such a file is refused instead of being filled up with grey. The others
// (unknown revisions and colour transforms, a bad colour profile, ...) go nowhere.
extern "C" void TrapMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
        TrapError(info);
        break;
    default:
        break;
    }
}

extern "C" void NoOutput(j_common_ptr) {}

void InitTrap(ErrorTrap& trap) {
    jpeg_std_error(&trap.pub);
    trap.pub.error_exit = TrapError;
    trap.pub.emit_message = TrapMessage;
    trap.pub.output_message = NoOutput;
    trap.code = 0;
}

[[noreturn]] void RaiseJpeg(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "JPEG error #%d", code);
    throw EJPEGError(text);
}

// ---- decoding

struct Decoder {
    ErrorTrap trap;
    jpeg_decompress_struct info;
    bool created;
};

// Reads the header and chooses the output colours. Returns 0 or the library's message number.
int DecodeHeader(Decoder* d, const unsigned char* data, unsigned long size, long maxMemory) {
    if (setjmp(d->trap.jump)) return d->trap.code;
    d->info.err = &d->trap.pub;
    jpeg_create_decompress(&d->info);
    d->created = true;
    d->info.mem->max_memory_to_use = maxMemory;
    jpeg_mem_src(&d->info, data, size);
    jpeg_read_header(&d->info, TRUE);
    switch (d->info.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        d->info.out_color_space = JCS_CMYK;
        break;
    default:
        d->info.out_color_space = JCS_EXT_BGRA;
        break;
    }
    return 0;
}

int DecodeStart(Decoder* d) {
    if (setjmp(d->trap.jump)) return d->trap.code;
    jpeg_start_decompress(&d->info);
    return 0;
}

// Decodes the rows up to row `until` (exclusive) into the rows at bits: BGRA straight into them, a
// batch at a time, CMYK through the row buffer.
int DecodeRows(Decoder* d, unsigned char* bits, long stride, unsigned char* row, JDIMENSION until) {
    if (setjmp(d->trap.jump)) return d->trap.code;
    bool direct = d->info.out_color_space == JCS_EXT_BGRA;
    bool adobe = d->info.saw_Adobe_marker;
    JDIMENSION w = d->info.output_width;
    while (d->info.output_scanline < until) {
        unsigned char* out = bits + long(d->info.output_scanline) * stride;
        if (direct) {
            JSAMPROW rows[16];
            JDIMENSION n = until - d->info.output_scanline < 16 ? until - d->info.output_scanline : 16;
            for (JDIMENSION i = 0; i < n; ++i)
                rows[i] = out + long(i) * stride;
            if (jpeg_read_scanlines(&d->info, rows, n) == 0) break;
            continue;
        }
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1) break;
        for (JDIMENSION x = 0; x < w; ++x) {
            unsigned c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
            if (!adobe) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            out[4 * x] = (unsigned char)((y * k + 127) / 255);
            out[4 * x + 1] = (unsigned char)((m * k + 127) / 255);
            out[4 * x + 2] = (unsigned char)((c * k + 127) / 255);
            out[4 * x + 3] = 0xFF;
        }
    }
    return 0;
}

int DecodeFinish(Decoder* d) {
    if (setjmp(d->trap.jump)) return d->trap.code;
    jpeg_finish_decompress(&d->info);
    return 0;
}

// ---- encoding

// The output goes into a TByteBuffer that grows without zero-filling and keeps its memory between
// encodings; the library's own memory destination may leave a stale pointer behind when it fails
// after growing.
struct Destination {
    jpeg_destination_mgr pub;
    TByteBuffer* out;
};

extern "C" void InitDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    const size_t start = d->out->Capacity() > 0 ? d->out->Capacity() : size_t(1) << 16;
    if (!d->out->TryResize(start)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = d->out->Data();
    d->pub.free_in_buffer = d->out->Size();
}

extern "C" boolean GrowDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    const size_t used = d->out->Size();
    if (!d->out->TryResize(used * 2)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = d->out->Data() + used;
    d->pub.free_in_buffer = d->out->Size() - used;
    return TRUE;
}

extern "C" void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    (void)d->out->TryResize(d->out->Size() - d->pub.free_in_buffer); // shrinking always succeeds
}

struct Encoder {
    ErrorTrap trap;
    jpeg_compress_struct info;
    bool created;
    Destination dest;
};

int EncodeStart(Encoder* e, int width, int height, J_COLOR_SPACE space, int quality, bool progressive) {
    if (setjmp(e->trap.jump)) return e->trap.code;
    e->info.err = &e->trap.pub;
    jpeg_create_compress(&e->info);
    e->created = true;
    e->dest.pub.init_destination = InitDestination;
    e->dest.pub.empty_output_buffer = GrowDestination;
    e->dest.pub.term_destination = TermDestination;
    e->info.dest = &e->dest.pub;
    e->info.image_width = JDIMENSION(width);
    e->info.image_height = JDIMENSION(height);
    e->info.input_components = space == JCS_EXT_BGR ? 3 : 4;
    e->info.in_color_space = space;
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&e->info);
    jpeg_start_compress(&e->info, TRUE);
    return 0;
}

int EncodeRow(Encoder* e, const unsigned char* row) {
    if (setjmp(e->trap.jump)) return e->trap.code;
    JSAMPROW rows[1] = {const_cast<unsigned char*>(row)};
    jpeg_write_scanlines(&e->info, rows, 1);
    return 0;
}

int EncodeFinish(Encoder* e) {
    if (setjmp(e->trap.jump)) return e->trap.code;
    jpeg_finish_compress(&e->info);
    return 0;
}

// Owns the library objects on the C++ side.
struct DecoderGuard {
    Decoder d{};
    ~DecoderGuard() {
        if (d.created) jpeg_destroy_decompress(&d.info);
    }
};

struct EncoderGuard {
    Encoder e{};
    ~EncoderGuard() {
        if (e.created) jpeg_destroy_compress(&e.info);
    }
};

} // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(const TBitmap& source) {
    bitmap_.Assign(source);
    bitmap_.SetPixelFormat(pfDevice);
    data_.clear();
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(size, 0)));
    stream.ReadBuffer(data.data(), int64_t(data.size()));
    try {
        Decode(std::move(data));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of system resources");
    }
}

void TJPEGImage::LoadFromFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TJPEGImage::Decode(std::vector<uint8_t> data) {
    DecoderGuard g;
    InitTrap(g.d.trap);
    if (data.empty()) RaiseJpeg(JERR_INPUT_EMPTY);
    if (int code = DecodeHeader(&g.d, data.data(), static_cast<unsigned long>(data.size()), MaxDecoderMemory))
        RaiseJpeg(code);
    if (!WithinDecodeLimit(g.d.info.image_width, g.d.info.image_height))
        throw EInvalidGraphic("Picture is too large");
    if (int code = DecodeStart(&g.d)) RaiseJpeg(code);
    const int width = int(g.d.info.output_width), height = int(g.d.info.output_height);
    std::vector<uint8_t> row(size_t(width) * 4);
    // The bitmap grows with the rows decoded (its memory is resized in place), so that data that
    // end early are refused before a picture of the size their header claims is allocated.
    TBitmap bmp;
    const int firstRows = int(std::clamp<int64_t>(FirstRowsBytes / (int64_t(width) * 4 + 1), 1, height));
    while (bmp.Height() < height) {
        const int done = bmp.Height();
        bmp.SetSizeUninitialised(width, std::min(height, std::max(firstRows, 2 * done)));
        TPrefault ahead(bmp.ScanLine(done), size_t(bmp.Height() - done) * size_t(bmp.Stride()));
        if (int code = DecodeRows(&g.d, bmp.ScanLine(0), bmp.Stride(), row.data(), JDIMENSION(bmp.Height())))
            RaiseJpeg(code);
    }
    if (int code = DecodeFinish(&g.d)) RaiseJpeg(code);
    bitmap_.Swap(bmp);
    data_ = std::move(data);
}

std::unique_ptr<TBitmap> TJPEGImage::TakeDeviceBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Swap(bitmap_);
    data_.clear();
    return bitmap;
}

void TJPEGImage::SaveToStream(TStream& stream) {
    if (!data_.empty()) {
        stream.WriteBuffer(data_.data(), int64_t(data_.size()));
        return;
    }
    if (bitmap_.Width() == 0 || bitmap_.Height() == 0) RaiseJpeg(JERR_EMPTY_IMAGE);
    TByteBuffer out;
    const TBitmap& bitmap = bitmap_;
    EncodeJPEG(
        bitmap.Width(), bitmap.Height(), TJPEGRows::BGRX, CompressionQuality, ProgressiveEncoding,
        [&](int y) { return bitmap.ScanLine(y); }, out);
    stream.WriteBuffer(out.Data(), int64_t(out.Size()));
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
    canvas.StretchDraw(rect, bitmap_, Rect(0, 0, bitmap_.Width(), bitmap_.Height()));
}

void EncodeJPEG(int width, int height, TJPEGRows layout, int quality, bool progressive,
                const TJPEGRowSource& row, TByteBuffer& out) {
    if (width <= 0 || height <= 0) RaiseJpeg(JERR_EMPTY_IMAGE);
    quality = quality <= 0 ? 1 : quality > 100 ? 100 : quality;
    out.Clear();
    EncoderGuard g;
    InitTrap(g.e.trap);
    g.e.dest.out = &out;
    const J_COLOR_SPACE space = layout == TJPEGRows::BGR ? JCS_EXT_BGR : JCS_EXT_BGRX;
    if (int code = EncodeStart(&g.e, width, height, space, quality, progressive)) RaiseJpeg(code);
    // Rows are fetched between library calls, so a failure there unwinds through C++ frames only.
    for (int y = 0; y < height; ++y)
        if (int code = EncodeRow(&g.e, row(y))) RaiseJpeg(code);
    if (int code = EncodeFinish(&g.e)) RaiseJpeg(code);
}
