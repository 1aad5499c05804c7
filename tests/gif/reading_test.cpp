// Reading GIFs made by other tools, and damaged or unusual image data.
#include "gif/GIFExtensions.h"
#include "gif/support/GIFTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace giftest;

namespace {

// The script gets the target directory as its argument and writes three files, whose names the
// tests below repeat. Pillow takes durations in milliseconds while GIF holds hundredths of a
// second, so the 120 of the second frame is read back as a delay of 12.
const char* kPillowScript = R"PY(
import sys
from PIL import Image
out = sys.argv[1]
# A static palette picture of 16 colours.
im = Image.new("P", (37, 23))
im.putpalette([v for i in range(16) for v in (i * 16, 255 - i * 16, (i * 37) % 256)])
im.putdata([(x * 3 + y * 5) % 16 for y in range(23) for x in range(37)])
im.save(out + "/pil_static.gif", optimize=False)
# An animation: each frame its own palette, a transparent colour, its own delay, looping for ever.
frames = []
for f in range(3):
    fr = Image.new("P", (48, 32))
    fr.putpalette([v for i in range(8) for v in ((i * 30 + f * 80) % 256, i * 20, 200 - f * 60)])
    fr.putdata([((x // (4 + f)) + y + f) % 8 for y in range(32) for x in range(48)])
    fr.info["transparency"] = 2
    frames.append(fr)
frames[0].save(out + "/pil_anim.gif", save_all=True, append_images=frames[1:], duration=[70, 120, 200],
               loop=0, disposal=2, optimize=False, transparency=2)
# Interlaced.
big = Image.new("P", (90, 61))
big.putpalette([v for i in range(256) for v in (i, (i * 7) % 256, 255 - i)])
big.putdata([(x * y + x) % 256 for y in range(61) for x in range(90)])
big.save(out + "/pil_interlaced.gif", interlace=True, optimize=False)
)PY";

// Holds pictures made by Pillow and ImageMagick, made once for the suite and shared through static
// members. A tool that fails does not stop the set-up; it only leaves made_ false, so each test
// has to assert made_ before it opens a file.
class ForeignFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // The script is a plain char pointer, so its length comes from strlen, and the terminating
        // zero stays out of the Python file.
        WriteFile(dir_->Path("make.py"), Bytes(kPillowScript, kPillowScript + std::strlen(kPillowScript)));
        made_ = giftest::Run("/usr/bin/python3 " + dir_->Path("make.py").string() + " " +
                             dir_->Path("").string());
        // The plasma pictures are random; a fixed seed makes a given ImageMagick build draw the
        // same ones on each run.
        const std::string convert = "/usr/bin/convert -seed 7 ";
        // The && chain stops at the first command that fails, so made_ is true only if the script
        // and all three conversions succeeded.
        made_ = made_ &&
                giftest::Run(convert + "-size 64x48 gradient:red-blue -colors 64 -interlace GIF " +
                             dir_->Path("im_interlaced.gif").string()) &&
                giftest::Run(convert + "-size 50x40 plasma:fractal -colors 100 " +
                             dir_->Path("im_static.gif").string()) &&
                giftest::Run(convert +
                             "-delay 15 -loop 2 -dispose Background -size 40x30 xc:none -fill blue -draw "
                             "'circle 20,15 20,5' -size 40x30 plasma:fractal -colors 32 "
                             "\\( -size 20x10 xc:yellow -repage +7+9 \\) " +
                             dir_->Path("im_anim.gif").string());
    }
    // Runs once after the last test of the suite. The pointer is cleared so that a repeated run
    // starts again from null.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static bool made_;
};
TempDir* ForeignFiles::dir_ = nullptr;
bool ForeignFiles::made_ = false;

// Loads with TGIFImage::LoadFromFile and compares everything with giflib's reading.
void ExpectSameAsGiflib(const std::filesystem::path& path, size_t frames) {
    // Names the picture in every failure below, since one test calls this function for several
    // files.
    SCOPED_TRACE(path.filename().string());
    const Bytes bytes = ReadFile(path);
    const GiflibImage reference = DecodeWithGiflib(bytes);
    // A failed ASSERT leaves only this function, not the test that called it, so the remaining
    // pictures are still compared.
    ASSERT_EQ(reference.Error, 0);
    ASSERT_EQ(reference.Frames.size(), frames);
    TGIFImage image;
    std::vector<std::string> warnings;
    image.OnWarning = [&](TGIFObject*, uint8_t, const std::string& t) { warnings.push_back(t); };
    image.LoadFromFile(path.string());
    // The message is evaluated only when the expectation fails, that is, when there is a first
    // warning to show.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(image.Width(), reference.ScreenWidth);
    EXPECT_EQ(image.Height(), reference.ScreenHeight);
    EXPECT_EQ(image.GlobalColorMap().Count, reference.GlobalColors);
    for (int i = 0; i < image.GlobalColorMap().Count; ++i) {
        const TGIFColor& c = image.GlobalColorMap().Triplets[size_t(i)];
        // The reference table is flat, three bytes per colour in the order red, green, blue:
        // colour 2 is at bytes 6 to 8.
        EXPECT_EQ((Bytes{c.Red, c.Green, c.Blue}),
                  Bytes(reference.GlobalTable.begin() + 3 * i, reference.GlobalTable.begin() + 3 * i + 3));
    }
    // Counts the frames that have an image and is also the index into the reference frames. It
    // lags behind i once a frame holding only extensions was passed, because the reference has no
    // entry for such a frame.
    int nonEmpty = 0;
    for (int i = 0; i < image.Frames->Count(); ++i) {
        TGIFSubImage* frame = image.Frames->GetSubImage(i);
        if (frame->IsEmpty()) continue; // extensions alone, as after the last image
        // Must come before the indexing below: a surplus frame ends the comparison here instead of
        // reading past the reference list.
        ASSERT_LT(size_t(nonEmpty), reference.Frames.size());
        const GiflibFrame& ref = reference.Frames[size_t(nonEmpty++)];
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(frame->Left(), ref.Left);
        EXPECT_EQ(frame->Top(), ref.Top);
        EXPECT_EQ(frame->Width(), ref.Width);
        EXPECT_EQ(frame->Height(), ref.Height);
        EXPECT_EQ(frame->Interlaced(), ref.Interlace);
        EXPECT_EQ(frame->LocalColorMap->Count, ref.LocalColors);
        for (int c = 0; c < frame->LocalColorMap->Count; ++c) {
            const TGIFColor& t = frame->LocalColorMap->Triplets[size_t(c)];
            EXPECT_EQ((Bytes{t.Red, t.Green, t.Blue}),
                      Bytes(ref.LocalTable.begin() + 3 * c, ref.LocalTable.begin() + 3 * c + 3));
        }
        // A frame without transparency is mapped to -1, the value giflib uses for no transparent
        // colour, so both the presence and the index are compared at once.
        EXPECT_EQ(frame->HasTransparency() ? frame->TransparentColorIndex() : -1, ref.TransparentIndex);
        if (frame->GraphicControlExtension) {
            EXPECT_EQ(frame->GraphicControlExtension->GetDelay(), ref.Delay);
        }
        // The sizes have to match before the pixels are compared, since std::equal gets no end for
        // the second range and reads as many bytes from the frame as the reference has.
        ASSERT_EQ(frame->PixelDataSize, int64_t(ref.Pixels.size()));
        EXPECT_TRUE(std::equal(ref.Pixels.begin(), ref.Pixels.end(), frame->PixelData.get()));
    }
    // Catches frames that are missing at the end; the loop above would simply stop early and
    // report nothing.
    EXPECT_EQ(size_t(nonEmpty), frames);
}

// Searches the frames in order, and the extensions within each, and returns the count of the first
// loop extension found. The loop may hang on any frame, so looking at the first one alone would
// not do.
int LoopCount(TGIFImage& image) {
    for (int i = 0; i < image.Frames->Count(); ++i)
        for (int e = 0; e < image.Frames->GetSubImage(i)->Extensions->Count(); ++e)
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(
                    image.Frames->GetSubImage(i)->Extensions->GetExtension(e)))
                return loop->Loops;
    // Tells a picture without a loop extension from one that holds 0, which means endless.
    return -1;
}

// Compares each picture with giflib first, then checks facts known from the commands that made
// them. Those would also show a fixture that lost the feature it was made for, such as interlacing
// or transparency, which agreement with giflib cannot reveal.
TEST_F(ForeignFiles, PillowAndImageMagickPictures) {
    ASSERT_TRUE(made_) << "Pillow or ImageMagick could not make the fixtures";
    ExpectSameAsGiflib(dir_->Path("pil_static.gif"), 1);
    ExpectSameAsGiflib(dir_->Path("pil_anim.gif"), 3);
    ExpectSameAsGiflib(dir_->Path("pil_interlaced.gif"), 1);
    ExpectSameAsGiflib(dir_->Path("im_interlaced.gif"), 1);
    ExpectSameAsGiflib(dir_->Path("im_static.gif"), 1);
    ExpectSameAsGiflib(dir_->Path("im_anim.gif"), 3);

    TGIFImage anim;
    anim.LoadFromFile(dir_->Path("pil_anim.gif").string());
    EXPECT_EQ(LoopCount(anim), 0);
    EXPECT_GT(anim.Frames->GetSubImage(1)->LocalColorMap->Count, 0); // frames after the first: own tables
    EXPECT_GT(anim.Frames->GetSubImage(2)->LocalColorMap->Count, 0);
    EXPECT_TRUE(anim.Frames->GetSubImage(0)->Interlaced() == false);
    EXPECT_EQ(anim.Frames->GetSubImage(1)->GraphicControlExtension->GetDelay(), 12);
    EXPECT_EQ(anim.Frames->GetSubImage(1)->GraphicControlExtension->GetDisposal(), 2);
    EXPECT_TRUE(anim.Frames->GetSubImage(1)->HasTransparency());
    TGIFImage im;
    im.LoadFromFile(dir_->Path("im_anim.gif").string());
    // The count as the file holds it (ImageMagick stores its -loop value less one).
    const Bytes bytes = ReadFile(dir_->Path("im_anim.gif"));
    const std::string text(bytes.begin(), bytes.end());
    // The name is 11 bytes long. A sub-block size byte and an identifier byte follow it, so the
    // count starts at offset 13, low byte first: 02 00 gives 2.
    const size_t at = text.find("NETSCAPE2.0");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(LoopCount(im), bytes[at + 13] | bytes[at + 14] << 8);
    // A zero here would be endless looping, and the comparison above could then pass without
    // proving that the count was read.
    EXPECT_NE(LoopCount(im), 0);
    bool transparent = false;
    for (int i = 0; i < im.Frames->Count(); ++i)
        transparent |= im.Frames->GetSubImage(i)->HasTransparency();
    EXPECT_TRUE(transparent);
    TGIFImage interlaced;
    interlaced.LoadFromFile(dir_->Path("pil_interlaced.gif").string());
    EXPECT_TRUE(interlaced.Frames->GetSubImage(0)->Interlaced());
}

// Cuts the same compressed data into sub-blocks of other sizes and expects identical pixels, so
// the decoder must carry unfinished codes over block borders. Foreign files and pictures saved by
// this library, with both compressions, go through the same check.
TEST_F(ForeignFiles, OneByteSubBlocksDecodeTheSame) {
    ASSERT_TRUE(made_);
    std::vector<Bytes> gifs;
    for (const char* name : {"pil_anim.gif", "pil_interlaced.gif", "im_anim.gif"})
        gifs.push_back(ReadFile(dir_->Path(name)));
    for (TGIFCompression compression : {cmRunLength, cmLZW}) {
        TGIFImage image;
        image.Compression = compression;
        AddFrame(image, 301, 77, 256, PatternPixels(301, 77, 256, 5));
        AddFrame(image, 40, 40, 3, PatternPixels(40, 40, 3, 6))->SetInterlaced(true);
        gifs.push_back(SaveToBytes(image));
    }
    for (const Bytes& gif : gifs) {
        TGIFImage original;
        LoadFromBytes(original, gif);
        // With one byte per block, a code of 9 bits or more, as 256 colours need, always spans at
        // least two blocks; 2 and 7 put the borders at other bit positions.
        for (int blockSize : {1, 2, 7}) {
            TGIFImage split;
            std::vector<std::string> warnings;
            LoadFromBytes(split, Resplit(gif, blockSize), &warnings);
            EXPECT_TRUE(warnings.empty());
            ASSERT_EQ(split.Frames->Count(), original.Frames->Count());
            for (int i = 0; i < original.Frames->Count(); ++i) {
                TGIFSubImage* a = original.Frames->GetSubImage(i);
                TGIFSubImage* b = split.Frames->GetSubImage(i);
                ASSERT_EQ(a->PixelDataSize, b->PixelDataSize);
                // Frames that hold only extensions have no pixels; for them equal sizes are
                // enough.
                if (a->PixelDataSize) {
                    EXPECT_TRUE(std::equal(a->PixelData.get(), a->PixelData.get() + a->PixelDataSize,
                                           b->PixelData.get()))
                        << "block size " << blockSize << " frame " << i;
                }
            }
        }
    }
}

// --- Unusual image data, built code by code ---

const char* kScreen = "47 49 46 38 39 61 0A 00 0A 00 00 00 00";

// Builds an image descriptor at position 0, 0 followed by a local colour table. Width and height
// are stored low byte first, so 2000 becomes D0 07. All table bytes are the same filler, because
// these tests compare colour indices and not colours.
Bytes Descriptor(int w, int h, int colorBits = 1, bool interlaced = false) {
    Bytes d = Hex("2C 00 00 00 00 00 00 00 00 00");
    d[5] = uint8_t(w);
    d[6] = uint8_t(w >> 8);
    d[7] = uint8_t(h);
    d[8] = uint8_t(h >> 8);
    // Bit 7 announces the local table, bit 6 interlacing, and the low three bits hold the table's
    // size less one: 2 colour bits give 0x81, or 0xC1 when interlaced.
    d[9] = uint8_t(0x80 | (interlaced ? 0x40 : 0) | (colorBits - 1));
    // Three bytes for each of 2^colorBits colours: 6 bytes for one colour bit, 12 for two.
    d.insert(d.end(), size_t(3) << colorBits, 0x55);
    return d;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the colour indices, row by row from the top, so that a failed comparison prints both
// lists.
Bytes Pixels(TGIFSubImage* frame) {
    return Bytes(frame->PixelData.get(), frame->PixelData.get() + frame->PixelDataSize);
}

// Code size 2: clear 4, end 5, first table code 6.
Bytes Codes(std::vector<std::pair<int, int>> codes) {
    // The first argument is the code size; each pair is a code and the number of bits it is
    // written with. The caller has to follow the growth of the width itself: the first codes take
    // 3 bits, and 4 are due once table code 7 is defined.
    return PackCodes(2, codes);
}

// Stands behind the unusual data in most cases. Its two pixels come out right only if the reader
// found the exact end of the data before it.
const Bytes kNextFrame = Cat({Descriptor(2, 1), Codes({{4, 3}, {1, 3}, {0, 3}, {5, 3}})}); // pixels 1, 0
// The packed byte 01 sets only the transparency flag; two delay bytes follow, then transparent
// index 1.
const Bytes kGCETransparent1 = Hex("21 F9 04 01 00 00 01 00");

// FirstPixels is the whole first frame, including pixels the data does not reach. Warnings must
// match exactly and in order, so an empty list means that none may be given.
struct DataCase {
    const char* Name;
    Bytes Gif;
    Bytes FirstPixels;
    std::vector<std::string> Warnings;
};

class UnusualData : public ::testing::TestWithParam<DataCase> {};

// The first frame is checked in every case. The second exists only where the file goes on after
// the data, and then it must be intact together with the comment block in front of it.
TEST_P(UnusualData, DecodesAsDescribedAndReadsOn) {
    const DataCase& c = GetParam();
    TGIFImage image;
    std::vector<std::string> warnings;
    LoadFromBytes(image, c.Gif, &warnings);
    EXPECT_EQ(warnings, c.Warnings);
    ASSERT_GE(image.Frames->Count(), 1);
    EXPECT_EQ(Pixels(image.Frames->GetSubImage(0)), c.FirstPixels);
    if (image.Frames->Count() > 1) {
        ASSERT_EQ(image.Frames->Count(), 2);
        EXPECT_EQ(Pixels(image.Frames->GetSubImage(1)), (Bytes{1, 0}));
        EXPECT_EQ(image.Frames->GetSubImage(1)->Extensions->Count(), 1); // the comment in front of it
    }
}

// A comment of one byte. Placed between the two frames, it would be lost or misread if reading
// resumed at a wrong position.
const Bytes kComment = Hex("21 FE 01 7A 00");

// In NoLeadingClear, code 1 gives one pixel and codes 6, 7 and 8 each name the entry being
// defined, giving 2, 3 and 4 more: ten in all. In CutInsideSubBlock, the bytes 84 8F hold, from
// the lowest bit, 4, 0, 6 and 7 in 3 bits each and 8 in 4 bits, so ten zeros are decoded and the
// last two pixels keep index 1. In BitBufferUnderRun, 0C holds clear and 1, and the two bits left
// are too few for another code.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusualData,
    ::testing::Values(
        // Five pixels of data in a frame of three: the rest is skipped up to the terminator.
        DataCase{"ExtraPixels",
                 Cat({Hex(kScreen), Descriptor(3, 1),
                      Codes({{4, 3}, {1, 3}, {0, 3}, {1, 3}, {0, 3}, {1, 4}, {5, 4}}), kComment, kNextFrame,
                      Hex("3B")}),
                 {1, 0, 1},
                 {}},
        // More data than pixels, split over many sub-blocks, and no end code.
        DataCase{"ExtraSubBlocks",
                 Cat({Hex(kScreen), Descriptor(1, 1), Hex("02 01 0C 02 FF FF 03 01 02 03 00"), kComment,
                      kNextFrame, Hex("3B")}),
                 {1},
                 {}},
        // Clear then end: the frame keeps its pre-fill.
        DataCase{"ClearEnd",
                 Cat({Hex(kScreen), kGCETransparent1, Descriptor(2, 2), Codes({{4, 3}, {5, 3}}), kComment,
                      kNextFrame, Hex("3B")}),
                 {1, 1, 1, 1},
                 {}},
        // Fewer pixels than the frame: the transparent index fills the rest.
        DataCase{"FewerPixels",
                 Cat({Hex(kScreen), kGCETransparent1, Descriptor(4, 1),
                      Codes({{4, 3}, {0, 3}, {0, 3}, {5, 3}}), kComment, kNextFrame, Hex("3B")}),
                 {0, 0, 1, 1},
                 {}},
        // No clear code at the start, then several clear codes in a row.
        DataCase{"NoLeadingClear",
                 Cat({Hex(kScreen), Descriptor(10, 1), Codes({{1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}}),
                      kComment, kNextFrame, Hex("3B")}),
                 Bytes(10, 1),
                 {}},
        DataCase{"RepeatedClears",
                 Cat({Hex(kScreen), Descriptor(4, 1),
                      Codes({{4, 3}, {4, 3}, {4, 3}, {1, 3}, {6, 3}, {0, 3}, {5, 3}}), kComment, kNextFrame,
                      Hex("3B")}),
                 {1, 1, 1, 0},
                 {}},
        // A code beyond the next table code: the previous string and its first pixel.
        DataCase{"CodeBeyondTable",
                 Cat({Hex(kScreen), Descriptor(5, 1), Codes({{4, 3}, {1, 3}, {7, 3}, {6, 3}, {5, 4}}),
                      kComment, kNextFrame, Hex("3B")}),
                 Bytes(5, 1),
                 {}},
        // Run-length data ending with clear and end, followed by more blocks.
        DataCase{"RunLengthClearBeforeEnd",
                 Cat({Hex(kScreen), Descriptor(9, 1, 3), Hex("03 07 08 01 01 01 01 A0 04 00"), kComment,
                      kNextFrame, Hex("3B")}),
                 {0, 1, 0, 1, 0, 1, 0, 1, 0},
                 {}},
        // Data cut off inside a sub-block at the end of the file.
        DataCase{"CutInsideSubBlock",
                 Cat({Hex(kScreen), kGCETransparent1, Descriptor(12, 1), Hex("02 05 84 8F")}),
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
                 {"Premature end of data"}},
        // The file ends right after the code size byte.
        DataCase{"EndsAfterCodeSize",
                 Cat({Hex(kScreen), kGCETransparent1, Descriptor(4, 1), Hex("02")}),
                 {1, 1, 1, 1},
                 {}},
        // Data ended by its terminator but no end code: the last code is short of bits.
        DataCase{"BitBufferUnderRun",
                 Cat({Hex(kScreen), Descriptor(4, 1), Hex("02 01 0C 00"), kComment, kNextFrame, Hex("3B")}),
                 {1, 0, 0, 0},
                 {"Decoder bit buffer under-run"}},
        // A code size that no table can hold: pre-filled, and the data is skipped.
        DataCase{
            "CodeSizeTooLarge",
            Cat({Hex(kScreen), Descriptor(2, 1), Hex("0C 02 FF FF 00"), kComment, kNextFrame, Hex("3B")}),
            {0, 0},
            {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Pixels the data does not reach keep the transparent index, wherever decoding stops.
struct PreFillCase {
    const char* Name;
    bool Interlaced;
    Bytes Data;  // image data, code size byte first
    int Decoded; // pixels of value 1 that the data gives, in the order of its rows
};
// GoogleTest finds this by argument-dependent lookup and then prints the name of a case instead of
// the raw bytes of the struct.
void PrintTo(const PreFillCase& c, std::ostream* os) {
    *os << c.Name;
}

class PreFill : public ::testing::TestWithParam<PreFillCase> {};

// Works out where each decoded pixel belongs, independently of the decoder, and expects index 2
// everywhere else.
TEST_P(PreFill, UnreachedPixelsKeepTheTransparentIndex) {
    const PreFillCase& c = GetParam();
    // Large enough that the data of every case covers only a small part, which leaves whole rows
    // to the pre-fill.
    const int w = 2000, h = 1000;
    const Bytes screen = {
        'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0};
    // Transparent index 2 differs both from the decoded value 1 and from 0, so memory that was
    // merely zeroed does not pass as pre-filled.
    const Bytes transparent2 = Hex("21 F9 04 01 00 00 02 00");
    TGIFImage image;
    LoadFromBytes(image, Cat({screen, transparent2, Descriptor(w, h, 2, c.Interlaced), c.Data, Hex("3B")}));
    ASSERT_EQ(image.Frames->Count(), 1);
    const Bytes pixels = Pixels(image.Frames->GetSubImage(0));
    ASSERT_EQ(pixels.size(), size_t(w) * h);
    // The rows in the order the data gives them.
    std::vector<int> rows;
    // The four passes of GIF interlacing: rows 0, 8, 16 and so on, then 4, 12, then 2, 6, then 1,
    // 3. The second row of data thus belongs to row 8, or to row 1 without interlacing.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (c.Interlaced ? 4 : 1); ++pass)
        for (int y = c.Interlaced ? starts[pass] : 0; y < h; y += c.Interlaced ? steps[pass] : 1)
            rows.push_back(y);
    Bytes expected(pixels.size(), 2);
    // Pixel 2500 of the data is column 500 of its second row, since a row has 2000 pixels.
    for (int i = 0; i < c.Decoded; ++i)
        expected[size_t(rows[size_t(i / w)]) * w + size_t(i % w)] = 1;
    // Differences are counted and reported once with the first position; an expectation for each
    // pixel could print up to two million failures.
    size_t wrong = 0, first = pixels.size();
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != expected[i]) {
            ++wrong;
            first = std::min(first, i);
        }
    // The index is clamped because first still equals the size when nothing differs.
    EXPECT_EQ(wrong, 0u) << "first at row " << first / w << ", column " << first % w << ": "
                         << int(pixels[std::min(first, pixels.size() - 1)]);
}

const Bytes kClearOneEnd = Codes({{4, 3}, {1, 3}, {5, 3}});
// Encoded as a single row of 3000, which is fine because the codes form one stream without row
// borders. In the frame of 2000 columns it fills one row and half of the next. The 4 colours agree
// with the two colour bits of the descriptor.
const Bytes k3000Ones = EncodeFrame(cmLZW, 3000, 1, 4, Bytes(3000, 1));

INSTANTIATE_TEST_SUITE_P(Cases, PreFill,
                         ::testing::Values(PreFillCase{"ClearOneEnd", false, kClearOneEnd, 1},
                                           PreFillCase{"ClearOneEndInterlaced", true, kClearOneEnd, 1},
                                           PreFillCase{"RowAndAHalf", false, k3000Ones, 3000},
                                           PreFillCase{"RowAndAHalfInterlaced", true, k3000Ones, 3000},
                                           PreFillCase{"EndsAfterCodeSize", true, Hex("02"), 0},
                                           PreFillCase{"CodeSizeTooLarge", false, Hex("0C 02 FF FF 00"), 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Decoder, InterlacedRowsArePlacedInPassOrder) {
    // Each list gives, for one height, the row where the k-th row of data belongs. For height 5
    // the passes give 0, then 4, then 2, then 1 and 3.
    const std::vector<std::vector<int>> orders = {{0}, {0, 1}, {0, 2, 1}, {0, 2, 1, 3}, {0, 4, 2, 1, 3}};
    for (const auto& order : orders) {
        const int h = int(order.size());
        Bytes rows;
        for (int r = 0; r < h; ++r)
            rows.insert(rows.end(), 2, uint8_t(r));
        // Non-interlaced data whose k-th row holds k, decoded as interlaced.
        const Bytes placed = DecodeFrame(EncodeFrame(cmLZW, 2, h, 8, rows), 2, h, true);
        // Rows are two pixels wide, so the first pixel of row r is at index 2 * r.
        for (int k = 0; k < h; ++k)
            EXPECT_EQ(placed[size_t(2 * order[size_t(k)])], k) << "height " << h;
    }
}

TEST(Decoder, CircularTableEntriesFail) {
    // Code 7 beyond the table makes the next entry (7) its own prefix.
    const Bytes data = Codes({{4, 3}, {0, 3}, {7, 3}, {1, 3}, {7, 4}, {5, 4}});
    // The exception is caught by hand because its text is checked as well as its type.
    try {
        DecodeFrame(data, 9, 1);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Circular decoder table entry");
    }
}

// Sends every pixel as its own code and uses no table strings. The decoder must still define an
// entry for each code, or it would switch widths at another place than the data does.
TEST(Decoder, WidthGrowsWithTheTableUpTo12Bits) {
    // 256 colours: 9 bits up to table code 511, then 10, 11 and 12 bits; 12 bits after 4095.
    std::vector<std::pair<int, int>> codes{{256, 9}};
    Bytes expected;
    int width = 9;
    // The first code after the clear defines nothing, so this index is also the number of entries
    // defined once the code is read. Free codes start at 258: the width becomes 10 at 254, 11 at
    // 766 and 12 at 1790. From 3838 on the table is full and the width stays at 12.
    for (int defined = 0; defined <= 5000; ++defined) {
        const int pixel = defined % 256;
        codes.push_back({pixel, width});
        expected.push_back(uint8_t(pixel));
        // Every code after the first defines one table code; the width grows when the next free
        // code reaches 2^width (254 codes defined: next free code 512).
        if (defined > 0 && 258 + defined >= (1 << width) && width < 12) ++width;
    }
    codes.push_back({257, width});
    // Proves that the sequence was long enough to reach the widest codes.
    EXPECT_EQ(width, 12);
    EXPECT_EQ(DecodeFrame(PackCodes(8, codes), int(expected.size()), 1), expected);
}

// Saves a picture with two frames and three kinds of extension, then loads every shorter beginning
// of it. A cut may load, or fail with one of the listed texts; an exception of another type is not
// caught here and fails the test.
TEST(Truncation, EveryCutFailsWithACodecTextOrLoads) {
    TGIFImage image;
    image.Compression = cmLZW;
    TGIFSubImage* frame = AddFrame(image, 40, 30, 20, PatternPixels(40, 30, 20, 9));
    auto gce = std::make_unique<TGIFGraphicControlExtension>(*frame);
    gce->SetTransparentColorFlag(true);
    // The extension is built for this frame and then moved into its list, so the local pointer is
    // empty afterwards and must not be used again.
    frame->Extensions->Add(std::move(gce));
    auto text = std::make_unique<TGIFTextExtension>(*frame);
    text->Text = {"abc"};
    frame->Extensions->Add(std::move(text));
    auto loop = std::make_unique<TGIFAppExtNSLoop>(*frame);
    frame->Extensions->Add(std::move(loop));
    image.GlobalColorMap().AddUnique(clRed);
    AddFrame(image, 10, 10, 2, PatternPixels(10, 10, 2, 3), 3, 3)->SetInterlaced(true);
    const Bytes gif = SaveToBytes(image);
    const std::set<std::string> texts = {"Premature end of data", "Invalid GIF signature",
                                         "Unknown extension type", "Invalid GIF data"};
    // The cut is the number of bytes kept, from an empty file up to one that lacks only its last
    // byte.
    for (size_t cut = 0; cut < gif.size(); ++cut) {
        TGIFImage loaded;
        try {
            LoadFromBytes(loaded, Bytes(gif.begin(), gif.begin() + cut));
        } catch (const GIFException& e) {
            EXPECT_TRUE(texts.count(e.what())) << cut << ": " << e.what();
        }
    }
}

} // namespace
