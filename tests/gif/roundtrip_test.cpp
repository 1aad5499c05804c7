// Frames written by our encoders read back by our reader and by giflib to the same pixels.
#include "gif/GIFExtensions.h"
#include "gif/support/GIFTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace giftest;

namespace {

// Width and height of one test image in pixels; the suite at the end passes them to PatternPixels
// and AddFrame as they are.
struct Size {
    int W, H;
};

// Hangs five different extensions on the frame, which is the count the test expects after loading.
// The transparent index is colors - 1, the last index the pattern can use, so it still fits a byte
// at 256 colours (255).
void AddEveryExtension(TGIFSubImage& frame, int colors) {
    auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
    gce->SetTransparentColorFlag(true);
    gce->SetTransparentColorIndex(uint8_t(colors - 1));
    gce->SetDelay(25);
    gce->SetDisposal(2);
    frame.Extensions->Add(std::move(gce));
    auto comment = std::make_unique<TGIFCommentExtension>(frame);
    // A GIF sub-block holds at most 255 bytes, so the text of 300 characters cannot fit into one
    // and exercises the splitting.
    comment->Text = {"made by the round trip", std::string(300, 'c')};
    frame.Extensions->Add(std::move(comment));
    auto text = std::make_unique<TGIFTextExtension>(frame);
    text->GridWidth = 40;
    text->GridHeight = 8;
    text->CellWidth = 8;
    text->CellHeight = 8;
    text->TextFGColorIndex = 1;
    text->Text = {"hello"};
    frame.Extensions->Add(std::move(text));
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
    loop->Loops = 3;
    frame.Extensions->Add(std::move(loop));
    auto app = std::make_unique<TGIFUnknownAppExtension>(frame);
    app->Ident = MakeAppIdent("GRIDLOOM1.0");
    app->Blocks.emplace_back(uint8_t(4));
    app->Blocks.back().Data = {1, 2, 3, 4};
    frame.Extensions->Add(std::move(app));
}

using Params = std::tuple<Size, int, bool, TGIFCompression>;

// googletest needs a unique name for each parameter set, made of letters, digits and underscores.
// Size 17x5 with 16 colours, interlaced and run-length coded, becomes 17x5_16_interlaced_rle.
std::string ParamName(const ::testing::TestParamInfo<Params>& info) {
    const Size size = std::get<0>(info.param);
    return std::to_string(size.W) + "x" + std::to_string(size.H) + "_" +
           std::to_string(std::get<1>(info.param)) + (std::get<2>(info.param) ? "_interlaced" : "") +
           (std::get<3>(info.param) == cmRunLength ? "_rle" : "_lzw");
}

class RoundTrip : public ::testing::TestWithParam<Params> {};

TEST_P(RoundTrip, OurReaderAndGiflibSeeTheSamePixels) {
    const auto [size, colors, interlaced, compression] = GetParam();
    TGIFImage image;
    image.Compression = compression;
    // The seed changes with width and colour count. Images under 7 rows high hold only one band of
    // the pattern, and the seed decides which: 17 + 16 = 33 gives 33 % 4 = 1, the runs.
    const Bytes pixels = PatternPixels(size.W, size.H, colors, unsigned(size.W + colors));
    TGIFSubImage* frame = AddFrame(image, size.W, size.H, colors, pixels);
    frame->SetInterlaced(interlaced);
    AddEveryExtension(*frame, colors);
    const Bytes saved = SaveToBytes(image);

    const GiflibImage reference = DecodeWithGiflib(saved);
    ASSERT_EQ(reference.Error, 0);
    // This must be an ASSERT, because the lines below index Frames[0].
    ASSERT_EQ(reference.Frames.size(), 1u);
    EXPECT_EQ(reference.Frames[0].Pixels, pixels);
    EXPECT_EQ(reference.Frames[0].Interlace, interlaced);
    // A GIF colour table has a power of two entries, so 3 colours come back as 4 and 129 as 256.
    EXPECT_EQ(reference.Frames[0].LocalColors, 1 << BitsForColorCount(colors));
    EXPECT_EQ(reference.Frames[0].TransparentIndex, colors - 1);
    EXPECT_EQ(reference.Frames[0].Delay, 25);

    TGIFImage loaded;
    std::vector<std::string> warnings;
    LoadFromBytes(loaded, saved, &warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(loaded.Frames->Count(), 1);
    TGIFSubImage* back = loaded.Frames->GetSubImage(0);
    // The size has to match before the comparison below, since std::equal reads as many bytes from
    // PixelData as pixels holds.
    ASSERT_EQ(back->PixelDataSize, int64_t(pixels.size()));
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back->PixelData.get()));
    EXPECT_EQ(back->Interlaced(), interlaced);
    EXPECT_EQ(back->Extensions->Count(), 5);
    EXPECT_TRUE(back->HasTransparency());
    EXPECT_EQ(back->TransparentColorIndex(), colors - 1);
    // Only the entries that were added are compared; the loaded table may be longer because of its
    // padding.
    for (int i = 0; i < colors; ++i)
        EXPECT_EQ(back->LocalColorMap->Colors(i), frame->LocalColorMap->Colors(i));
    // Written again, the data is the same byte for byte (the table comes back padded).
    loaded.Compression = compression;
    // The comparison is of bytes and not of pixels, so loaded had to be given the same encoder
    // first.
    EXPECT_EQ(SaveToBytes(loaded), saved);
}

