/*
 * Keeps a list that maps file extensions to graphic factories, and loads and draws pictures
 * through it. Registration, lookup, the file dialog filter and TPicture all work on the one list
 * behind Formats(). TPicture::LoadFromFile takes the extension from the path, finds its entry,
 * lets the factory make an object and has that object read the file.
 */
#include "platform/formats/Picture.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Exceptions.h"
#include "platform/formats/Icon.h"
#include "platform/formats/JPEGImage.h"

#include <algorithm>

namespace {

struct Entry {
    TFileFormat format;
    TGraphicFactory factory;
};

std::vector<Entry>& Formats() {
    // Built on the first call, so code that registers a format during static initialisation still
    // finds the built-in entries in place ahead of its own.
    static std::vector<Entry> formats = [] {
        std::vector<Entry> f;
        f.push_back({{"bmp", "Bitmaps"}, [] {
                         auto bitmap = std::make_unique<TBitmap>();
                         bitmap->LoadAsDevice = true;
                         return bitmap;
                     }});
        f.push_back({{"jpg", "JPEG Image File"}, [] { return std::make_unique<TJPEGImage>(); }});
        f.push_back({{"jpeg", "JPEG Image File"}, [] { return std::make_unique<TJPEGImage>(); }});
        f.push_back({{"ico", "Icons"}, [] { return std::make_unique<TIcon>(); }});
        return f;
    }();
    return formats;
}

// The pointer leads into the vector, so it must not be kept across a call that adds or removes a
// format.
Entry* Find(const std::string& extension) {
    std::string ext = LowerAscii(extension);
    for (Entry& e : Formats())
        if (e.format.Extension == ext) return &e;
    return nullptr;
}

} // namespace

void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicFactory factory) {
    // A known extension is changed in place, so it keeps its position in the dialog filter and the
    // list never holds an extension twice.
    if (Entry* e = Find(extension)) {
        e->format.Description = description;
        e->factory = std::move(factory);
        return;
    }
    Formats().push_back({{LowerAscii(extension), description}, std::move(factory)});
}

void UnregisterFileFormat(const std::string& extension) {
    std::string ext = LowerAscii(extension);
    auto& f = Formats();
    // An extension that is not registered removes nothing and raises no error.
    f.erase(std::remove_if(f.begin(), f.end(), [&](const Entry& e) { return e.format.Extension == ext; }),
            f.end());
}

std::vector<TFileFormat> RegisteredFileFormats() {
    std::vector<TFileFormat> out;
    for (const Entry& e : Formats())
        out.push_back(e.format);
    return out;
}

std::string GraphicFilter() {
    std::string all, each;
    for (const Entry& e : Formats()) {
        std::string pattern = "*." + e.format.Extension;
        all += (all.empty() ? "" : ";") + pattern;
        each += "|" + e.format.Description + " (" + pattern + ")|" + pattern;
    }
    return "All (" + all + ")|" + all + each;
}

std::string PictureExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/pics.old/photo" has its dot at 5 and its
    // last slash at 9, so the result is empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot + 1);
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& path) {
    std::string ext = PictureExtension(path);
    Entry* e = Find(ext);
    // An entry registered with an empty factory is treated like an unknown extension. The message
    // shows the extension in the letter case of the path.
    if (!e || !e->factory) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", ext));
    // The file is read into a new object, and graphic_ is replaced only after that succeeds; an
    // exception on the way leaves the old picture in place.
    std::unique_ptr<TGraphic> graphic = e->factory();
    graphic->LoadFromFile(path);
    graphic_ = std::move(graphic);
}

void TPicture::Draw(TCanvas& canvas, const TRect& rect) {
    if (graphic_ && !graphic_->Empty()) graphic_->Draw(canvas, rect);
}
