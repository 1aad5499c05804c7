/*
 * Turns a Windows metafile with a placeable header into SVG. Convert checks the header's key and
 * checksum, works out the picture size from its bounding box, passes the records through
 * FilterWmfRecords and gives the filtered copy to a WmfPlayer. The player owns one libwmf handle:
 * the constructor creates it, Play opens, scans and plays the data into a memory stream, and the
 * destructor closes and frees it. Without the libwmf headers Convert still checks the header and
 * the records, then throws EInvalidGraphic.
 */
#include "platform/formats/MetafileWmf.h"

#include "platform/base/Exceptions.h"
#include "platform/formats/MetafileRecords.h"

#include <cstring>

#if __has_include(<libwmf/api.h>)
#include <libwmf/api.h>
#include <libwmf/svg.h>
#define GRIDLOOM_HAVE_LIBWMF 1
#endif

namespace {

constexpr uint32_t PlaceableKey = 0x9AC6CDD7u;
constexpr size_t PlaceableSize = 22;
constexpr size_t MetaHeaderSize = 18;

#ifdef GRIDLOOM_HAVE_LIBWMF
// The player insists on loading the 13 standard PostScript fonts even for pictures without text; they
// are mapped onto the DejaVu family that the desktop has.
char FontDir1[] = "/usr/share/fonts/truetype/dejavu";
char FontDir2[] = "/usr/share/fonts/dejavu";
char* FontDirs[] = {FontDir1, FontDir2, nullptr};

struct PsFont {
    const char* name;
    const char* file;
};
constexpr PsFont PsFonts[] = {
    {"Times-Roman", "DejaVuSerif.ttf"},
    {"Times-Italic", "DejaVuSerif-Italic.ttf"},
    {"Times-Bold", "DejaVuSerif-Bold.ttf"},
    {"Times-BoldItalic", "DejaVuSerif-BoldItalic.ttf"},
    {"Helvetica", "DejaVuSans.ttf"},
    {"Helvetica-Oblique", "DejaVuSans-Oblique.ttf"},
    {"Helvetica-Bold", "DejaVuSans-Bold.ttf"},
    {"Helvetica-BoldOblique", "DejaVuSans-BoldOblique.ttf"},
    {"Courier", "DejaVuSansMono.ttf"},
    {"Courier-Oblique", "DejaVuSansMono-Oblique.ttf"},
    {"Courier-Bold", "DejaVuSansMono-Bold.ttf"},
    {"Courier-BoldOblique", "DejaVuSansMono-BoldOblique.ttf"},
    {"Symbol", "DejaVuSans.ttf"},
    {"ZapfDingbats", "DejaVuSans.ttf"},
};

class WmfPlayer {
public:
    WmfPlayer() {
        for (const PsFont& f : PsFonts)
            mapping_.push_back({const_cast<char*>(f.name), const_cast<char*>(f.file), FT_ENCODING_NONE});
        // libwmf takes the map as a bare pointer without a count, so an entry with null names has
        // to end it.
        mapping_.push_back({nullptr, nullptr, FT_ENCODING_NONE});
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_svg_function;
        options.fontdirs = FontDirs;
        options.font.ps = mapping_.data();
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_FONTDIRS | WMF_OPT_FONTMAP |
                                    WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            // The destructor does not run when a constructor throws, so a half-made handle is
            // freed here.
            if (api_) wmf_api_destroy(api_);
            api_ = nullptr;
            throw EInvalidGraphic("Metafile support is not available");
        }
    }
    ~WmfPlayer() {
        if (opened_) wmf_mem_close(api_);
        wmf_api_destroy(api_);
    }
    WmfPlayer(const WmfPlayer&) = delete;
    WmfPlayer& operator=(const WmfPlayer&) = delete;

