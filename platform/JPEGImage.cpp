/*
 * Decodes and encodes JPEG data through libjpeg. Loading keeps the file's bytes beside the decoded
 * bitmap, and saving writes those bytes back unchanged; only after Assign has dropped them is the
 * bitmap compressed. Both directions run as short steps that return a message number, in a fixed
 * order: InitTrap, header or start, rows, finish. A guard on the C++ side destroys the library
 * object however the sequence ends.
 */
#include "platform/JPEGImage.h"

#include "platform/ByteBuffer.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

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
    // Must stay the first member: TrapError casts the library's error manager pointer back to the
    // whole trap.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
};

extern "C" void TrapError(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    // Saved before the jump, because setjmp only returns 1 and the steps report this number.
    trap->code = info->err->msg_code;
    std::longjmp(trap->jump, 1);
}

// Warnings go nowhere, except that data ending early is an error: a truncated file is refused
// instead of being filled up with grey.
extern "C" void TrapMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) TrapError(info);
}

extern "C" void NoOutput(j_common_ptr) {}

// Must run before the first library call. jpeg_std_error fills in the defaults, so the overrides
// have to follow it.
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
    // Each step arms the jump anew, since a jump target is dead once the function that set it has
    // returned.
    if (setjmp(d->trap.jump)) return d->trap.code;
    // Set before the create call, which already reports its own errors through it.
    d->info.err = &d->trap.pub;
    jpeg_create_decompress(&d->info);
    d->created = true;
    d->info.mem->max_memory_to_use = maxMemory;
    // The library reads from this memory in place, so data must outlive the decoding.
    jpeg_mem_src(&d->info, data, size);
    jpeg_read_header(&d->info, TRUE);
    switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg turns YCCK into CMYK but neither into RGB, so DecodeRows does that last step.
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

// Decodes every row: BGRA straight into the bitmap rows, grey and CMYK through row buffer.
int DecodeRows(Decoder* d, unsigned char* bits, long stride, unsigned char* row) {
    if (setjmp(d->trap.jump)) return d->trap.code;
    bool direct = d->info.out_color_space == JCS_EXT_BGRA;
    bool adobe = d->info.saw_Adobe_marker;
    JDIMENSION w = d->info.output_width;
    while (d->info.output_scanline < d->info.output_height) {
        unsigned char* out = bits + long(d->info.output_scanline) * stride;
        JSAMPROW rows[1] = {direct ? out : row};
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1) break;
        if (direct) continue;
        if (d->info.out_color_space == JCS_GRAYSCALE) {
            for (JDIMENSION x = 0; x < w; ++x) {
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = row[x];
                out[4 * x + 3] = 0xFF;
            }
        } else {
            for (JDIMENSION x = 0; x < w; ++x) {
                unsigned c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
                // Adobe files store inks inverted, 255 meaning no ink; other files are brought to
                // that form here. Each colour is then ink * k / 255, rounded: y 200 and k 100 give
                // 20127 / 255 = 78 for blue.
                if (!adobe) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                out[4 * x] = (unsigned char)((y * k + 127) / 255);
                out[4 * x + 1] = (unsigned char)((m * k + 127) / 255);
                out[4 * x + 2] = (unsigned char)((c * k + 127) / 255);
                out[4 * x + 3] = 0xFF;
            }
        }
    }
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
    // A reused buffer starts at its full capacity, a new one at 64 KiB. Size() is the room offered
    // to the library, not the bytes written.
    const size_t start = d->out->Capacity() > 0 ? d->out->Capacity() : size_t(1) << 16;
    if (!d->out->TryResize(start)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = d->out->Data();
    d->pub.free_in_buffer = d->out->Size();
}

// Called when the buffer is full, so all of it is output. Doubling 65536 bytes leaves 65536 free
// from offset 65536; the pointer is set anew because the block may have moved.
extern "C" boolean GrowDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    const size_t used = d->out->Size();
    if (!d->out->TryResize(used * 2)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = d->out->Data() + used;
    d->pub.free_in_buffer = d->out->Size() - used;
    return TRUE;
}

// Cuts the unused tail, so that Size() becomes the file's length: 131072 bytes with 31072 free end
// as 100000.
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
    // Needs in_color_space, from which it picks the file's colour space. Quality and progression
    // come later because this call resets them.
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
        // Also right after a failed step: destroying releases the library's memory whether or not
        // decoding was finished.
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
    // Gives the four bytes per pixel that SaveToStream declares as BGRX.
    bitmap_.SetPixelFormat(pfDevice);
    data_.clear();
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    // A stream positioned past its end counts as empty and raises JERR_INPUT_EMPTY below.
    std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(size, 0)));
    stream.ReadBuffer(data.data(), int64_t(data.size()));

    DecoderGuard g;
    InitTrap(g.d.trap);
    if (data.empty()) RaiseJpeg(JERR_INPUT_EMPTY);
    if (int code = DecodeHeader(&g.d, data.data(), static_cast<unsigned long>(data.size()), MaxDecoderMemory))
        RaiseJpeg(code);
    // Checked between header and start, before the decoder sets up its working memory and the
    // bitmap is allocated. The product needs 64 bits: 65500 x 65500 is 4290250000.
    if (int64_t(g.d.info.image_width) * g.d.info.image_height > MaxDecodePixels)
        throw EInvalidGraphic("Picture is too large");
    if (int code = DecodeStart(&g.d)) RaiseJpeg(code);
    TBitmap bmp;
    bmp.Allocate(int(g.d.info.output_width), int(g.d.info.output_height), pfDevice, false);
    // Four bytes per pixel fit a CMYK row; grey uses a quarter of it and BGRA none.
    std::vector<uint8_t> row(size_t(g.d.info.output_width) * 4);
    if (bmp.Width() > 0 && bmp.Height() > 0) {
        if (int code = DecodeRows(&g.d, bmp.ScanLine(0), bmp.Stride(), row.data())) RaiseJpeg(code);
    }
    // Reached only when all rows are decoded, so a failed load keeps the previous picture and its
    // bytes.
    bitmap_.Swap(bmp);
    data_ = std::move(data);
}

void TJPEGImage::SaveToStream(TStream& stream) {
    // The stored bytes go out as they are; CompressionQuality and ProgressiveEncoding have no
    // effect on them.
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
    // Brings quality into 1..100: 0 becomes 1 and 150 becomes 100.
    quality = quality <= 0 ? 1 : quality > 100 ? 100 : quality;
    out.Clear();
    EncoderGuard g;
    InitTrap(g.e.trap);
    // Must be set before EncodeStart, because starting the compression calls InitDestination,
    // which uses it.
    g.e.dest.out = &out;
    const J_COLOR_SPACE space = layout == TJPEGRows::BGR ? JCS_EXT_BGR : JCS_EXT_BGRX;
    if (int code = EncodeStart(&g.e, width, height, space, quality, progressive)) RaiseJpeg(code);
    // Rows are fetched between library calls, so a failure there unwinds through C++ frames only.
    for (int y = 0; y < height; ++y)
        if (int code = EncodeRow(&g.e, row(y))) RaiseJpeg(code);
    if (int code = EncodeFinish(&g.e)) RaiseJpeg(code);
}
