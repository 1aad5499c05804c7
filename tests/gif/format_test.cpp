// The GIF data stream: header, packed fields, colour tables, text sub-blocks, frames, extensions and
// the image object's frame list.
#include "gif/GIFExtensions.h"
#include "gif/GIFStreamIO.h"
#include "gif/support/GIFTestSupport.h"
#include "support/DecodeLimitScope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace giftest;

namespace {

// Thirteen bytes: six of signature and version, width and height as little-endian words, then
// packed field, background index and aspect ratio, the last three zero. The packed field announces
// no global table, so the first block starts at offset 13, which is why that number recurs in the
// offsets below.
const char* kScreen1x1 = "47 49 46 38 39 61 01 00 01 00 00 00 00";
// A 1x1 frame, 2-entry local table (black, white), pixel 1.
const char* kFrame1x1 = "2C 00 00 00 00 01 00 01 00 80 00 00 00 FF FF FF 02 02 4C 01 00";

// Decodes each part from hex text on its own and appends the bytes, so every part must hold whole
// bytes. Order is kept, which lets a test build a stream as screen, blocks, frames and trailer.
Bytes Join(std::initializer_list<std::string> parts) {
    Bytes out;
    for (const std::string& p : parts) {
        Bytes b = Hex(p);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Loads into a throwaway image and turns the outcome into text: the exception's message, or an
// empty string when the load succeeds. Warnings are not passed on, so a stream that loads with
// warnings also gives an empty string.
std::string ErrorOf(const Bytes& bytes) {
    TGIFImage image;
    try {
        LoadFromBytes(image, bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The offset must not exceed the size, because the iterator is advanced without a check.
Bytes Tail(const Bytes& all, size_t from) {
    return Bytes(all.begin() + from, all.end());
}

// --- Unit routines ---

TEST(StreamRoutines, BitsForColorCount) {
    // The results are the smallest bit count whose power of two holds the colours: 4 needs 2 bits
    // and 5 needs 3. The edges are 0 colours giving 0 bits, 1 colour still giving 1, and counts
    // above 256 staying at 8.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1},   {3, 2},   {4, 2},   {5, 3},
                                         {8, 3}, {9, 4}, {129, 8}, {256, 8}, {1000, 8}};
    for (auto [count, bits] : cases)
        EXPECT_EQ(BitsForColorCount(count), bits) << count;
}

// A sub-block is a length byte followed by up to 255 bytes, and a zero length ends the run.
// Writing and reading are therefore not exact inverses: empty lines vanish and long lines come
// back in pieces.
TEST(StreamRoutines, TextLinesAsSubBlocks) {
    TMemoryStream stream;
    const std::string longLine(256, 'x');
    WriteGIFText(stream, {"abc", "", longLine});
    const Bytes& b = stream.Bytes();
    // "abc" takes 1 + 3 bytes, the empty line none, the 256 characters 1 + 255 and 1 + 1, and the
    // terminator 1, in all 263. The length bytes thus sit at 0, 4 and 260 and the terminator at
    // 262.
    ASSERT_EQ(b.size(), 1u + 3 + 1 + 255 + 1 + 1 + 1);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[4], 255);
    EXPECT_EQ(b[260], 1);
    EXPECT_EQ(b[262], 0);
    stream.SetPosition(0);
    std::vector<std::string> lines;
    ReadGIFText(stream, lines);
    // Each sub-block becomes a line of its own, so the long line returns as 255 characters and one
    // more.
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", std::string(255, 'x'), "x"}));

    // One sub-block of four bytes with a zero inside. The line ends at that zero, so "bc" is
    // dropped, yet the block is still consumed by its length. The expected result also shows that
    // the reader replaces what the vector held before.
    const Bytes withZero = Hex("04 61 00 62 63 00");
    TBytesReadStream in(withZero.data(), int64_t(withZero.size()));
    ReadGIFText(in, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a"}));

    // The length byte promises five bytes and two follow, which has to raise an error instead of
    // giving a short line.
    const Bytes cut = Hex("05 61 62");
    TBytesReadStream short_(cut.data(), int64_t(cut.size()));
    EXPECT_THROW(ReadGIFText(short_, lines), GIFException);
}

TEST(StreamRoutines, WritesAreChecked) {
    // A stream that takes a fixed number of bytes and then refuses.
    class FullDisk : public TMemoryStream {
    public:
        explicit FullDisk(int64_t room) : room_(room) {}
        // Accepts what still fits and returns that smaller count without throwing. An EWriteError
        // in the test must therefore come from code that compares the returned count with the
        // requested one.
        int64_t Write(const void* buffer, int64_t count) override {
            const int64_t n = std::min(count, room_);
            room_ -= n;
            return TMemoryStream::Write(buffer, n);
        }

    private:
        int64_t room_;
    };
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 30, 20, 5, PatternPixels(30, 20, 5, 1));
    auto comment = std::make_unique<TGIFCommentExtension>(*frame);
    comment->Text = {"note"};
    frame->Extensions->Add(std::move(comment));
    // With a global colour, a local table, a comment and pixels, the saved stream holds each of
    // these parts, so the cut below falls at some point inside every one of them.
    image.GlobalColorMap().AddUnique(clRed);
    for (TGIFCompression compression : {cmRunLength, cmLZW}) {
        image.Compression = compression;
        // The full size is measured again for each compression, since the encoded pixels can
        // differ in length. Any room below it has to fail, and exactly that room has to be enough.
        const size_t full = SaveToBytes(image).size();
        for (size_t room = 0; room < full; ++room) {
            FullDisk disk{int64_t(room)};
            EXPECT_THROW(image.SaveToStream(disk), EWriteError) << "room " << room;
        }
        FullDisk enough{int64_t(full)};
        EXPECT_NO_THROW(image.SaveToStream(enough));
    }
}

// --- Header ---

TEST(Header, EmptyImageCannotBeSaved) {
    TGIFImage image;
    TMemoryStream stream;
    try {
        image.SaveToStream(stream);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported GIF version");
    }
    // The refusal comes before the first byte is written, so a failed save of an empty image
    // leaves the stream untouched.
    EXPECT_EQ(stream.Size(), 0);
}

TEST(Header, VersionFollowsTheFrames) {
    TGIFImage image;
    // A frame without extensions needs only version 87a. Adding a comment extension to the same
    // frame raises the header to 89a, so the version is worked out at each save and not stored.
    TGIFSubImage* frame = AddFrame(image, 2, 2, 2, {0, 1, 1, 0});
    const Bytes plain = SaveToBytes(image);
    EXPECT_EQ(ToHex(Bytes(plain.begin(), plain.begin() + 6)), "47 49 46 38 37 61");
    frame->Extensions->Add(std::make_unique<TGIFCommentExtension>(*frame));
    const Bytes saved = SaveToBytes(image);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF89a");
}

// One expected header. Packed holds the table flag in bit 7, the colour resolution in bits 4 to 6
// and the table size in bits 0 to 2, both numbers stored less one. For 3 global and 2 local
// colours, 0x91 is the flag, resolution 1 and size 1, meaning four entries. Without any table both
// numbers are 0 - 1, whose low three bits are 7, hence 0x77.
struct PackedCase {
    const char* Name;
    int GlobalColors;
    int LocalColors;
    uint8_t Packed;
    // Length of the global table after padding to a power of two, three bytes an entry: 3 colours
    // take 4 * 3 = 12 bytes.
    int GlobalBytes;
};

class HeaderPackedFields : public ::testing::TestWithParam<PackedCase> {};

TEST_P(HeaderPackedFields, AreBuiltFromTheTables) {
    const PackedCase& c = GetParam();
    TGIFImage image;
    // The blue value changes with each step because AddUnique merges equal colours; with a
    // constant colour the table would stop at one entry.
    for (int i = 0; i < c.GlobalColors; ++i)
        image.GlobalColorMap().AddUnique(RGB(10, 20, uint8_t(i)));
    AddFrame(image, 2, 1, c.LocalColors, {0, 0});
    const Bytes saved = SaveToBytes(image);
    EXPECT_EQ(saved[10], c.Packed);
    // The global table ends where the first block (the image separator) starts.
    EXPECT_EQ(saved[size_t(13 + c.GlobalBytes)], 0x2C);
    // Three colours fill nine bytes, so the fourth entry at offset 22 is padding and has to be
    // black.
    if (c.GlobalColors == 3) {
        EXPECT_EQ(ToHex(Bytes(saved.begin() + 13 + 9, saved.begin() + 13 + 12)), "00 00 00");
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, HeaderPackedFields,
                         ::testing::Values(PackedCase{"Local16", 0, 16, 0x33, 0},
                                           PackedCase{"Global2Local256", 2, 256, 0xF0, 6},
                                           PackedCase{"Global3", 3, 2, 0x91, 12},
                                           PackedCase{"NoTables", 0, 0, 0x77, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Header, SignatureRules) {
    const std::string frame = std::string(kFrame1x1) + " 3B";
    // Letter case, the version digits and the final letter are not held against a stream, so this
    // signature loads like a regular one.
    EXPECT_EQ(ErrorOf(Join({"67 69 66 39 30 7A 01 00 01 00 00 00 00", frame})), ""); // "gif90z"
    // Up to four bytes in front of the signature are skipped; the next line shows that a fifth
    // makes it invalid.
    EXPECT_EQ(ErrorOf(Join({"01 02 03 04", kScreen1x1, frame})), "");
    EXPECT_EQ(ErrorOf(Join({"01 02 03 04 05", kScreen1x1, frame})), "Invalid GIF signature");
    // Data that end inside the signature, the screen descriptor or the global table are reported
    // as cut short, not as a wrong signature. In the last of these three, packed field 0x80
    // promises two entries of three bytes and only two bytes follow.
    EXPECT_EQ(ErrorOf(Hex("47 49 46 38 39")), "Premature end of data");
    EXPECT_EQ(ErrorOf(Hex("47 49 46 38 39 61 01 00 01")), "Premature end of data");
    EXPECT_EQ(ErrorOf(Hex("47 49 46 38 39 61 01 00 01 00 80 00 00 00 00")), "Premature end of data");
}

TEST(Header, GlobalTableSizeFromThePackedFields) {
    // A size field of n stands for 2^(n + 1) entries, so 0 gives 2 and 7, the largest value of
    // three bits, gives 256.
    for (auto [size, entries] : {std::pair{0, 2}, std::pair{7, 256}}) {
        Bytes gif = Hex("47 49 46 38 39 61 01 00 01 00 00 00 00");
        gif[10] = uint8_t(0x80 | 0x08 | size); // sorted flag set as well
        // Every entry gets the same colour, yet the count below must match the header. Reading a
        // table keeps duplicates, unlike AddUnique, because pixel indices depend on the positions.
        gif.insert(gif.end(), size_t(entries) * 3, 0x11);
        gif.push_back(0x3B);
        TGIFImage image;
        LoadFromBytes(image, gif);
        EXPECT_EQ(image.GlobalColorMap().Count, entries);
        EXPECT_FALSE(image.GlobalColorMap().Sorted);
        // The stream held no frame, and an image without frames cannot be saved, so one is added
        // before the header is looked at.
        AddFrame(image, 1, 1, 2, {0});
        EXPECT_EQ(SaveToBytes(image)[10] & 0x08, 0); // the sort flag is not kept
    }
}

TEST(Header, OversizedLogicalScreenIsRefused) {
    // 20000 x 20000 is more than 2^28 pixels.
    EXPECT_EQ(ErrorOf(Hex("47 49 46 38 39 61 20 4E 20 4E 00 00 00 3B")), "Image is too large");
    // The limit itself is still allowed; only a larger area is refused.
    EXPECT_EQ(ErrorOf(Hex("47 49 46 38 39 61 00 40 00 40 00 00 00 3B")), ""); // 16384^2 = 2^28
}

TEST(Trailer, EndingsOfTheData) {
    // A stream that ends without its trailer. Each tail is added to it, and the frame read before
    // must survive whatever follows: a missing trailer and zero bytes pass silently, while an
    // unknown byte gives two warnings but no error.
    const Bytes base = Join({kScreen1x1, kFrame1x1});
    struct Case {
        const char* Tail;
        std::vector<std::string> Warnings;
    } cases[] = {{"", {}},
                 {"3B", {}},
                 {"00 00 3B", {}},
                 {"00 00", {}},
                 {"99", {"Unknown GIF block type", "Invalid Image trailer"}}};
    for (const Case& c : cases) {
        Bytes gif = base;
        const Bytes tail = Hex(c.Tail);
        gif.insert(gif.end(), tail.begin(), tail.end());
        TGIFImage image;
        std::vector<std::string> warnings;
        LoadFromBytes(image, gif, &warnings);
        EXPECT_EQ(warnings, c.Warnings) << c.Tail;
        EXPECT_EQ(image.Frames->Count(), 1) << c.Tail;
    }
    // A header followed directly by the trailer is a valid, empty image when loading, although
    // such an image is refused when saving.
    TGIFImage empty;
    LoadFromBytes(empty, Join({kScreen1x1, "3B"}));
    EXPECT_TRUE(empty.GetEmpty());
}

// --- Colour tables ---

TEST(ColorMap, AddUniqueAndCapacity) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalColorMap();
    // The return value is the index of the colour, whether it was just added or already there, so
    // a duplicate gives the same index and leaves the count alone.
    EXPECT_EQ(map.AddUnique(clRed), 0);
    EXPECT_EQ(map.AddUnique(clRed), 0);
    EXPECT_EQ(map.Count, 1);
    // Capacity starts at 16 and moves up to 32 and 64 as 17 and 33 colours are reached. At 256 it
    // equals the largest number of entries a table may have.
    const std::pair<int, int> capacities[] = {{1, 16}, {16, 16}, {17, 32}, {33, 64}, {256, 256}};
    for (auto [count, capacity] : capacities) {
        map.Clear();
        for (int i = 0; i < count; ++i)
            map.AddUnique(RGB(uint8_t(i), 1, 2));
        EXPECT_EQ(map.Capacity, capacity) << count;
    }
    try {
        // The last round left 256 colours, each with green 1 and blue 2, so black is a new colour
        // and needs a 257th entry. A colour already present would not test the overflow. The count
        // afterwards shows that the failed call changed nothing.
        map.AddUnique(RGB(0, 0, 0));
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Color table overflow");
    }
    EXPECT_EQ(map.Count, 256);
}

TEST(ColorMap, FindColorDirectionAndSystemColours) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalColorMap();
    // The colour 05 06 07 stands at index 2 and again at index 5, which makes the direction of the
    // search visible. The table has to be read from a stream, since AddUnique would merge the two.
    const Bytes table = Hex("00 00 00 01 01 01 05 06 07 02 02 02 03 03 03 05 06 07");
    TBytesReadStream in(table.data(), int64_t(table.size()));
    map.ReadTable(in, 6);
    EXPECT_EQ(map.FindColor(RGB(5, 6, 7)), 5);
    // An unsorted table is searched from the end and finds index 5; a sorted one is searched from
    // the start and finds index 2.
    map.Sorted = true;
    EXPECT_EQ(map.FindColor(RGB(5, 6, 7)), 2);
    EXPECT_EQ(map.FindColor(RGB(9, 9, 9)), -1);
    EXPECT_EQ(map.FindColor(clBtnFace), -1);
    // The high byte is dropped when the colour is stored. The rest is laid out with red lowest, so
    // 0x030201 becomes red 1, green 2, blue 3.
    const int index = map.AddUnique(static_cast<TColor>(0x80030201));
    EXPECT_EQ(map.Colors(index), RGB(1, 2, 3));
}

TEST(ColorMap, WriteTablePadsToPowerOfTwo) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalColorMap();
    TMemoryStream empty;
    map.WriteTable(empty);
    EXPECT_EQ(empty.Size(), 0);
    // Each count is paired with the entries written, the next power of two and at least 2, since
    // the size field cannot express a table of one entry. An empty table, above, writes nothing at
    // all.
    const std::pair<int, int> cases[] = {{1, 2}, {2, 2}, {3, 4}, {5, 8}, {129, 256}, {256, 256}};
    for (auto [count, written] : cases) {
        map.Clear();
        for (int i = 0; i < count; ++i)
            map.AddUnique(RGB(uint8_t(i), 9, 9));
        TMemoryStream stream;
        map.WriteTable(stream);
        ASSERT_EQ(stream.Size(), written * 3) << count;
        // Real entries have green 9, so a zero in the green byte proves that the entry is padding.
        for (int i = count; i < written; ++i)
            EXPECT_EQ(stream.Bytes()[size_t(i * 3 + 1)], 0) << count;
    }
}

TEST(ColorMap, ColorsOutsideTheTable) {
    TGIFImage image;
    std::vector<std::string> warnings;
    image.OnWarning = [&](TGIFObject*, uint8_t, const std::string& t) { warnings.push_back(t); };
    TGIFColorMap& map = image.GlobalColorMap();
    // An empty table has no entry to fall back on and throws. Once there are colours, an index on
    // either side of the range gives a warning and entry 0 instead.
    EXPECT_THROW(map.Colors(0), GIFException);
    for (int i = 0; i < 4; ++i)
        map.AddUnique(RGB(uint8_t(10 + i), 0, 0));
    // Keeps only the warnings of the two lookups that follow, whatever the steps before may have
    // reported.
    warnings.clear();
    EXPECT_EQ(map.Colors(-1), RGB(10, 0, 0));
    EXPECT_EQ(map.Colors(4), RGB(10, 0, 0));
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid color index", "Invalid color index"}));
}

TEST(ColorMap, SortByUsage) {
    TGIFImage image;
    // Index 2 occurs five times, index 0 twice and index 1 not at all. Sorting moves 2 to 0 and 0
    // to 1 and drops the unused entry, and the pixels have to be renumbered along with the table
    // or the picture would change colour.
    TGIFSubImage* frame = AddFrame(image, 7, 1, 3, {2, 0, 2, 2, 0, 2, 2});
    // Both colours are fetched before the sort, because the same indices mean other entries
    // afterwards.
    const TColor c0 = frame->LocalColorMap->Colors(0);
    const TColor c2 = frame->LocalColorMap->Colors(2);
    EXPECT_TRUE(frame->LocalColorMap->SortByUsage(*frame, true));
    EXPECT_EQ(frame->LocalColorMap->Count, 2);
    EXPECT_EQ(frame->LocalColorMap->Colors(0), c2);
    EXPECT_EQ(frame->LocalColorMap->Colors(1), c0);
    EXPECT_EQ(Bytes(frame->PixelData.get(), frame->PixelData.get() + 7), (Bytes{0, 1, 0, 0, 1, 0, 0}));

    // The usage counts 2, 1, 0 already fall, so the call succeeds without rebuilding the table,
    // and the unused third entry stays.
    TGIFSubImage* ordered = AddFrame(image, 3, 1, 3, {0, 0, 1});
    EXPECT_TRUE(ordered->LocalColorMap->SortByUsage(*ordered, true));
    EXPECT_EQ(ordered->LocalColorMap->Count, 3); // already in order: nothing dropped
    // With a single colour there is nothing to order: the call returns false and the Sorted flag
    // stays clear.
    TGIFSubImage* single = AddFrame(image, 1, 1, 1, {0});
    EXPECT_FALSE(single->LocalColorMap->SortByUsage(*single, true));
    EXPECT_FALSE(single->LocalColorMap->Sorted);
}

// --- Frames ---

TEST(Frame, NewFrame) {
    TGIFImage image;
    // The frame refers to the image but is not in its frame list, which is enough for asking about
    // colour maps and versions.
    TGIFSubImage frame(&image);
    EXPECT_TRUE(frame.IsEmpty());
    EXPECT_EQ(frame.BitsPerPixel(), 0);
    EXPECT_EQ(frame.ColorResolution(), -1);
    EXPECT_EQ(frame.RequiredVersion(), 1);
    // While both tables are empty the frame's own is used. As soon as the global table has a
    // colour, a frame without local colours switches to it.
    EXPECT_EQ(&frame.EffectiveColorMap(), frame.LocalColorMap.get());
    image.GlobalColorMap().AddUnique(clRed);
    EXPECT_EQ(&frame.EffectiveColorMap(), &image.GlobalColorMap());
    frame.Extensions->Add(std::make_unique<TGIFCommentExtension>(frame));
    EXPECT_EQ(frame.RequiredVersion(), 2);
}

TEST(Frame, DescriptorPackedFields) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 10, 5, 3, Bytes(50, 1));
    const Bytes plain = SaveToBytes(image);
    // Without a global table the image descriptor starts at offset 13, and its tenth byte is the
    // packed field. 0x81 is the local table flag plus size 1, since three colours are padded to
    // four entries. Interlacing adds 0x40 and gives 0xC1.
    EXPECT_EQ(plain[13 + 9], 0x81);
    EXPECT_EQ(plain[13 + 10 + 12], 2); // code size right after the 4-entry table
    frame->SetInterlaced(true);
    EXPECT_EQ(SaveToBytes(image)[13 + 9], 0xC1);

    // Without a local table: interlace and reserved bits stay, table bits are cleared.
    image.GlobalColorMap().AddUnique(clRed);
    image.GlobalColorMap().AddUnique(clBlue);
    frame->LocalColorMap->Clear();
    // With every bit set, the result shows which ones the writer controls: 0x80, 0x20 and the size
    // bits 0x07 describe a local table and are cleared, leaving 0x40 + 0x18 = 0x58. The extra 6 in
    // the offset below is the global table of two colours.
    frame->PackedFields = 0xFF;
    const Bytes global = SaveToBytes(image);
    EXPECT_EQ(global[13 + 6 + 9], 0x58);
}

// A frame without pixels can still carry extensions. They are written, but no image separator or
// descriptor follows, so the eight bytes below are the extension alone.
TEST(Frame, EmptyFrameWritesItsExtensionsOnly) {
    TGIFImage image;
    auto frame = std::make_unique<TGIFSubImage>(&image);
    auto gce = std::make_unique<TGIFGraphicControlExtension>(*frame);
    frame->Extensions->Add(std::move(gce));
    TMemoryStream stream;
    frame->SaveToStream(stream);
    EXPECT_EQ(ToHex(stream.Bytes()), "21 F9 04 00 00 00 00 00");
}

TEST(Frame, SizeChangesAndClear) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 4, 4, 2, Bytes(16, 0), 3, 5);
    // Changing the width does not resize the pixel buffer: 9 x 4 needs 36 pixels and 16 are there.
    // At width 2 the frame needs 8, which the same buffer covers, so saving works again.
    frame->SetWidth(9);
    EXPECT_EQ(frame->PixelDataSize, 16);
    // Pixels no longer cover the frame: saving refuses instead of reading past them.
    TMemoryStream stream;
    EXPECT_THROW(frame->SaveToStream(stream), GIFException);
    frame->SetWidth(2);
    EXPECT_NO_THROW(SaveToBytes(image));
    // Clearing removes the pixels and the size but leaves the position where it was.
    frame->Clear();
    EXPECT_EQ(frame->Left(), 3);
    EXPECT_EQ(frame->Top(), 5);
    EXPECT_EQ(frame->Width(), 0);
    EXPECT_TRUE(frame->IsEmpty());
}

