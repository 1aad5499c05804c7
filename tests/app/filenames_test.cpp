// Extensions, letter case, and the folder and prefix of a Generate Images path.
#include "app/FileNames.h"

#include <gtest/gtest.h>

// Only a dot after the last slash counts. A trailing dot is an extension by itself, and a name
// that starts with its only dot is all extension.
TEST(FileNames, ExtensionIsFromTheLastDotOfTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/docs/Logo.LMD", ".LMD"},   {"/docs/x.lmd.bak", ".bak"}, {"/docs/noext", ""},
        {"/docs/dir.v2/picture", ""}, {"picture.", "."},           {".hidden", ".hidden"},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(ExtractFileExt(path), ext) << path;
}

TEST(FileNames, SameTextIgnoresOnlyAsciiLetterCase) {
    EXPECT_TRUE(SameText(".LMD", ".lmd"));
    EXPECT_FALSE(SameText(".lmd", ".lmdx"));
    EXPECT_FALSE(SameText("\xc3\x84", "\xc3\xa4")); // other bytes compare exactly
    // These two differ by 0x20, just as "A" and "a" do, so folding case by that bit alone would
    // wrongly match them.
    EXPECT_FALSE(SameText("[", "{"));
}

// Just the last extension is cut off, so "my.site.old" keeps "my.site" and ".x" leaves an empty
// prefix.
TEST(FileNames, GenerateImagesPathGivesFolderAndPrefix) {
    struct Case {
        const char* path;
        const char* folder;
        const char* prefix;
    };
    const Case cases[] = {
        {"/web/home", "/web/", "home"},           {"/web/home.htm", "/web/", "home"},
        {"/web/my.site.old", "/web/", "my.site"}, {"/web/.x", "/web/", ""},
        {"/web.d/home", "/web.d/", "home"},       {"home", "", "home"},
    };
    for (const Case& c : cases) {
        const TImagePrefix split = SplitImagePrefix(c.path);
        EXPECT_EQ(split.Folder, c.folder) << c.path;
        EXPECT_EQ(split.Prefix, c.prefix) << c.path;
    }
}

// In menu text a single & marks the shortcut letter; doubling it shows one.
TEST(FileNames, MenuTextShowsAmpersandsLiterally) {
    EXPECT_EQ(LiteralMenuText("/a & b/&c.lmd"), QString("/a && b/&&c.lmd"));
}
