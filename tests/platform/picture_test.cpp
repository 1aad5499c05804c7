/*
 * Loads picture files through TPicture and checks which graphic class comes out, what it draws and
 * the exact message when a load is refused. The suite's setup writes sample files once into a
 * folder the tests share, and some tests add files of their own there. LoadError turns a refusal
 * into a string to compare. The list of formats belongs to the whole process, so the test that
 * adds one takes it out again at its end.
 */
#include "platform/base/Exceptions.h"
#include "platform/formats/Icon.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/Picture.h"
#include "platform/support/FixtureSuite.h"
#include "platform/support/PixelCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class Pictures : public ptest::FixtureSuite<Pictures> {
protected:
    static void SetUpTestSuite() {
        MakeDir();
        ASSERT_TRUE(ptest::RunTool("ico_fixtures.py", {Dir()}));
        // Columns 0 to 14 are red and 15 to 29 keep the white of a new bitmap, so one pixel from
        // each half shows whether the picture was drawn in place.
        TBitmap bmp(30, 20);
        bmp.Canvas().BrushColor = clRed;
        bmp.Canvas().FillRect(Rect(0, 0, 15, 20));
        TJPEGImage jpg;
        jpg.Assign(bmp);
        jpg.SaveToFile(Path("Logo.JPG"));
        // PNG bytes under a bitmap's name: a loader going by content would accept them.
        ASSERT_TRUE(bmp.AsQImage().save(QString::fromStdString(Path("png.bmp")), "PNG"));
        // The only dot is in the folder's name, so a search of the whole path for an extension
        // would find ".d/plain" instead of none.
        QDir(dir_->path()).mkdir("pics.d");
        bmp.SaveToFile(Path("pics.d/plain"));
    }
};