TEST(Frame, ZeroWidthTakesTheScreenSize) {
    // The width is 0 and the height 7 on a 3 x 2 screen. Both values are replaced, not just the
    // zero one, so the frame becomes 3 x 2.
    const Bytes gif = Join({"47 49 46 38 39 61 03 00 02 00 00 00 00",
                            "2C 00 00 00 00 00 00 07 00 80 00 00 00 FF FF FF 02 02 4C 01 00 3B"});
    TGIFImage image;
    std::vector<std::string> warnings;
    LoadFromBytes(image, gif, &warnings);
    ASSERT_EQ(image.Frames->Count(), 1);
    EXPECT_EQ(image.Frames->GetSubImage(0)->Width(), 3);
    EXPECT_EQ(image.Frames->GetSubImage(0)->Height(), 2);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Image exceeds Logical Screen size"}));
}

TEST(Frame, ZeroAfterExtensionSplitsTheFrame) {
    // After the extension's own terminator comes one more zero. It closes the current frame, which
    // keeps the extension and has no pixels, and the image that follows lands in a second frame
    // without the extension.
    const Bytes gif = Join({kScreen1x1, "21 F9 04 00 00 00 00 00 00", kFrame1x1, "3B"});
    TGIFImage image;
    std::vector<std::string> warnings;
    LoadFromBytes(image, gif, &warnings);
    ASSERT_EQ(image.Frames->Count(), 2);
    EXPECT_EQ(image.Frames->GetSubImage(0)->Extensions->Count(), 1);
    EXPECT_TRUE(image.Frames->GetSubImage(0)->IsEmpty());
    EXPECT_EQ(image.Frames->GetSubImage(1)->Extensions->Count(), 0);
    EXPECT_FALSE(image.Frames->GetSubImage(1)->IsEmpty());
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid extension introducer"}));
}