    // The memory source reads straight from meta, so the vector must stay alive and unchanged
    // while the player uses it.
    QByteArray Play(std::vector<uint8_t>& meta, int width, int height) {
        if (wmf_mem_open(api_, meta.data(), long(meta.size())) != wmf_E_None) TMetafile::Invalid();
        opened_ = true;
        wmfD_Rect bbox;
        if (wmf_scan(api_, 0, &bbox) != wmf_E_None) TMetafile::Invalid();
        wmf_svg_t* svg = WMF_SVG_GetData(api_);
        svg->out = wmf_stream_create(api_, nullptr);
        if (!svg->out) TMetafile::Invalid();
        svg->Description = nullptr;
        svg->bbox = bbox;
        svg->width = unsigned(width);
        svg->height = unsigned(height);
        svg->flags |= WMF_SVG_INLINE_IMAGES;
        // The outcome is only stored here, because the stream has to be destroyed before a failure
        // may throw.
        const wmf_error_t played = wmf_play(api_, 0, &bbox);
        char* text = nullptr;
        unsigned long length = 0;
        // Destroying a memory stream hands back its buffer and length. The text is copied into a
        // QByteArray at once, so the result does not depend on the handle.
        wmf_stream_destroy(api_, svg->out, &text, &length);
        svg->out = nullptr;
        QByteArray result = text ? QByteArray(text, qsizetype(length)) : QByteArray();
        if (played != wmf_E_None || result.isEmpty()) TMetafile::Invalid();
        // Text is written as the file's 8-bit bytes.
        const QByteArray declaration = "<?xml version=\"1.0\"";
        // Without a declared encoding an XML reader assumes UTF-8 and would stumble over bytes
        // above 0x7F. Only the declaration itself is searched, so the word "encoding" in the
        // picture's text does not count.
        if (result.startsWith(declaration) && !result.left(result.indexOf("?>")).contains("encoding"))
            result.insert(declaration.size(), " encoding=\"ISO-8859-1\"");
        return result;
    }

private:
    // The options point into this vector, so it is filled completely before data() is taken and
    // lives as long as api_.
    std::vector<wmfMapping> mapping_;
    wmfAPI* api_ = nullptr;
    // Set only after wmf_mem_open succeeds, so that the destructor closes nothing that was not
    // opened.
    bool opened_ = false;
};
#endif

} // namespace

TMetafile::Converted TWmfMetafile::Convert(const std::vector<uint8_t>& data) const {
    if (data.size() < PlaceableSize + MetaHeaderSize || Le32(data, 0) != PlaceableKey) Invalid();
    uint16_t checksum = 0;
    // The checksum is the XOR of the ten 16-bit words in bytes 0 to 19; the stored value follows
    // at byte 20.
    for (size_t i = 0; i < 10; ++i)
        checksum ^= Le16(data, i * 2);
    if (checksum != Le16(data, 20)) Invalid();
    const int64_t left = int16_t(Le16(data, 6));
    const int64_t top = int16_t(Le16(data, 8));
    const int64_t right = int16_t(Le16(data, 10));
    const int64_t bottom = int16_t(Le16(data, 12));
    const int64_t inch = Le16(data, 14);
    if (inch == 0) Invalid();
    // The box may have its sides swapped: left 1440 and right 0 give the same width of 1440 units
    // as left 0 and right 1440. The 64-bit values hold the largest difference, 65535, without
    // overflow.
    const int64_t width = ToPixels(right > left ? right - left : left - right, inch);
    const int64_t height = ToPixels(bottom > top ? bottom - top : top - bottom, inch);
    CheckSize(width, height);
    std::vector<uint8_t> meta = FilterWmfRecords(data);
    Converted c;
    c.Width = int(width);
    c.Height = int(height);
#ifdef GRIDLOOM_HAVE_LIBWMF
    // Declared after meta, so it is destroyed first and closes its memory source while the bytes
    // still exist.
    WmfPlayer player;
    c.Svg = player.Play(meta, c.Width, c.Height);
#else
    throw EInvalidGraphic("Metafile support is not available");
#endif
    return c;
}