// Returns the message of the failed load. A file that loads gives "(loaded)", which matches no
// expected message, so wrong acceptance fails the comparison too.
std::string LoadError(const std::string& path) {
    TPicture pic;
    try {
        pic.LoadFromFile(path);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

// A graphic that records being loaded.
class FakeGif : public TGraphic {
public:
    // Static because the registered factory makes the object, so the count can be read without
    // reaching the instance.
    static inline int loads = 0;
    int Width() const override { return 3; }
    int Height() const override { return 2; }
    void LoadFromStream(TStream&) override { ++loads; }
    void SaveToStream(TStream&) override {}
    void Draw(TCanvas& canvas, const TRect& rect) override {
        canvas.BrushColor = clLime;
        canvas.FillRect(rect);
    }
};

} // namespace

TEST_F(Pictures, ExtensionChoosesTheClassIgnoringCase) {
    TPicture pic;
    pic.LoadFromFile(Path("Logo.JPG"));
    ASSERT_NE(dynamic_cast<TJPEGImage*>(pic.Graphic()), nullptr);
    EXPECT_EQ(pic.Width(), 30);
    EXPECT_EQ(pic.Height(), 20);
    TBitmap canvas(30, 20);
    pic.Draw(canvas.Canvas(), Rect(0, 0, 30, 20));
    // JPEG is lossy, so red may be off by 3 in a channel; column 28, far from the edge at 15, must
    // be exactly white.
    EXPECT_NEAR(GetRValue(canvas.GetPixel(3, 3)), 255, 3);
    EXPECT_NEAR(GetGValue(canvas.GetPixel(3, 3)), 0, 3);
    EXPECT_EQ(canvas.GetPixel(28, 3), clWhite);
}

TEST_F(Pictures, UnknownExtensionsAreNamedAsWritten) {
    // The message repeats what follows the last dot, in its own case: "logo.lmd.Bak" gives ".Bak".
    // With no dot in the file name, or nothing after it, only "." is left.
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {Path("x.bak"), "Unknown picture file extension (.bak)"},
        {Path("logo.lmd.Bak"), "Unknown picture file extension (.Bak)"},
        {Path("noext"), "Unknown picture file extension (.)"},
        {Path("pics.d/plain"), "Unknown picture file extension (.)"},
        {Path("trailing."), "Unknown picture file extension (.)"},
        {Path("x.png"), "Unknown picture file extension (.png)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(c.path), c.message) << c.path;
}

TEST_F(Pictures, NoContentSniffing) {
    EXPECT_EQ(LoadError(Path("png.bmp")), "Bitmap image is not valid");
    // A failed load keeps the picture that was there.
    TPicture pic;
    pic.LoadFromFile(Path("Logo.JPG"));
    EXPECT_THROW(pic.LoadFromFile(Path("png.bmp")), EInvalidGraphic);
    EXPECT_EQ(pic.Width(), 30);
}

TEST_F(Pictures, IconsGiveTheirLargestImageWithAlpha) {
    for (const char* name : {"pil", "im"}) {
        TPicture pic;
        pic.LoadFromFile(Path(std::string(name) + ".ico"));
        auto* icon = dynamic_cast<TIcon*>(pic.Graphic());
        ASSERT_NE(icon, nullptr) << name;
        EXPECT_TRUE(icon->Image().hasAlphaChannel()) << name;
        ptest::RgbImage ref = ptest::ReadRgb(Path(std::string(name) + ".rgb"));
        ASSERT_EQ(pic.Width(), ref.width) << name;
        ASSERT_EQ(pic.Height(), ref.height) << name;
        // Drawn once onto a new white bitmap, as the document window does.
        TBitmap bmp(pic.Width(), pic.Height());
        bmp.Canvas().Draw(0, 0, *pic.Graphic());
        // Compares channel by channel, the shift by 8 * c picking one byte of the colour; a
        // difference of 1 leaves room for rounding when alpha is blended onto white.
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR((bmp.GetPixel(x, y) >> (8 * c)) & 0xFF, (ref.At(x, y) >> (8 * c)) & 0xFF, 1)
                        << name << " at " << x << "," << y;
    }
    std::string fake = Path("fake.ico");
    // A directory of one entry and no image: the file is 6 + 16 = 22 bytes long and the entry's
    // offset is 22, its very end.
    ptest::WriteFile(fake, {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0xFF, 0xFF, 0, 0, 22, 0, 0, 0});
    EXPECT_EQ(LoadError(fake), "Icon image is not valid");
}

// What a piece of code writes on stderr (Qt's messages included), through a file in place of stderr.
std::string StderrOf(const std::function<void()>& code, const std::string& file) {
    // Text still buffered must go to the real stderr before descriptor 2 is switched, or it would
    // be counted as the code's output.
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    // Switching the descriptor itself catches whatever writes to it, not only users of the C
    // stream. The code must return normally, since descriptor 2 is put back after it.
    dup2(fd, 2);
    code();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(fd);
    ::close(saved);
    const std::vector<uint8_t> text = ptest::ReadFile(file);
    return std::string(text.begin(), text.end());
}

// Builds the 6-byte icon header and count entries of 16 bytes, all with the same size and offset.
// The count is stored low byte first: 2000 becomes 0xD0, 0x07.
std::vector<uint8_t> IconDirectory(int count, uint32_t size, uint32_t offset) {
    std::vector<uint8_t> d = {0, 0, 1, 0, uint8_t(count), uint8_t(count >> 8)};
    for (int i = 0; i < count; ++i) {
        const uint8_t entry[16] = {16, 16, 0, 0, 1, 0, 32, 0};
        d.insert(d.end(), entry, entry + 16);
        // The entry is already appended, so its size field starts 8 bytes before the end and its
        // offset field 4 before; both are little-endian.
        for (int b = 0; b < 4; ++b)
            d[d.size() - 8 + size_t(b)] = uint8_t(size >> (8 * b));
        for (int b = 0; b < 4; ++b)
            d[d.size() - 4 + size_t(b)] = uint8_t(offset >> (8 * b));
    }
    return d;
}

// A damaged icon gives its one message, not one line on stderr per image of its directory.
TEST_F(Pictures, DamagedIconsAreRefusedWithoutFloodingStderr) {
    // 2000 images at an offset far outside the file.
    std::vector<uint8_t> far = IconDirectory(2000, 1000, 0x7FFFFF00);
    // 40 images that all point at one PNG whose header is damaged.
    std::vector<uint8_t> pngs = IconDirectory(40, 37, 6 + 40 * 16);
    // Signature, a 13-byte IHDR for 16 by 16 pixels, then 1, 2, 3, 4 where the chunk's checksum
    // belongs.
    const uint8_t png[37] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,  13, 'I',
                             'H',  'D', 'R', 0,   0,    0,    16,   0,    0, 0, 16, 8,  6,
                             0,    0,   0,   1,   2,    3,    4,    0,    0, 0, 0};
    // Lands at byte 6 + 40 * 16 = 646, the offset given in all 40 entries.
    pngs.insert(pngs.end(), png, png + 37);
    for (const auto& [name, data] : {std::pair{"far", far}, std::pair{"pngs", pngs}}) {
        const std::string path = Path(std::string(name) + ".ico");
        ptest::WriteFile(path, data);
        std::string error;
        const std::string written = StderrOf([&] { error = LoadError(path); }, Path("stderr.txt"));
        EXPECT_EQ(error, "Icon image is not valid") << name;
        EXPECT_LE(std::count(written.begin(), written.end(), '\n'), 1) << name << ":\n" << written;
    }
}

TEST_F(Pictures, LaterLayersRegisterTheirFormats) {
    RegisterFileFormat("GIF", "GIF Image File", [] { return std::make_unique<FakeGif>(); });
    ptest::WriteFile(Path("a.Gif"), {1, 2, 3});
    TPicture pic;
    pic.LoadFromFile(Path("a.Gif"));
    EXPECT_EQ(FakeGif::loads, 1);
    TBitmap bmp(4, 4);
    // Right and bottom are exclusive, so pixels 1 and 2 each way turn lime and (0, 0) stays white.
    pic.Draw(bmp.Canvas(), Rect(1, 1, 3, 3));
    EXPECT_EQ(bmp.GetPixel(1, 1), clLime);
    EXPECT_EQ(bmp.GetPixel(0, 0), clWhite);
    std::vector<TFileFormat> formats = RegisteredFileFormats();
    // The four extensions bmp, jpg, jpeg and ico come first; the new one is appended at index 4,
    // in lower case though registered as "GIF".
    ASSERT_EQ(formats.size(), 5u);
    EXPECT_EQ(formats[4].Extension, "gif");
    EXPECT_EQ(GraphicFilter(),
              "All (*.bmp;*.jpg;*.jpeg;*.ico;*.gif)|*.bmp;*.jpg;*.jpeg;*.ico;*.gif"
              "|Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg"
              "|Icons (*.ico)|*.ico|GIF Image File (*.gif)|*.gif");
    UnregisterFileFormat("gif");
    EXPECT_EQ(LoadError(Path("a.Gif")), "Unknown picture file extension (.Gif)");
}