TEST(Frame, StrayByteIsTakenAsSeparatorAndWrittenBackAs2C) {
    Bytes frame = Hex(kFrame1x1);
    // Unlike a zero, any other odd byte after an extension, here 0x42, stands in for the
    // separator: the descriptor behind it is read as usual and the frame stays in one piece with
    // its comment.
    frame[0] = 0x42;
    Bytes gif = Join({kScreen1x1, "21 FE 01 61 00"});
    gif.insert(gif.end(), frame.begin(), frame.end());
    gif.push_back(0x3B);
    TGIFImage image;
    std::vector<std::string> warnings;
    LoadFromBytes(image, gif, &warnings);
    ASSERT_EQ(image.Frames->Count(), 1);
    EXPECT_EQ(image.Frames->GetSubImage(0)->PixelData[0], 1);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid extension introducer"}));
    const Bytes saved = SaveToBytes(image);
    // The comment block takes five bytes after the 13 of the screen, so the separator is expected
    // right behind it.
    EXPECT_EQ(saved[13 + 5], 0x2C);
    EXPECT_EQ(DecodeWithGiflib(saved).Error, 0);
}

TEST(Frame, OversizedFramesAreRefused) {
    // One frame above 2^28 pixels, or frames adding up to more than 2^30.
    const char* big = "2C 00 00 00 00 20 4E 98 3A 00 02 02 4C 01 00"; // 20000 x 15000
    EXPECT_EQ(ErrorOf(Join({kScreen1x1, big, "3B"})), "Image is too large");
    // Each frame has exactly 2^28 pixels, the most a single one may have. Four of them reach 2^30
    // and are accepted; the fifth goes over. The data byte 05 holds the end code for code size 2,
    // so the stream stays tiny however large the frame claims to be.
    const char* max = "2C 00 00 00 00 00 40 00 40 00 02 01 05 00"; // 16384 x 16384, no data
    EXPECT_EQ(ErrorOf(Join({kScreen1x1, max, max, max, max, "3B"})), "");
    EXPECT_EQ(ErrorOf(Join({kScreen1x1, max, max, max, max, max, "3B"})), "Image is too large");
}

