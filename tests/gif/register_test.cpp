// The picture class loads ".gif" files as TGIFImage once the format is registered.
#include "gif/support/GIFTestSupport.h"
#include "platform/formats/Picture.h"

#include <gtest/gtest.h>

using namespace giftest;

// Loads the same file before and after RegisterGIFFormat, so the refusal must be checked first,
// while the format is still unregistered; a truncated file then has to fail without disturbing the
// picture already loaded.
TEST(RegisterGIFFormat, PictureLoadsGIFFilesByExtension) {
    TempDir dir;
    TGIFImage image;
    AddFrame(image, 7, 3, 4, PatternPixels(7, 3, 4, 1));
    // The upper-case extension shows that the match with the registered "gif" ignores case.
    WriteFile(dir.Path("slice.GIF"), SaveToBytes(image));
    TPicture before;
    EXPECT_THROW(before.LoadFromFile(dir.Path("slice.GIF").string()), Exception);

    RegisterGIFFormat();
    bool listed = false;
    for (const TFileFormat& format : RegisteredFileFormats())
        listed |= format.Extension == "gif" && format.Description == "GIF Image";
    EXPECT_TRUE(listed);
    TPicture picture;
    picture.LoadFromFile(dir.Path("slice.GIF").string());
    auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->Width(), 7);
    EXPECT_EQ(gif->Height(), 3);
    EXPECT_EQ(gif->Frames->Count(), 1);

    // Three bytes end inside the six-byte signature and version that open a GIF, so the loader
    // runs out of data.
    WriteFile(dir.Path("bad.gif"), Hex("47 49 46"));
    try {
        picture.LoadFromFile(dir.Path("bad.gif").string());
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Premature end of data");
    }
    EXPECT_EQ(picture.Graphic(), gif); // a failed load keeps what the picture held
}