// 6 sizes, 5 colour counts, 2 row orders and 2 encoders make 120 cases. At height 3 the second
// interlace pass, which starts at row 4, has no rows at all. The counts 3 and 129 force padding of
// the table, while 2 and 256 are its smallest and largest sizes here.
INSTANTIATE_TEST_SUITE_P(Frames, RoundTrip,
                         ::testing::Combine(::testing::Values(Size{1, 1}, Size{2, 3}, Size{17, 5},
                                                              Size{64, 64}, Size{255, 3}, Size{1000, 700}),
                                            ::testing::Values(2, 3, 16, 129, 256), ::testing::Bool(),
                                            ::testing::Values(cmRunLength, cmLZW)),
                         ParamName);

// Mixes three kinds of frame in one file: a local table, an interlaced frame at an offset, and no
// local table. The second and third frames lie inside the first one (30 + 20 and 25 + 10 stay
// within 60 x 40), so the screen is expected to be 60 x 40.
TEST(RoundTripAnimation, FramesWithLocalAndGlobalTables) {
    for (TGIFCompression compression : {cmRunLength, cmLZW}) {
        TGIFImage image;
        image.Compression = compression;
        // Sixteen different reds, 0 to 240, fill a table of 16 exactly, so giflib must report 16
        // without padding.
        for (int i = 0; i < 16; ++i)
            image.GlobalColorMap().AddUnique(RGB(uint8_t(i * 16), 0, 0));
        std::vector<Bytes> pixels;
        pixels.push_back(PatternPixels(60, 40, 7, 1));
        AddFrame(image, 60, 40, 7, pixels.back());
        pixels.push_back(PatternPixels(20, 10, 200, 2));
        AddFrame(image, 20, 10, 200, pixels.back(), 30, 25)->SetInterlaced(true);
        // A frame without a local table uses the global one.
        pixels.push_back(PatternPixels(15, 15, 16, 3));
        // A colour count of 0 makes AddFrame leave the local table empty. The pattern was made
        // with 16 colours, so each pixel is a valid index into the global table.
        TGIFSubImage* global = AddFrame(image, 15, 15, 0, pixels.back(), 5, 5);
        auto loop = std::make_unique<TGIFAppExtNSLoop>(*image.Frames->GetSubImage(0));
        image.Frames->GetSubImage(0)->Extensions->Add(std::move(loop));
        EXPECT_EQ(global->LocalColorMap->Count, 0);

        const Bytes saved = SaveToBytes(image);
        const GiflibImage reference = DecodeWithGiflib(saved);
        ASSERT_EQ(reference.Error, 0);
        EXPECT_EQ(reference.ScreenWidth, 60);
        EXPECT_EQ(reference.ScreenHeight, 40);
        EXPECT_EQ(reference.GlobalColors, 16);
        ASSERT_EQ(reference.Frames.size(), 3u);
        TGIFImage loaded;
        LoadFromBytes(loaded, saved);
        ASSERT_EQ(loaded.Frames->Count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(reference.Frames[size_t(i)].Pixels, pixels[size_t(i)]) << i;
            TGIFSubImage* f = loaded.Frames->GetSubImage(i);
            EXPECT_TRUE(std::equal(pixels[size_t(i)].begin(), pixels[size_t(i)].end(), f->PixelData.get()))
                << i;
        }
        EXPECT_EQ(reference.Frames[1].Left, 30);
        EXPECT_EQ(reference.Frames[1].Top, 25);
        EXPECT_EQ(loaded.Frames->GetSubImage(2)->LocalColorMap->Count, 0);
        // The addresses are compared: the frame must refer to the image's own global table, and an
        // equal copy would fail.
        EXPECT_EQ(&loaded.Frames->GetSubImage(2)->EffectiveColorMap(), &loaded.GlobalColorMap());
    }
}

} // namespace