// With the readers' pixel limit lowered, the logical screen and each frame may have as many pixels,
// all frames together four times as many.
TEST(Frame, LoweredPixelLimitBoundsScreenFramesAndTheirSum) {
    // A named object, so that it lives to the end of the test and covers every case in the loop; a
    // temporary would be gone after this statement.
    const DecodeLimitScope limit(100);
    // Gives a 16-bit value as hex text, low byte first: 101 becomes "65 00 ". The trailing blank
    // lets the pieces be joined directly, and the six characters plus the final zero fit the
    // buffer as long as the value stays within 16 bits.
    auto le16 = [](int v) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X %02X ", v & 0xFF, v >> 8);
        return std::string(text);
    };
    auto screen = [&](int w, int h) { return "47 49 46 38 39 61 " + le16(w) + le16(h) + "00 00 00"; };
    // A frame without a colour table whose data end at once.
    auto frame = [&](int w, int h) { return "2C 00 00 00 00 " + le16(w) + le16(h) + "00 02 01 05 00"; };
    // The sizes sit around the limit of 100 pixels: 9 x 11 is 99, 10 x 10 is 100 and 101 x 1 is
    // 101. The sums do the same around 400, with 399, 400 and 401. Long thin shapes make sure that
    // the area counts and not the sides.
    struct Case {
        const char* What;
        std::string Screen;
        std::vector<std::string> Frames;
        const char* Error;
    } cases[] = {
        {"screen just under", screen(9, 11), {}, ""},
        {"screen at the limit", screen(10, 10), {}, ""},
        {"screen just over", screen(101, 1), {}, "Image is too large"},
        {"frame just under", screen(1, 1), {frame(9, 11)}, ""},
        {"frame at the limit", screen(1, 1), {frame(100, 1)}, ""},
        {"frame just over", screen(1, 1), {frame(1, 101)}, "Image is too large"},
        {"frames just under four times",
         screen(1, 1),
         {frame(10, 10), frame(10, 10), frame(10, 10), frame(9, 11)},
         ""},
        {"frames at four times",
         screen(1, 1),
         {frame(10, 10), frame(10, 10), frame(10, 10), frame(10, 10)},
         ""},
        {"frames just over four times",
         screen(1, 1),
         {frame(10, 10), frame(10, 10), frame(10, 10), frame(10, 10), frame(1, 1)},
         "Image is too large"},
    };
    for (const Case& c : cases) {
        Bytes gif = Hex(c.Screen);
        for (const std::string& f : c.Frames) {
            const Bytes b = Hex(f);
            gif.insert(gif.end(), b.begin(), b.end());
        }
        gif.push_back(0x3B);
        EXPECT_EQ(ErrorOf(gif), c.Error) << c.What;
    }
}

