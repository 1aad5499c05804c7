#include "platform/Exceptions.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/Picture.h"
#include "platform/support/FixtureSuite.h"
#include "platform/support/PixelCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Pictures : public ptest::FixtureSuite<Pictures> {
protected:
    static void SetUpTestSuite() {
        MakeDir();
        ASSERT_TRUE(ptest::RunTool("ico_fixtures.py", {Dir()}));
        TBitmap bmp(30, 20);
        bmp.Canvas().BrushColor = clRed;
        bmp.Canvas().FillRect(Rect(0, 0, 15, 20));
        TJPEGImage jpg;
        jpg.Assign(bmp);
        jpg.SaveToFile(Path("Logo.JPG"));
        ASSERT_TRUE(bmp.AsQImage().save(QString::fromStdString(Path("png.bmp")), "PNG"));
        QDir(dir_->path()).mkdir("pics.d");
        bmp.SaveToFile(Path("pics.d/plain"));
    }
};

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
    EXPECT_NEAR(GetRValue(canvas.GetPixel(3, 3)), 255, 3);
    EXPECT_NEAR(GetGValue(canvas.GetPixel(3, 3)), 0, 3);
    EXPECT_EQ(canvas.GetPixel(28, 3), clWhite);
}

TEST_F(Pictures, UnknownExtensionsAreNamedAsWritten) {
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
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR((bmp.GetPixel(x, y) >> (8 * c)) & 0xFF, (ref.At(x, y) >> (8 * c)) & 0xFF, 1)
                        << name << " at " << x << "," << y;
    }
    std::string fake = Path("fake.ico");
    ptest::WriteFile(fake, {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0xFF, 0xFF, 0, 0, 22, 0, 0, 0});
    EXPECT_EQ(LoadError(fake), "Icon image is not valid");
}

TEST_F(Pictures, LaterLayersRegisterTheirFormats) {
    RegisterFileFormat("GIF", "GIF Image File", [] { return std::make_unique<FakeGif>(); });
    ptest::WriteFile(Path("a.Gif"), {1, 2, 3});
    TPicture pic;
    pic.LoadFromFile(Path("a.Gif"));
    EXPECT_EQ(FakeGif::loads, 1);
    TBitmap bmp(4, 4);
    pic.Draw(bmp.Canvas(), Rect(1, 1, 3, 3));
    EXPECT_EQ(bmp.GetPixel(1, 1), clLime);
    EXPECT_EQ(bmp.GetPixel(0, 0), clWhite);
    std::vector<TFileFormat> formats = RegisteredFileFormats();
    ASSERT_EQ(formats.size(), 5u);
    EXPECT_EQ(formats[4].Extension, "gif");
    EXPECT_EQ(GraphicFilter(),
              "All (*.bmp;*.jpg;*.jpeg;*.ico;*.gif)|*.bmp;*.jpg;*.jpeg;*.ico;*.gif"
              "|Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg"
              "|Icons (*.ico)|*.ico|GIF Image File (*.gif)|*.gif");
    UnregisterFileFormat("gif");
    EXPECT_EQ(LoadError(Path("a.Gif")), "Unknown picture file extension (.Gif)");
}
