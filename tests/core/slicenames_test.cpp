/*
 * Checks how the path of a slice file and its address in the page are put together from a naming
 * record and a running number. The table test walks through the combinations of settings and
 * compares the directory plus the file name with a path joined by hand. The remaining tests fix
 * literal examples, the order of the letter numbering, unknown type values and the treatment of
 * folders and special characters. They share only constant tables, so they can run in any order.
 */
#include "core/SliceNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One number with both of its spellings; the table test picks one by the numbering type.
struct NumberCase {
    int64_t n;
    const char* decimal;
    const char* letters;
};

// The values sit where the letters change length: 25 is the last single letter, and 26 + 26 * 26 =
// 702 is the first number with three.
const NumberCase kNumbers[] = {
    {0, "0", "A"},    {25, "25", "Z"},    {26, "26", "AA"},
    {27, "27", "AB"}, {701, "701", "ZZ"}, {702, "702", "AAA"},
};

struct FormatCase {
    int saveAsType;
    const char* ext;
};

const FormatCase kFormats[] = {{0, ".bmp"}, {1, ".jpg"}, {2, ".gif"}};

} // namespace

// Every combination of separator, numbering, number, grid kind, format and HTML generation, with the
// expected path spelled out from its parts.
TEST(SliceNames, FullTable) {
    const char* seps[] = {"", "_", "--"};
    int checked = 0;
    for (const char* sep : seps)
        for (int numType : {0, 1})
            for (const NumberCase& num : kNumbers)
                for (bool sub : {false, true})
                    for (const FormatCase& fmt : kFormats)
                        for (bool html : {false, true}) {
                            TSliceNaming naming;
                            naming.Prefix = "P";
                            naming.FileSep = sep;
                            naming.FileNumType = numType;
                            naming.SaveAsType = fmt.saveAsType;
                            naming.SubDoc = sub;
                            // The parent cell is filled in for plain grids too, which shows that
                            // it is ignored unless SubDoc is set.
                            naming.ParentCol = 12;
                            naming.ParentRow = 3;
                            // The separator follows the prefix and, in a sub-document, the cell
                            // part again: "_" with 26 in letters gives out/images/P_C12R3_AA.gif.
                            std::string expected = std::string(html ? "out/images/" : "out/") + "P" + sep +
                                                   (sub ? std::string("C12R3") + sep : std::string()) +
                                                   (numType == 0 ? num.decimal : num.letters) + fmt.ext;
                            std::string got =
                                SliceDirectory("out/", html, "images") + SliceFileName(naming, num.n);
                            EXPECT_EQ(got, expected)
                                << "sep '" << sep << "' type " << numType << " n " << num.n << " sub " << sub
                                << " fmt " << fmt.saveAsType << " html " << html;
                            ++checked;
                        }
    // Proves that no loop ran short: 432 combinations.
    EXPECT_EQ(checked, 3 * 2 * 6 * 2 * 3 * 2);
}

TEST(SliceNames, SpelledOutExamples) {
    TSliceNaming sub{"P", "--", 1, 2, true, 2, 1};
    EXPECT_EQ(SliceDirectory("/x/", true, "images") + SliceFileName(sub, 702), "/x/images/P--C2R1--AAA.gif");
    TSliceNaming plain{"P", "", 0, 0, false, 0, 0};
    EXPECT_EQ(SliceFileName(plain, 0), "P0.bmp");
    EXPECT_EQ(SliceFileName(plain, 1), "P1.bmp");
}

// Letters run through every length before the next: unique and made of A..Z only.
TEST(SliceNames, LettersAreUniqueAndPlain) {
    std::vector<std::string> seen;
    // Covers all names of one and two letters and the first five of three, AAA to AAE.
    for (int64_t n = 0; n < 26 + 26 * 26 + 5; ++n) {
        std::string s = SliceLetters(n);
        for (char ch : s)
            ASSERT_TRUE(ch >= 'A' && ch <= 'Z') << n;
        // Each name must be longer than the one before or, at equal length, sort after it. A
        // strictly rising order rules out duplicates without comparing every pair.
        if (!seen.empty()) {
            ASSERT_TRUE(s.size() > seen.back().size() || s > seen.back()) << n;
        }
        seen.push_back(s);
    }
    EXPECT_EQ(seen[51], "AZ");
    EXPECT_EQ(seen[52], "BA");
    // 26 + 676 + 17576 names have up to three letters, so 18277 is the last of them.
    EXPECT_EQ(SliceLetters(18277), "ZZZ");
    EXPECT_EQ(SliceLetters(18278), "AAAA");
}

TEST(SliceNames, UnknownTypesLeaveOutNumberOrExtension) {
    TSliceNaming n{"P", "_", 7, 9, false, 0, 0};
    // The separator stays even though no number follows it.
    EXPECT_EQ(SliceFileName(n, 4), "P_");
    EXPECT_EQ(SliceExtension(3), "");
}

TEST(SliceNames, FolderAndSrc) {
    EXPECT_EQ(FolderWithSeparator("/tmp/out"), "/tmp/out/");
    EXPECT_EQ(FolderWithSeparator("/tmp/out/"), "/tmp/out/");
    // An empty folder turns into the root directory, not the current one.
    EXPECT_EQ(FolderWithSeparator(""), "/");
    // An empty image root keeps the slices in the folder and the page refers to bare names.
    EXPECT_EQ(SliceDirectory("/o/", true, ""), "/o/");
    EXPECT_EQ(SliceSrc("", "P_0.bmp"), "P_0.bmp");
    EXPECT_EQ(SliceSrc("images", "P_0.bmp"), "images/P_0.bmp");
    EXPECT_EQ(SliceSrc("a/b", "P_0.bmp"), "a/b/P_0.bmp");
    // Address characters in the root or the name stay part of the file name.
    EXPECT_EQ(SliceSrc("im #1", "50%_0.gif"), "im %231/50%25_0.gif");
    // The question mark and the backslash are escaped, while the slash between root and name and
    // the space in the line above stay as they are.
    EXPECT_EQ(SliceSrc("", "a?b\\c_0.bmp"), "a%3Fb%5Cc_0.bmp");
}