// --- Extensions ---

Bytes ReadAndSave(const Bytes& gif, TGIFImage& image, std::vector<std::string>* warnings = nullptr) {
    // The caller supplies the image so that it can also inspect the frames and extensions after
    // the round trip.
    LoadFromBytes(image, gif, warnings);
    return SaveToBytes(image);
}

TEST(Extensions, WrittenBackByteForByte) {
    const char* blocks[] = {
        "21 F9 04 01 0A 00 01 00",                                        // transparency, delay 10
        "21 FE 03 61 62 63 00",                                           // comment
        "21 01 0C 01 00 02 00 03 00 04 00 05 06 01 00 02 68 69 00",       // plain text
        "21 FF 0B 4E 45 54 53 43 41 50 45 32 2E 30 03 01 00 00 00",       // NETSCAPE2.0 loop
        "21 FF 0B 41 4E 49 4D 45 58 54 53 31 2E 30 03 01 05 00 00",       // ANIMEXTS1.0 loop
        "21 FF 0B 58 4D 50 20 44 61 74 61 58 4D 50 02 01 02 01 03 00",    // unknown identifier
        "21 FF 0B 4E 45 54 53 43 41 50 45 32 2E 30 05 02 00 00 01 00 00", // NETSCAPE buffering
        "21 FF 0E 41 42 43 44 45 46 47 48 31 32 33 34 35 36 02 09 09 00", // identifier of 14 bytes
    };
    for (const char* block : blocks) {
        // The whole stream can be compared because the fixed parts are what the writer produces
        // itself: a two-colour local table without a global one gives packed field 00, and the
        // single pixel is encoded to the same data. Any difference then comes from the extension
        // block.
        const Bytes gif = Join({kScreen1x1, block, kFrame1x1, "3B"});
        TGIFImage image;
        std::vector<std::string> warnings;
        const Bytes saved = ReadAndSave(gif, image, &warnings);
        EXPECT_TRUE(warnings.empty()) << block;
        EXPECT_EQ(ToHex(saved), ToHex(gif)) << block;
        // A second decoder checks the output, so an error shared by this reader and writer would
        // not go unnoticed.
        EXPECT_EQ(DecodeWithGiflib(saved).Error, 0) << block;
    }
}

TEST(Extensions, KindsChosenFromLabelAndIdentifier) {
    // Pairs a block with the class expected for it. NETSCAPE2.0 gives the loop class only with a
    // single loop sub-block; buffering data, or a further sub-block after the loop, falls back to
    // the unknown application class so that no data are lost. The same name inside the data of
    // another application does not count. Identifier blocks of 10 bytes are application
    // extensions, while 12 bytes make a plain unknown extension.
    struct Case {
        const char* Block;
        TGIFExtensionClassRef Class;
    } cases[] = {
        {"21 F9 04 01 0A 00 01 00", &TGIFGraphicControlExtension::Class},
        {"21 FE 01 61 00", &TGIFCommentExtension::Class},
        {"21 01 0C 00 00 00 00 00 00 00 00 00 00 00 00 00", &TGIFTextExtension::Class},
        {"21 FF 0B 4E 45 54 53 43 41 50 45 32 2E 30 03 01 00 00 00", &TGIFAppExtNSLoop::Class},
        {"21 FF 0B 4E 45 54 53 43 41 50 45 32 2E 30 05 02 00 00 01 00 00", &TGIFUnknownAppExtension::Class},
        {"21 FF 0B 4E 45 54 53 43 41 50 45 32 2E 30 03 01 00 00 02 01 01 00",
         &TGIFUnknownAppExtension::Class},
        {"21 FF 0B 58 4D 50 20 44 61 74 61 58 4D 50 0B 4E 45 54 53 43 41 50 45 32 2E 30 00",
         &TGIFUnknownAppExtension::Class},
        {"21 FF 0A 41 42 43 44 45 46 47 48 31 32 01 07 00", &TGIFUnknownAppExtension::Class},
        {"21 FF 0C 41 42 43 44 45 46 47 48 31 32 33 34 00", &TGIFUnknownExtension::Class},
        {"21 F0 02 01 02 00", &TGIFUnknownExtension::Class},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        LoadFromBytes(image, Join({kScreen1x1, c.Block, kFrame1x1, "3B"}));
        ASSERT_EQ(image.Frames->Count(), 1) << c.Block;
        TGIFSubImage* frame = image.Frames->GetSubImage(0);
        ASSERT_EQ(frame->Extensions->Count(), 1) << c.Block;
        EXPECT_EQ(frame->Extensions->GetExtension(0)->ClassRef(), c.Class) << c.Block;
        // Finding the pixels shows that the reader stopped exactly at the end of the extension;
        // one byte too many or too few would upset the frame behind it.
        EXPECT_FALSE(frame->IsEmpty()) << c.Block;
    }
}

TEST(Extensions, SpecialForms) {
    { // Block size 10: identifier of ten bytes and a zero, written with block size 11.
        TGIFImage image;
        const Bytes saved = ReadAndSave(
            Join({kScreen1x1, "21 FF 0A 41 42 43 44 45 46 47 48 31 32 01 07 00", kFrame1x1, "3B"}), image);
        // The 50 characters are 17 bytes of two digits with 16 blanks between them, which covers
        // the whole extension and leaves out the frame.
        EXPECT_EQ(ToHex(Tail(saved, 13)).substr(0, 50), "21 FF 0B 41 42 43 44 45 46 47 48 31 32 00 01 07 00");
    }
    { // Unknown label: kept with a warning, written back.
        TGIFImage image;
        std::vector<std::string> warnings;
        const Bytes gif = Join({kScreen1x1, "21 F0 02 01 02 00", kFrame1x1, "3B"});
        EXPECT_EQ(ToHex(ReadAndSave(gif, image, &warnings)), ToHex(gif));
        EXPECT_EQ(warnings, (std::vector<std::string>{"Unknown extension type"}));
    }
    // An application block of five bytes is too short for an identifier and is an error, not a
    // warning.
    EXPECT_EQ(ErrorOf(Join({kScreen1x1, "21 FF 05 41 42 43 44 45 00", kFrame1x1})),
              "Unsupported Application Extension block size");
    // When nothing follows the introducer there is no label to choose a kind by. The text is that
    // of the warning above, but here it ends the load.
    EXPECT_EQ(ErrorOf(Join({kScreen1x1, "21"})), "Unknown extension type");
    EXPECT_EQ(ErrorOf(Join({kScreen1x1, "21 FE 05 61"})), "Premature end of data");
}

TEST(Extensions, LoopExtensionCreated) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    // A newly made loop extension already has its identifier and a loop count of 0, so it can be
    // saved without setting anything.
    TGIFAppExtNSLoop loop(frame);
    TMemoryStream stream;
    loop.SaveToStream(stream);
    EXPECT_EQ(ToHex(stream.Bytes()), "21 FF 0B 4E 45 54 53 43 41 50 45 32 2E 30 03 01 00 00 00");
}

TEST(Extensions, CommentWithEmptyLine) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    TGIFCommentExtension comment(frame);
    // An empty line would need a sub-block of length 0, which is the terminator and would cut off
    // whatever follows. It is left out, and so cannot come back on reading.
    comment.Text = {"abc", ""};
    TMemoryStream stream;
    comment.SaveToStream(stream);
    EXPECT_EQ(ToHex(stream.Bytes()), "21 FE 03 61 62 63 00");
    // Loading starts at the introducer, not behind the label, so the stream must go back to the
    // very first byte.
    stream.SetPosition(0);
    TGIFCommentExtension back(frame);
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Text, (std::vector<std::string>{"abc"}));
}

TEST(GraphicControl, TransparencyComesFromTheFramesOwnExtension) {
    { // Two graphic control extensions: the first is the frame's, and its flag counts.
        TGIFImage image;
        LoadFromBytes(image,
                      Join({kScreen1x1, "21 F9 04 00 05 00 00 00 21 F9 04 01 00 00 01 00", kFrame1x1, "3B"}));
        TGIFSubImage* frame = image.Frames->GetSubImage(0);
        ASSERT_EQ(frame->Extensions->Count(), 2);
        // The later extension sets the transparency flag but does not replace the first, whose
        // flag is clear and whose delay is 5.
        EXPECT_EQ(frame->GraphicControlExtension, frame->Extensions->GetExtension(0));
        EXPECT_FALSE(frame->HasTransparency());
        EXPECT_EQ(frame->GraphicControlExtension->GetDelay(), 5);
    }
    { // Block size 5 is read as six bytes and written back with block size 4.
        TGIFImage image;
        // Here the fifth data byte, 00, is also the end of the block: the image separator follows
        // at once. The index is still read from its usual place and has to survive the save in the
        // shorter form.
        const Bytes saved =
            ReadAndSave(Join({kScreen1x1, "21 F9 05 01 00 00 01 00", kFrame1x1, "3B"}), image);
        EXPECT_TRUE(image.Frames->GetSubImage(0)->HasTransparency());
        EXPECT_EQ(image.Frames->GetSubImage(0)->TransparentColorIndex(), 1);
        EXPECT_EQ(ToHex(Bytes(saved.begin() + 13, saved.begin() + 21)), "21 F9 04 01 00 00 01 00");
        EXPECT_EQ(DecodeWithGiflib(saved).Frames.at(0).TransparentIndex, 1);
    }
    { // A body of its own size: 5 bytes, then the terminator.
        TGIFImage image;
        // This time a terminator follows the five bytes. It must be consumed with the block, since
        // a leftover zero would split the frame in two; the count of one frame checks that.
        LoadFromBytes(image, Join({kScreen1x1, "21 F9 05 01 07 00 01 09 00", kFrame1x1, "3B"}));
        ASSERT_EQ(image.Frames->Count(), 1);
        EXPECT_EQ(image.Frames->GetSubImage(0)->GraphicControlExtension->GetDelay(), 7);
        EXPECT_FALSE(image.Frames->GetSubImage(0)->IsEmpty());
    }
    { // Cut short: a warning, and no transparency.
        TGIFImage image;
        std::vector<std::string> warnings;
        // The data end after the first byte of the body. For this extension that is a warning and
        // the frame is kept, whereas a comment cut short makes the load fail.
        LoadFromBytes(image, Join({kScreen1x1, "21 F9 04 01"}), &warnings);
        ASSERT_EQ(image.Frames->Count(), 1);
        EXPECT_FALSE(image.Frames->GetSubImage(0)->HasTransparency());
        EXPECT_EQ(warnings, (std::vector<std::string>{"Premature end of data"}));
    }
}

TEST(GraphicControl, TransparentIndexAndLifetime) {
    TGIFImage image;
    std::vector<std::string> warnings;
    image.OnWarning = [&](TGIFObject*, uint8_t, const std::string& t) { warnings.push_back(t); };
    TGIFSubImage* frame = AddFrame(image, 1, 1, 16, {0});
    // Adding the frame enlarges the screen, which gives warnings of its own that would spoil the
    // comparison below.
    warnings.clear();
    auto gce = std::make_unique<TGIFGraphicControlExtension>(*frame);
    TGIFGraphicControlExtension* raw = gce.get();
    // The constructor alone links the extension to its frame; it need not be in the list yet.
    EXPECT_EQ(frame->GraphicControlExtension, raw);
    raw->SetTransparentColorFlag(true);
    // The table has 16 entries, so 200 is refused with a warning and the index becomes 0. The last
    // entry, 15, is accepted.
    raw->SetTransparentColorIndex(200);
    EXPECT_EQ(raw->GetTransparentColorIndex(), 0);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid color index"}));
    raw->SetTransparentColorIndex(15);
    EXPECT_EQ(raw->GetTransparentColorIndex(), 15);
    frame->Extensions->Add(std::move(gce));
    EXPECT_TRUE(frame->HasTransparency());
    // Deleting the extension frees it and clears the frame's pointer to it. From here on raw is
    // dangling and must not be used.
    frame->Extensions->Delete(0);
    EXPECT_EQ(frame->GraphicControlExtension, nullptr);
    EXPECT_FALSE(frame->HasTransparency());

    // Neither this frame nor the image has colours, so there is no table to check 200 against and
    // it is kept. The extension is declared after the frame and is therefore destroyed first,
    // while the frame it refers to still exists.
    TGIFSubImage bare(&image);
    TGIFGraphicControlExtension free(bare);
    free.SetTransparentColorIndex(200);
    EXPECT_EQ(free.GetTransparentColorIndex(), 200);
}

// --- Image object ---

TEST(Image, NewImageAndGrowingScreen) {
    TGIFImage image;
    EXPECT_TRUE(image.GetEmpty());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Compression, GIFDefaultCompression);
    EXPECT_EQ(image.DrawFlags, 0x060F);
    std::vector<std::pair<TGIFObject*, std::string>> warnings;
    image.OnWarning = [&](TGIFObject* s, uint8_t level, const std::string& t) {
        EXPECT_EQ(level, 1);
        warnings.push_back({s, t});
    };
    // The screen starts at 0 x 0, so the frame enlarges both sides. The order is fixed: the image
    // reports its width and height first, then the frame reports that it went beyond the screen.
    TGIFSubImage* first = AddFrame(image, 40, 30, 2, {});
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], std::make_pair(static_cast<TGIFObject*>(&image), std::string(sWidthTooSmall)));
    EXPECT_EQ(warnings[1], std::make_pair(static_cast<TGIFObject*>(&image), std::string(sHeightTooSmall)));
    EXPECT_EQ(warnings[2], std::make_pair(static_cast<TGIFObject*>(first), std::string(sScreenSizeExceeded)));
    warnings.clear();
    // The right edge is 35 + 10 = 45, beyond the old width of 40, while a height of 10 fits into
    // 30. With one side to enlarge there is one warning fewer than before.
    AddFrame(image, 10, 10, 2, {}, 35, 0);
    EXPECT_EQ(image.Width(), 45);
    EXPECT_EQ(image.Height(), 30);
    EXPECT_EQ(warnings.size(), 2u);
    // The screen may not become smaller than its frames reach. The failed call leaves the width at
    // 45, and setting exactly that value is allowed.
    EXPECT_THROW(image.SetWidth(44), GIFException);
    EXPECT_EQ(image.Width(), 45);
    image.SetWidth(45);
    EXPECT_THROW(image.SetHeight(29), GIFException);
}

TEST(Image, AssignCopiesFramesAndSettings) {
    TGIFImage source;
    source.Compression = cmRunLength;
    source.DrawFlags = dfAnimate;
    TGIFSubImage* frame = AddFrame(source, 3, 2, 4, {0, 1, 2, 3, 2, 1});
    auto gce = std::make_unique<TGIFGraphicControlExtension>(*frame);
    gce->SetTransparentColorFlag(true);
    gce->SetTransparentColorIndex(2);
    frame->Extensions->Add(std::move(gce));
    TGIFImage copy;
    // Set to a value other than the source's, to show that Assign keeps the target's compression
    // while it takes over the draw flags.
    copy.Compression = cmLZW;
    ASSERT_NO_THROW(copy.Assign(&source));
    EXPECT_EQ(copy.Compression, cmLZW);
    EXPECT_EQ(copy.DrawFlags, dfAnimate);
    ASSERT_EQ(copy.Frames->Count(), 1);
    EXPECT_TRUE(copy.Frames->GetSubImage(0)->HasTransparency());
    EXPECT_EQ(copy.Frames->GetSubImage(0)->TransparentColorIndex(), 2);
    EXPECT_FALSE(copy.OnWarning);
    // Equality means the same object, not the same content, so even a fresh copy differs from its
    // source.
    EXPECT_FALSE(copy.Equals(&source));
    EXPECT_TRUE(copy.Equals(&copy));
}

} // namespace

namespace {

TEST(Image, ProgressReportsStartAndEnd) {
    TGIFImage image;
    std::vector<std::pair<int, int>> stages; // stage, percent
    image.OnProgress = [&](TGIFObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                           const std::string& text) {
        EXPECT_EQ(text, "Loading...");
        stages.push_back({stage, percent});
    };
    LoadFromBytes(image, Join({kScreen1x1, kFrame1x1, "3B"}));
    // One start, at least one running report and one end. The number of running reports is left
    // open.
    ASSERT_GE(stages.size(), 3u);
    EXPECT_EQ(stages.front(), std::make_pair(int(psStarting), 0));
    EXPECT_EQ(stages[1].first, int(psRunning));
    EXPECT_EQ(stages.back(), std::make_pair(int(psEnding), 100));
    stages.clear();
    // A failed load still sends the ending stage, with 0 percent instead of 100, so a listener can
    // always close what it opened at the start.
    EXPECT_THROW(LoadFromBytes(image, Hex("47 49 46")), GIFException);
    EXPECT_EQ(stages.back(), std::make_pair(int(psEnding), 0));
}

// Three frames: 100 / 3 and 200 / 3 are rounded, not cut.
struct ProgressCase {
    const char* Name;
    // Receives both images, but each case works on what it needs: saving uses the source, loading
    // the target, and copying both.
    std::function<void(TGIFImage& source, TGIFImage& target)> Run;
    std::vector<int> Running; // percentages of the running stage
};
// GoogleTest finds this by argument type and prints the name; without it a failing case would be
// shown as raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.Name;
}

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, PercentagesAreRounded) {
    TGIFImage source;
    for (int i = 0; i < 3; ++i)
        AddFrame(source, 1, 1, 2, {1});
    std::vector<int> running;
    const auto record = [&](TGIFObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                            const std::string&) {
        if (stage == psRunning) running.push_back(percent);
    };
    // Both images get the same handler because the one that reports depends on the operation.
    source.OnProgress = record;
    TGIFImage target;
    target.OnProgress = record;
    GetParam().Run(source, target);
    EXPECT_EQ(running, GetParam().Running);
}

INSTANTIATE_TEST_SUITE_P(
    LoadSaveCopy, Progress,
    ::testing::Values(
        ProgressCase{"Save", [](TGIFImage& source, TGIFImage&) { SaveToBytes(source); }, {33, 67, 100}},
        ProgressCase{
            "Copy", [](TGIFImage& source, TGIFImage& target) { target.Assign(&source); }, {33, 67, 100}},
        // 56 bytes: the frames end at 34 (60.7 %) and 55 (98.2 %).
        ProgressCase{"Load",
                     [](TGIFImage&, TGIFImage& target) {
                         // The trailer gives no running report, so the list stops at 98; the final
                         // 100 belongs to the ending stage, which the handler filters out.
                         LoadFromBytes(target, Join({kScreen1x1, kFrame1x1, kFrame1x1, "3B"}));
                     },
                     {61, 98}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Items that record, while they are freed, where they stand in their list.
class TRecordingItem final : public TGIFItem {
public:
    // List and log are held by reference and are used in the destructor, so both must still exist
    // when the item is freed.
    TRecordingItem(const TGIFList& list, int id, std::vector<std::string>& log)
        : TGIFItem(nullptr), List(list), Id(id), Log(log) {}
    ~TRecordingItem() override {
        // Stays -1 if the item is no longer in the list, so an item removed before being freed
        // would show up in the log as "at -1".
        int at = -1;
        for (int i = 0; i < List.Count(); ++i)
            if (List.Items(i) == this) at = i;
        Log.push_back(std::to_string(Id) + " at " + std::to_string(at) + " of " +
                      std::to_string(List.Count()));
    }
    void SaveToStream(TStream&) override {}
    void LoadFromStream(TStream&) override {}

private:
    const TGIFList& List;
    int Id;
    std::vector<std::string>& Log;
};

TEST(Lists, ItemsAreFreedWhileStillListed) {
    // Declared before the list so that it is destroyed after it: items still listed at the end of
    // the test write to the log as they are freed.
    std::vector<std::string> log;
    TGIFExtensionList list(nullptr);
    for (int i = 0; i < 3; ++i)
        list.Add(std::make_unique<TRecordingItem>(list, i, log));
    list.Clear();
    // Clearing goes from the front, and each item leaves the list only after its destructor has
    // run. That is why each stands at index 0 while the count falls from 3 to 1.
    EXPECT_EQ(log, (std::vector<std::string>{"0 at 0 of 3", "1 at 0 of 2", "2 at 0 of 1"}));
    EXPECT_EQ(list.Count(), 0);
    log.clear();
    for (int i = 0; i < 3; ++i)
        list.Add(std::make_unique<TRecordingItem>(list, i, log));
    list.Delete(1);
    // The count is still 3 during the destructor, so the gap is closed afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"1 at 1 of 3"}));
    ASSERT_EQ(list.Count(), 2);
    // Index 1 now holds the former third item. Calling it checks that the list moved a live object
    // into the gap and not the freed one.
    EXPECT_NO_THROW(list.Items(1)->SaveToStream(*std::make_unique<TMemoryStream>()));
}

} // namespace
